#include "bench_library.h"

#include <dirent.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_clock.h"
#include "bench_sender.h"
#include "zorva/zorva_advanced.h"
#include "zorva/zorva_streams.h"

namespace {

// Samples stream at 1,200 Hz: two seconds without one is a sender or a library that stopped, not a slow machine.
constexpr int64_t silence_us = 2000000;
// A sender on this computer's clock: a tracker timestamp further than this from now means the clocks disagree
// and no latency could be read from it.
constexpr int64_t same_clock_slack_us = 1000000;

// The block's size sits in front of it, in a header that keeps the block as aligned as malloc's.
struct alignas(16) block_header {
    uint64_t size;
};

void* counted_malloc(void* context, uint64_t size) {
    auto* counts = static_cast<bench_allocator*>(context);
    auto* header = static_cast<block_header*>(std::malloc(sizeof(block_header) + size));
    if (header == nullptr) return nullptr;
    header->size = size;
    ++counts->allocations;
    counts->bytes_held += size;
    if (counts->bytes_held > counts->peak_bytes) counts->peak_bytes = counts->bytes_held;
    return header + 1;
}

void counted_free(void* context, void* pointer) {
    if (pointer == nullptr) return;
    auto* counts = static_cast<bench_allocator*>(context);
    block_header* header = static_cast<block_header*>(pointer) - 1;
    ++counts->frees;
    counts->bytes_held -= header->size;
    std::free(header);
}

std::string failed(const char* what, zorva_error_t result) {
    return std::string(what) + ": " + zorva_error_message(result) + " (" + std::to_string(result) + ")";
}

// Waits on the devices and processes each until `done` holds; false when nothing arrives for two seconds.
template <typename Done>
bool pump(const std::vector<zorva_device_t*>& handles, Done done, const uint64_t* progress, std::string& error,
          int64_t* woke_us = nullptr) {
    uint64_t seen = *progress;
    int64_t quiet_since = bench_clock_us();
    while (!done()) {
        const zorva_error_t waited = zorva_wait_for_callbacks(static_cast<int32_t>(handles.size()), handles.data());
        if (woke_us != nullptr) *woke_us = bench_clock_us();
        if (waited != ZORVA_ERROR_NO_ERROR && waited != ZORVA_ERROR_TIMED_OUT) {
            error = failed("zorva_wait_for_callbacks", waited);
            return false;
        }
        for (zorva_device_t* device : handles) {
            const zorva_error_t processed = zorva_device_process_callbacks(device);
            if (processed != ZORVA_ERROR_NO_ERROR) {
                error = failed("zorva_device_process_callbacks", processed);
                return false;
            }
        }
        const int64_t now = bench_clock_us();
        if (*progress != seen) {
            seen = *progress;
            quiet_since = now;
        } else if (now - quiet_since > silence_us) {
            error = "no samples arrived for two seconds";
            return false;
        }
    }
    return true;
}

} // namespace

// What a round's gaze points are counted into; the callbacks find it through their device.
struct bench_collector {
    bench_allocator* allocator = nullptr;
    uint64_t warm_left = 0;
    uint64_t target = 0;
    uint64_t arrived = 0; // every sample, warm or measured: the pump's sign of life
    bool measuring = false;
    int64_t cpu_from = 0;
    int64_t cpu_to = 0;
    int64_t system_from = 0;
    int64_t system_to = 0;
    uint64_t allocations_from = 0;
    uint64_t allocations_to = 0;
    std::vector<int64_t> latencies;
    // When the last wait returned, and for each measured sample how long after that its callback came: the
    // library's own part of the latency, from the wake to the callback.
    int64_t woke_us = 0;
    std::vector<int64_t> processing_us;
};

namespace {

void on_gaze_point(const zorva_gaze_point_t* point, void* user) {
    const int64_t now = bench_clock_us();
    const auto* device = static_cast<const bench_device*>(user);
    bench_collector* c = device->collector;
    if (c == nullptr) return;
    ++c->arrived;
    if (!c->measuring) {
        if (--c->warm_left == 0) {
            c->measuring = true;
            c->allocations_from = c->allocator->allocations;
            c->cpu_from = bench_thread_cpu_ns();
            c->system_from = bench_thread_system_ns();
        }
        return;
    }
    if (c->latencies.size() == c->target) return;
    c->latencies.push_back(now - (point->timestamp_us - device->offset_us));
    c->processing_us.push_back(now - c->woke_us);
    if (c->latencies.size() == c->target) {
        c->cpu_to = bench_thread_cpu_ns();
        c->system_to = bench_thread_system_ns();
        c->allocations_to = c->allocator->allocations;
    }
}

struct offset_probe {
    bench_device* device;
    uint64_t got = 0;
    int64_t tracker_us = 0;
};

void on_gaze_data(const zorva_advanced_gaze_t* data, void* user) {
    auto* probe = static_cast<offset_probe*>(user);
    if (probe->got++ > 0) return;
    probe->device->offset_us = data->timestamp_us - data->tracker_timestamp_us;
    probe->tracker_us = data->tracker_timestamp_us;
}

} // namespace

bool bench_library_open(bench_library& library, std::string& error) {
    const custom_alloc allocator{&library.allocator, counted_malloc, counted_free};
    const zorva_error_t created = zorva_api_create(&library.api, &allocator, nullptr);
    if (created != ZORVA_ERROR_NO_ERROR) error = failed("zorva_api_create", created);
    return created == ZORVA_ERROR_NO_ERROR;
}

void bench_library_close(bench_library& library) {
    for (bench_device& d : library.devices) (void)zorva_device_destroy(d.device);
    library.devices.clear();
    if (library.api != nullptr) (void)zorva_api_destroy(library.api);
    library.api = nullptr;
}

bool bench_library_add_device(bench_library& library, const std::string& url, int64_t* create_us, std::string& error) {
    bench_device entry;
    const int64_t from = bench_clock_us();
    const zorva_error_t created =
        zorva_device_create(library.api, url.c_str(), ZORVA_FIELD_OF_USE_INTERACTIVE, &entry.device);
    *create_us = bench_clock_us() - from;
    if (created != ZORVA_ERROR_NO_ERROR) {
        error = failed(("zorva_device_create " + url).c_str(), created);
        return false;
    }
    library.devices.push_back(entry);
    bench_device& device = library.devices.back();
    offset_probe probe{&device};
    const zorva_error_t subscribed = zorva_gaze_data_subscribe(device.device, on_gaze_data, &probe);
    if (subscribed != ZORVA_ERROR_NO_ERROR) {
        error = failed("zorva_gaze_data_subscribe", subscribed);
        return false;
    }
    const bool learned = pump(
        {device.device}, [&] { return probe.got > 0; }, &probe.got, error);
    (void)zorva_gaze_data_unsubscribe(device.device);
    if (!learned) return false;
    const int64_t apart = bench_clock_us() - probe.tracker_us;
    if (apart < 0 || apart > same_clock_slack_us) {
        error = "the sender's stamps are not on this computer's monotonic clock (" + std::to_string(apart) + " us off)";
        return false;
    }
    return true;
}

namespace {

std::vector<zorva_device_t*> first_devices(const bench_library& library, uint32_t count) {
    std::vector<zorva_device_t*> handles;
    for (uint32_t i = 0; i < count && i < library.devices.size(); ++i) handles.push_back(library.devices[i].device);
    return handles;
}

} // namespace

bool bench_library_round(bench_library& library, uint32_t device_count, uint32_t warmup, uint32_t samples,
                         bench_round& out, std::string& error) {
    const std::vector<zorva_device_t*> handles = first_devices(library, device_count);
    bench_collector c;
    c.allocator = &library.allocator;
    c.warm_left = uint64_t{warmup} * handles.size() + 1;
    c.target = uint64_t{samples} * handles.size();
    c.latencies.reserve(c.target);
    c.processing_us.reserve(c.target);
    uint32_t subscribed = 0;
    bool ok = true;
    for (; subscribed < handles.size() && ok; ++subscribed) {
        library.devices[subscribed].collector = &c;
        const zorva_error_t result =
            zorva_gaze_point_subscribe(handles[subscribed], on_gaze_point, &library.devices[subscribed]);
        if (result != ZORVA_ERROR_NO_ERROR) {
            error = failed("zorva_gaze_point_subscribe", result);
            ok = false;
        }
    }
    ok = ok && pump(
                   handles, [&] { return c.latencies.size() == c.target; }, &c.arrived, error, &c.woke_us);
    for (uint32_t i = 0; i < subscribed; ++i) {
        (void)zorva_gaze_point_unsubscribe(handles[i]);
        library.devices[i].collector = nullptr;
    }
    // What the tracker sent before it took the unsubscription in goes now, not to the next round's subscriber.
    for (zorva_device_t* device : handles) (void)zorva_device_process_callbacks(device);
    if (!ok) return false;
    out.cpu_ns = c.cpu_to - c.cpu_from;
    out.system_ns = c.system_to - c.system_from;
    out.allocations = c.allocations_to - c.allocations_from;
    out.samples = c.latencies.size();
    out.latency_us = std::move(c.latencies);
    out.processing_us = std::move(c.processing_us);
    return true;
}

namespace {

// One of the four streams of the unpaced run.
struct stream_tally {
    // Samples the tracker wrote before the run began, still on their way when it did, belong to no burst.
    int64_t run_from_us = 0;     // local time of the first request, less the device's offset: the tracker's clock
    uint64_t* arrived = nullptr; // all four streams together
    uint64_t count = 0;
    uint64_t earlier = 0;
    uint64_t reordered = 0;
    int64_t last_us = INT64_MIN;
    void take(int64_t timestamp_us) {
        if (timestamp_us < run_from_us) {
            ++earlier;
            return;
        }
        reordered += timestamp_us <= last_us ? 1 : 0;
        last_us = timestamp_us;
        ++count;
        ++*arrived;
    }
};

void tally_point(const zorva_gaze_point_t* r, void* user) {
    static_cast<stream_tally*>(user)->take(r->timestamp_us);
}
void tally_origin(const zorva_gaze_origin_t* r, void* user) {
    static_cast<stream_tally*>(user)->take(r->timestamp_us);
}
void tally_position(const zorva_eye_position_normalized_t* r, void* user) {
    static_cast<stream_tally*>(user)->take(r->timestamp_us);
}
void tally_data(const zorva_advanced_gaze_t* r, void* user) {
    static_cast<stream_tally*>(user)->take(r->timestamp_us);
}

// How long a burst may take to arrive before the next is asked for, and how long the run waits at its end for
// what has not arrived yet, before that counts as lost.
constexpr int64_t burst_patience_us = 200000;
constexpr int64_t tail_patience_us = 1000000;

// Waits and processes until `arrived` reaches `expected` or nothing more arrives for `patience_us`; false only
// when the library fails.
bool serve_until(zorva_device_t* device, uint64_t expected, const uint64_t& arrived, int64_t patience_us,
                 std::string& error) {
    uint64_t seen = arrived;
    int64_t deadline = bench_clock_us() + patience_us;
    while (arrived < expected && bench_clock_us() < deadline) {
        const zorva_error_t waited = zorva_wait_for_callbacks(1, &device);
        const zorva_error_t processed = zorva_device_process_callbacks(device);
        if ((waited != ZORVA_ERROR_NO_ERROR && waited != ZORVA_ERROR_TIMED_OUT) || processed != ZORVA_ERROR_NO_ERROR) {
            error = failed("the unpaced run's loop", processed != ZORVA_ERROR_NO_ERROR ? processed : waited);
            return false;
        }
        if (arrived != seen) {
            seen = arrived;
            deadline = bench_clock_us() + patience_us;
        }
    }
    return true;
}

} // namespace

bool bench_library_bursts(bench_library& library, bench_sender& sender, uint32_t total, uint32_t burst,
                          bench_burst_result& out, std::string& error) {
    zorva_device_t* device = library.devices.at(0).device;
    if (!bench_sender_run(sender, "rate 0")) {
        error = "the sender refused to stop streaming";
        return false;
    }
    uint64_t arrived = 0;
    stream_tally tallies[4];
    // Gaze timestamps are the tracker's stamps plus the offset: the run's start is moved onto the same footing.
    for (stream_tally& t : tallies) t = {bench_clock_us() + library.devices[0].offset_us, &arrived};
    const zorva_error_t results[] = {
        zorva_gaze_point_subscribe(device, tally_point, &tallies[0]),
        zorva_gaze_origin_subscribe(device, tally_origin, &tallies[1]),
        zorva_eye_position_normalized_subscribe(device, tally_position, &tallies[2]),
        zorva_gaze_data_subscribe(device, tally_data, &tallies[3]),
    };
    bool ok = true;
    for (zorva_error_t result : results) {
        if (result != ZORVA_ERROR_NO_ERROR && ok) {
            error = failed("subscribing to the four gaze streams", result);
            ok = false;
        }
    }
    const int64_t from = bench_clock_us();
    uint64_t sent = 0;
    while (ok && sent < total) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(burst, total - sent));
        const uint64_t expected = arrived + 4 * uint64_t{n};
        if (!bench_sender_post(sender, "emit " + std::to_string(n))) {
            error = "the sender stopped taking commands";
            ok = false;
            break;
        }
        sent += n;
        ok = serve_until(device, expected, arrived, burst_patience_us, error);
    }
    // Stragglers of the last bursts count; what is still missing after a quiet second is lost.
    ok = ok && serve_until(device, 4 * sent, arrived, tail_patience_us, error);
    out.elapsed_us = bench_clock_us() - from;
    (void)zorva_gaze_point_unsubscribe(device);
    (void)zorva_gaze_origin_unsubscribe(device);
    (void)zorva_eye_position_normalized_unsubscribe(device);
    (void)zorva_gaze_data_unsubscribe(device);
    if (!bench_sender_settle(sender, 5000) || !bench_sender_run(sender, "rate 1200")) {
        error = "the sender did not answer its bursts";
        return false;
    }
    for (const stream_tally& t : tallies) {
        out.lost += t.count < sent ? sent - t.count : 0;
        out.reordered += t.reordered + (t.count > sent ? t.count - sent : 0); // more than sent: repeated
        out.delivered += t.count;
        out.earlier += t.earlier;
    }
    return ok;
}

bool bench_library_reconnect(bench_library& library, bench_sender& sender, int64_t* reconnect_us, std::string& error) {
    bench_device& device = library.devices.at(0);
    if (!bench_sender_run(sender, "drop")) {
        error = "the sender did not drop its links";
        return false;
    }
    const int64_t from = bench_clock_us();
    const zorva_error_t result = zorva_device_reconnect(device.device);
    *reconnect_us = bench_clock_us() - from;
    if (result != ZORVA_ERROR_NO_ERROR) {
        error = failed("zorva_device_reconnect", result);
        return false;
    }
    // Reconnected means streaming again.
    bench_round round;
    if (!bench_library_round(library, 1, 1, 1, round, error)) {
        error = "after a reconnection: " + error;
        return false;
    }
    return true;
}

uint32_t bench_thread_count() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return 0;
    uint32_t n = 0;
    while (const dirent* entry = readdir(tasks)) n += entry->d_name[0] != '.' ? 1 : 0;
    closedir(tasks);
    return n;
}
