/*
 * Takes one API context and one device through a fixed table of public calls against a peer, and
 * records each step's result, duration, and allocation and traffic counts before and after. While
 * a streaming step processes, the callbacks check what arrives and add problems to the same list
 * that the steps write to. Later steps look up earlier results by name to decide what they may
 * demand. The lookups on the finished record tell in which step a given allocation or piece of
 * traffic fell, and a separate check proves the peer with a new device.
 */
#include "device_life.h"

#include <zorva/zorva_config.h>
#include <zorva/zorva_streams.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>

namespace {

constexpr int64_t second_us = 1000000;
// The longest the documented functions block: a request waits 30 s for its answer; a creation or reconnection
// opens three channels of 1 s each, waits for the service's answer and makes four clock exchanges of 1 s each.
constexpr int64_t request_timeout_us = 30 * second_us;
// 3 + 30 + 4 gives 37 s.
constexpr int64_t connect_timeout_us = 3 * second_us + request_timeout_us + 4 * second_us;
constexpr int64_t timesync_timeout_us = second_us;
// How long the life processes before it decides that what was sent is not coming.
constexpr int64_t processing_budget_us = 3 * second_us;
constexpr float output_frequency_hz = 120.0f;
// The first stream sends numbers 1 to 3 and the second 4 to 6, so the numbers keep rising across
// the reconnection and on_gaze can check their order.
constexpr uint32_t batch = 3; // gaze points sent at a time

// The steady clock never goes back, so a change of the system time cannot upset deadlines or
// durations.
int64_t now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the callbacks received, checked as it arrives.
struct receivers {
    const life_peer* peer = nullptr;
    uint32_t gaze = 0;        // points delivered
    uint32_t last_number = 0; // the number of the last one
    std::size_t presence = 0;
    image_tally images;
    // Not owned. It must be set before a subscription, because the callbacks write through it.
    std::vector<std::string>* wrong = nullptr;

    static void on_gaze(const zorva_gaze_point_t* point, void* user) {
        auto* self = static_cast<receivers*>(user);
        // Counted before the check, so a wrong point ends the wait and is reported as wrong, not
        // as missing too.
        ++self->gaze;
        uint32_t number = 0;
        const std::string problem = self->peer->check_gaze(*point, &number);
        if (!problem.empty()) self->wrong->push_back(problem);
        // Numbers must rise strictly: after 2, another 2 or a 1 is wrong. A gap, such as 3 after
        // 1, passes here and shows only in the count. A refused point has number 0, which is
        // neither compared nor remembered.
        if (number != 0 && number <= self->last_number) {
            self->wrong->push_back("gaze point " + std::to_string(number) + " after " +
                                   std::to_string(self->last_number));
        }
        if (number != 0) self->last_number = number;
    }
    static void on_presence(uint32_t, int64_t, void* user) { ++static_cast<receivers*>(user)->presence; }
};

// Good for one run: counts, results and handles carry over from step to step and are not reset.
class life {
public:
    life(life_peer& peer, counting_allocator& allocator) : peer_(peer), allocator_(allocator) {
        // got_ points into record_, and the subscriptions hand out the address of got_, so this
        // object must stay in place while the device lives.
        got_.peer = &peer;
        got_.wrong = &record_.wrong;
        got_.images.wrong = &record_.wrong;
    }

    life_record run() {
        enum needs {
            nothing,
            api,
            device
        };
        struct step {
            const char* name;
            // Only recorded beside the elapsed time; run() does not enforce it.
            int64_t timeout_us;
            needs what;
            zorva_error_t (life::*run)();
        };
        // The order matters: subscriptions come before the streams, the calibration calls between
        // start and stop, and the device goes before its context. The names are keys for
        // succeeded() and for life_record::step(), so a renamed step must be renamed there as
        // well.
        static constexpr step steps[] = {
            {"api_create", 0, nothing, &life::create_api},
            {"device_create", connect_timeout_us, api, &life::create_device},
            {"gaze_point_subscribe", request_timeout_us, device, &life::subscribe_gaze},
            {"user_presence_subscribe", request_timeout_us, device, &life::subscribe_presence},
            {"secondary_camera_image_subscribe", request_timeout_us, device, &life::subscribe_images},
            {"stream", processing_budget_us, device, &life::stream_before},
            {"set_output_frequency", request_timeout_us, device, &life::set_frequency},
            {"get_output_frequency", request_timeout_us, device, &life::get_frequency},
            {"calibration_start", request_timeout_us, device, &life::calibration_start},
            {"calibration_collect_data_2d", request_timeout_us, device, &life::calibration_collect},
            {"calibration_compute_and_apply", request_timeout_us, device, &life::calibration_compute},
            {"calibration_retrieve", request_timeout_us, device, &life::calibration_retrieve},
            {"calibration_apply", request_timeout_us, device, &life::calibration_apply},
            {"calibration_stop", request_timeout_us, device, &life::calibration_stop},
            {"update_timesync", timesync_timeout_us, device, &life::update_timesync},
            {"reconnect", connect_timeout_us, device, &life::reconnect},
            {"stream_after_reconnect", processing_budget_us, device, &life::stream_after},
            {"gaze_point_unsubscribe", request_timeout_us, device, &life::unsubscribe_gaze},
            {"user_presence_unsubscribe", request_timeout_us, device, &life::unsubscribe_presence},
            {"secondary_camera_image_unsubscribe", request_timeout_us, device, &life::unsubscribe_images},
            {"device_destroy", request_timeout_us, device, &life::destroy_device},
            {"api_destroy", 0, api, &life::destroy_api},
        };
        for (const step& s : steps) {
            // A failed step does not end the life; only a missing handle leaves steps out. Without
            // a context the record holds just api_create; with a context but no device it holds
            // api_create, device_create and api_destroy.
            if ((s.what == api && api_ == nullptr) || (s.what == device && device_ == nullptr)) continue;
            // The zeros for the elapsed time and the two later counts are filled in after the
            // call.
            step_record r{s.name, ZORVA_ERROR_NO_ERROR, 0, s.timeout_us, allocator_.requests(), 0, peer_.traffic(), 0};
            const int64_t start = now_us();
            skipped_ = false;
            r.result = (this->*s.run)();
            if (skipped_) continue;
            r.elapsed_us = now_us() - start;
            r.allocations_after = allocator_.requests();
            r.traffic_after = peer_.traffic();
            record_.steps.push_back(r);
        }
        // Read after the destroying steps, so what is still live was left behind by the library.
        // The life's own strings and vectors do not use this allocator.
        record_.live_blocks = allocator_.live_blocks();
        return record_;
    }

private:
    // A step that was left out, or has not finished yet, counts as failed, so later steps demand
    // nothing on its account.
    [[nodiscard]] zorva_error_t result_of(const char* name) const {
        const step_record* s = record_.step(name);
        return s != nullptr ? s->result : ZORVA_ERROR_INTERNAL;
    }
    [[nodiscard]] bool succeeded(const char* name) const { return result_of(name) == ZORVA_ERROR_NO_ERROR; }

    zorva_error_t create_api() {
        const custom_alloc triple = allocator_.triple();
        zorva_api_t* made = nullptr;
        const zorva_error_t result = zorva_api_create(&made, &triple, nullptr);
        // made starts as null, so a handle given out beside an error shows here. Only a handle
        // from a successful call is kept, which keeps later steps off a failed one.
        if (result != ZORVA_ERROR_NO_ERROR && made != nullptr) record_.wrong.emplace_back("a failed API context");
        api_ = result == ZORVA_ERROR_NO_ERROR ? made : nullptr;
        return result;
    }
    zorva_error_t create_device() {
        const std::string url = peer_.url();
        zorva_device_t* made = nullptr;
        const zorva_error_t result = zorva_device_create(api_, url.c_str(), ZORVA_FIELD_OF_USE_INTERACTIVE, &made);
        if (result != ZORVA_ERROR_NO_ERROR && made != nullptr) record_.wrong.emplace_back("a failed device");
        device_ = result == ZORVA_ERROR_NO_ERROR ? made : nullptr;
        return result;
    }
    zorva_error_t subscribe_gaze() { return zorva_gaze_point_subscribe(device_, &receivers::on_gaze, &got_); }
    zorva_error_t subscribe_presence() {
        return zorva_user_presence_subscribe(device_, &receivers::on_presence, &got_);
    }
    zorva_error_t subscribe_images() { return peer_.subscribe_images(device_, &got_.images); }

    // Processes until the gaze points up to `last`, and what else the successful subscriptions promise, have
    // come, or processing fails; what never came although processing went well is wrong.
    zorva_error_t process_until(uint32_t points, bool images, bool presence) {
        // The counts are totals since the life began, not since this call. With 0 points and
        // neither image nor presence wanted this holds at once, and nothing is processed.
        const auto arrived = [&] {
            return got_.gaze >= points && (!images || got_.images.count > 0) && (!presence || got_.presence > 0);
        };
        const int64_t end = now_us() + processing_budget_us;
        while (!arrived()) {
            if (now_us() > end) {
                // Running out of time is no answer of the library, so it goes into the list of
                // wrongs and the step itself reports no error.
                record_.wrong.push_back("of " + std::to_string(points) + " gaze points only " +
                                        std::to_string(got_.gaze) + " came, or an image or presence did not");
                return ZORVA_ERROR_NO_ERROR;
            }
            (void)zorva_wait_for_callbacks(1, &device_);
            // Processing follows each wait whatever the wait gave, and its error alone ends the
            // step early.
            const zorva_error_t result = zorva_device_process_callbacks(device_);
            if (result != ZORVA_ERROR_NO_ERROR) return result;
        }
        return ZORVA_ERROR_NO_ERROR;
    }
    zorva_error_t stream_before() {
        const bool gaze = succeeded("gaze_point_subscribe");
        const bool images = succeeded("secondary_camera_image_subscribe");
        // Sent even when a subscription failed, so the device also meets data it has no subscriber
        // for. A push that the peer could not make counts as a lost connection.
        if (!peer_.send_gaze(1, batch) || !peer_.send_image_and_presence()) return ZORVA_ERROR_CONNECTION_FAILED;
        return process_until(gaze ? batch : 0, images, succeeded("user_presence_subscribe"));
    }
    zorva_error_t stream_after() {
        // The new points are owed only if the subscription was made and the connection came back;
        // otherwise the target is 0 and the step ends without waiting.
        const bool gaze = succeeded("gaze_point_subscribe") && succeeded("reconnect");
        // Taken before sending. If only 2 of the first 3 points came, the target is 5 and not 6,
        // so an earlier loss is not held against the reconnection.
        const uint32_t before = got_.gaze;
        if (!peer_.send_gaze(batch + 1, batch)) return ZORVA_ERROR_CONNECTION_FAILED;
        return process_until(gaze ? before + batch : 0, false, false);
    }

    zorva_error_t set_frequency() { return zorva_set_output_frequency(device_, output_frequency_hz); }
    zorva_error_t get_frequency() {
        // If the call reported success without writing a value, -1 would remain and differ from
        // the 120 that was set.
        float frequency = -1;
        const zorva_error_t result = zorva_get_output_frequency(device_, &frequency);
        // The comparison is exact, so the very same float must come back. If setting failed, any
        // frequency is accepted.
        if (result == ZORVA_ERROR_NO_ERROR && succeeded("set_output_frequency") && frequency != output_frequency_hz) {
            record_.wrong.push_back("read back frequency " + std::to_string(frequency));
        }
        return result;
    }

    zorva_error_t calibration_start() { return zorva_calibration_start(device_); }
    zorva_error_t calibration_collect() { return zorva_calibration_collect_data_2d(device_, 0.5f, 0.5f); }
    zorva_error_t calibration_compute() { return zorva_calibration_compute_and_apply(device_); }
    zorva_error_t calibration_retrieve() {
        blob_.clear();
        bool called = false;
        // The callback takes a plain function pointer, so the lambda captures nothing and reaches
        // its targets through the user pointer.
        struct into {
            std::vector<uint8_t>* blob;
            bool* called;
        } target{&blob_, &called};
        const zorva_error_t result = zorva_calibration_retrieve(
            device_,
            [](const void* data, uint64_t size, void* user) {
                auto* t = static_cast<into*>(user);
                const auto* bytes = static_cast<const uint8_t*>(data);
                // Copied during the callback, because calibration_apply uses the bytes in a later
                // step.
                t->blob->assign(bytes, bytes + size);
                *t->called = true;
            },
            &target);
        const std::vector<uint8_t> expected = peer_.calibration();
        // A peer that cannot foretell its blob returns an empty one, and then any blob with
        // content will do; otherwise each byte must match.
        if (result == ZORVA_ERROR_NO_ERROR && (expected.empty() ? blob_.empty() : blob_ != expected)) {
            record_.wrong.emplace_back("a calibration blob that the device never gave");
        }
        if (result != ZORVA_ERROR_NO_ERROR && called) record_.wrong.emplace_back("a failed retrieval delivered");
        return result;
    }
    zorva_error_t calibration_apply() {
        // Without a retrieved blob the peer's own is applied, so a failed retrieval does not keep
        // this call from being tried. Only when both are empty is the step left out.
        const std::vector<uint8_t> blob = blob_.empty() ? peer_.calibration() : blob_;
        if (blob.empty()) {
            skipped_ = true;
            return ZORVA_ERROR_NO_ERROR;
        }
        return zorva_calibration_apply(device_, blob.data(), blob.size());
    }
    zorva_error_t calibration_stop() { return zorva_calibration_stop(device_); }
    zorva_error_t update_timesync() { return zorva_update_timesync(device_); }
    zorva_error_t reconnect() { return zorva_device_reconnect(device_); }
    zorva_error_t unsubscribe_gaze() { return zorva_gaze_point_unsubscribe(device_); }
    zorva_error_t unsubscribe_presence() { return zorva_user_presence_unsubscribe(device_); }
    zorva_error_t unsubscribe_images() { return peer_.unsubscribe_images(device_); }
    zorva_error_t destroy_device() {
        const zorva_error_t result = zorva_device_destroy(device_);
        // Cleared whatever the result, so the handle is not used again; api_destroy still runs, as
        // it needs only the context.
        device_ = nullptr;
        return result;
    }
    zorva_error_t destroy_api() {
        const zorva_error_t result = zorva_api_destroy(api_);
        api_ = nullptr;
        return result;
    }

    life_peer& peer_;
    counting_allocator& allocator_;
    life_record record_;
    receivers got_;
    std::vector<uint8_t> blob_;
    bool skipped_ = false; // the step had nothing to work on and is left out of the record
    zorva_api_t* api_ = nullptr;
    zorva_device_t* device_ = nullptr;
};

} // namespace

// The pointer leads into steps, so it holds only while the record lives and that vector is
// unchanged. Null means the step was left out.
const step_record* life_record::step(const std::string& name) const {
    const auto found = std::find_if(steps.begin(), steps.end(), [&](const step_record& s) { return s.name == name; });
    return found != steps.end() ? &*found : nullptr;
}

const step_record* life_record::step_with_allocation(uint64_t n) const {
    // Counts of 10 before and 14 after mean that the step made allocations 11 to 14, so 10 belongs
    // to an earlier step. Null when no recorded step made the n-th, for instance when the life
    // ended sooner.
    for (const step_record& s : steps) {
        if (s.allocations_before < n && n <= s.allocations_after) return &s;
    }
    return nullptr;
}

// Reckons like step_with_allocation, but n is on the scale of the peer's own counter, not counted
// from the start of the life.
const step_record* life_record::step_with_traffic(uint64_t n) const {
    for (const step_record& s : steps) {
        if (s.traffic_before < n && n <= s.traffic_after) return &s;
    }
    return nullptr;
}

std::string life_record::describe() const {
    std::ostringstream out;
    for (const step_record& s : steps) {
        out << "  " << s.name << ": " << s.result << " in " << s.elapsed_us << " us, allocations "
            << s.allocations_before << ".." << s.allocations_after << ", traffic " << s.traffic_before << ".."
            << s.traffic_after << "\n";
    }
    for (const std::string& w : wrong) out << "  wrong: " << w << "\n";
    out << "  blocks left: " << live_blocks << "\n";
    return out.str();
}

life_record live_a_life(life_peer& peer, counting_allocator& allocator) {
    return life(peer, allocator).run();
}

// Returns an empty string when a new device was created, delivered a correct gaze point and was
// destroyed, else what failed. It passes no allocator of its own, so failures set on a counting
// allocator do not reach it.
std::string check_a_fresh_device(life_peer& peer) {
    zorva_api_t* api = nullptr;
    if (zorva_api_create(&api, nullptr, nullptr) != ZORVA_ERROR_NO_ERROR) return "no API context";
    std::string failure;
    zorva_device_t* device = nullptr;
    std::vector<std::string> wrong;
    // New receivers start from number 0, so point 1 is in order again although earlier lives have
    // used it.
    receivers got;
    got.peer = &peer;
    got.wrong = &wrong;
    const zorva_error_t created = zorva_device_create(api, peer.url().c_str(), ZORVA_FIELD_OF_USE_INTERACTIVE, &device);
    if (created != ZORVA_ERROR_NO_ERROR) {
        failure = "creation gave " + std::to_string(created);
    } else if (zorva_gaze_point_subscribe(device, &receivers::on_gaze, &got) != ZORVA_ERROR_NO_ERROR ||
               !peer.send_gaze(1, 1)) {
        failure = "no subscription";
    } else {
        const int64_t end = now_us() + processing_budget_us;
        zorva_error_t processed = ZORVA_ERROR_NO_ERROR;
        // Ends at the first point, at a processing error or after 3 s, whichever comes first.
        while (got.gaze == 0 && processed == ZORVA_ERROR_NO_ERROR && now_us() < end) {
            (void)zorva_wait_for_callbacks(1, &device);
            processed = zorva_device_process_callbacks(device);
        }
        if (got.gaze == 0 || !wrong.empty()) failure = "no gaze point, processing gave " + std::to_string(processed);
    }
    // Cleanup runs after a failure too, device before context, and its own failures are appended
    // so that the first cause stays readable.
    if (device != nullptr && zorva_device_destroy(device) != ZORVA_ERROR_NO_ERROR) failure += "; destroy failed";
    if (zorva_api_destroy(api) != ZORVA_ERROR_NO_ERROR) failure += "; API destroy failed";
    return failure;
}

bool full_sweep() {
    const char* sweep = std::getenv("ZORVA_FAULT_SWEEP");
    return sweep != nullptr && std::strcmp(sweep, "full") == 0;
}

// Gives the numbers in rising order, each once, even where the rules overlap. A count of 100 with
// stride 12 gives 1 to 5, then 12, 24 and so on to 84, then 96 to 100, which is 17 points. The
// stride must not be 0, as it is a divisor; a count of 0 gives no points.
std::vector<uint64_t> sweep_points(uint64_t count, uint64_t stride) {
    constexpr uint64_t ends = 5;
    std::vector<uint64_t> points;
    for (uint64_t n = 1; n <= count; ++n) {
        if (full_sweep() || n <= ends || n + ends > count || n % stride == 0) points.push_back(n);
    }
    return points;
}
