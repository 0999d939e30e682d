// zorva_bench: how fast the library delivers a legacy tracker's samples, measured against the floor of a bare
// poll and recv loop over the same frames from the same sender, in the same run. See --help.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "bench_floor.h"
#include "bench_library.h"
#include "bench_report.h"
#include "bench_sender.h"
#include "bench_syscalls.h"

namespace {

// Status 1 is for a measurement that could not be taken; slow figures or lost samples still end
// with 0.
constexpr int exit_measured = 0;
constexpr int exit_broken = 1;
constexpr int exit_bad_option = 2;
constexpr uint32_t calls_rate_hz = 300; // the gaze rate while system calls are counted

// The sizes of a run, with the full run as default; parse changes them from the options and
// nothing does after that. Both receivers get the same sample and warm-up counts, so their figures
// compare.
struct bench_plan {
    bool json = false;
    bool help = false;
    uint32_t repeats = 5;
    uint32_t samples = 1200; // per device and round: a second at 1,200 Hz
    uint32_t warmup = 120;
    // Includes the device that measure creates alone first.
    uint32_t devices = 16;
    uint32_t burst_total = 100000;
    uint32_t burst = 40;
    // At least 1: measure takes the largest of the timings, and an empty list has none.
    uint32_t lifecycle_repeats = 5; // creations and reconnections timed
    uint32_t calls_fewer = 240;     // samples of the two runs whose system calls are counted
    uint32_t calls_more = 1440;
    std::string loop;          // "floor" or "library": that one loop alone, for a profiler
    std::string calls_address; // set: this is a counted copy, on that sender
    uint32_t calls_samples = 0;
    // Only --loop uses it; --quick leaves it alone.
    uint32_t loop_seconds = 10;
};

// A few rounds of everything, so that CI sees each measurement work.
bench_plan quick_plan(bench_plan plan) {
    // Works on a copy of the parsed plan and replaces only the amounts, so --json, --loop and the
    // device count stay as they were. With two repeats each median is the mean of two values.
    plan.repeats = 2;
    plan.samples = 120;
    plan.warmup = 24;
    plan.burst_total = 4000;
    plan.lifecycle_repeats = 2;
    plan.calls_fewer = 120;
    plan.calls_more = 360;
    return plan;
}

// The text repeats defaults of bench_plan and quick_plan by hand (16 devices, 100,000 samples in
// bursts of 40, 240 and 1,440 counted samples, 120 and 360 with --quick), so a change to one of
// those has to be made here as well.
const char* usage() {
    return "usage: zorva_bench [--json] [--quick]\n"
           "Measures the library against the floor, on this computer, in well under 45 s (about 3 s with\n"
           "--quick), and prints a table of the figures with their targets, or with --json one object.\n"
           "\n"
           "  --json    print one JSON object: latency_ratio, cpu_ratio, scaling_ratio, lost_samples,\n"
           "            allocations_per_sample, device_bytes, threads, create_ms, reconnect_ms,\n"
           "            syscalls_per_sample; then \"p99\" with the latency ratio at the 99th percentile, and\n"
           "            \"raw\" with what they came from\n"
           "  --quick   a short run that shows every measurement works; its figures are rough\n"
           "  --loop floor|library\n"
           "            run only that receiver's loop at 1,200 Hz, one device, for a profiler to watch, and\n"
           "            print its line of figures\n"
           "  --seconds N  how long --loop runs (default 10)\n"
           "  --help    show this text\n"
           "\n"
           "The sender is the simulator program beside this one, in a process of its own, serving a tracker on a\n"
           "fresh 127.x.y.z address and the local services endpoint. Its clock is this computer's monotonic clock\n"
           "with no offset, and it stamps each gaze sample at the moment it writes it to each connection.\n"
           "\n"
           "Latency is that stamp to the moment the sample reaches its receiver, both on the monotonic clock. The\n"
           "floor reads the stamp from the bytes it received. The library's gaze point carries the stamp plus the\n"
           "clock offset its time synchronisation chose; zorva_bench learns that offset from the same device's gaze\n"
           "data, which gives a sample's tracker and local timestamps side by side, and takes it off again, so that\n"
           "neither the offset nor its estimation error enters the figure. The offset stays fixed while the device\n"
           "lives, since the library synchronises only when it connects or reconnects, or is asked to.\n"
           "\n"
           "Each repeat runs, one after the other, the floor, the library with one device and the library with 16\n"
           "devices on the same tracker in one wait, each over a second of gaze at 1,200 Hz; CPU is this thread's\n"
           "over the measured samples, divided by them, with the kernel's part of it; \"after the wake\" is the part "
           "of\n"
           "the latency from the return of the receiver's wait (poll, or zorva_wait_for_callbacks) to the sample in\n"
           "hand. Medians over the repeats are reported, of each repeat's median and p99.\n"
           "\n"
           "Then an unpaced run of 100,000 samples on four gaze streams, asked for in bursts of 40 once the burst\n"
           "before has arrived, counts what was lost or came out of order. Blocks and bytes come from a counting\n"
           "allocator given to zorva_api_create (device_bytes: held by one device once it streams); threads from\n"
           "/proc/self/task before and during the run; create_ms and reconnect_ms are medians of five, the\n"
           "reconnection after the sender dropped every link. syscalls_per_sample: two copies of this program run\n"
           "under strace -c -f, each with one in-process device on the same sender, slowed to 300 Hz so that each\n"
           "sample has a wake of its own, for 240 and for 1,440 gaze samples (120 and 360 with --quick); the\n"
           "difference in calls over the difference in samples (a sample that shares a wake costs less).\n"
           "\n"
           "Exit status: 0 when every figure was measured, whatever it is; 1 when a measurement could not be\n"
           "taken (the sender, a device or the samples failed); 2 for a bad option.\n";
}

// Fills the plan from left to right; the last value of a repeated option wins. It prints the
// reason for a bad option itself, so the caller only sets the exit status.
bool parse(int argc, char** argv, bench_plan& plan) {
    // Remembered and applied after the loop, so --quick works the same wherever it stands among
    // the options.
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            plan.json = true;
        } else if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            plan.help = true;
        } else if (std::strcmp(argv[i], "--loop") == 0) {
            // The end of the arguments is tested first, so strcmp never gets the null pointer at
            // argv[argc].
            if (i + 1 == argc || (std::strcmp(argv[i + 1], "floor") != 0 && std::strcmp(argv[i + 1], "library") != 0)) {
                std::fprintf(stderr, "zorva_bench: --loop takes floor or library (see --help)\n");
                return false;
            }
            plan.loop = argv[++i];
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            // atoi gives 0 for text that is no number, and a missing value counts as 0 too, so the
            // range test rejects both.
            const int seconds = i + 1 < argc ? std::atoi(argv[i + 1]) : 0;
            if (seconds < 1 || seconds > 3600) {
                std::fprintf(stderr, "zorva_bench: --seconds takes 1 to 3600 (see --help)\n");
                return false;
            }
            plan.loop_seconds = static_cast<uint32_t>(seconds);
            ++i;
        } else if (std::strcmp(argv[i], bench_calls_option) == 0 && i + 2 < argc) {
            // The counted copy that bench_syscalls_per_sample runs under strace; not for people.
            plan.calls_address = argv[i + 1];
            plan.calls_samples = static_cast<uint32_t>(std::atoi(argv[i + 2]));
            i += 2;
        } else {
            std::fprintf(stderr, "zorva_bench: unknown option %s (see --help)\n", argv[i]);
            return false;
        }
    }
    if (quick) plan = quick_plan(plan);
    return true;
}

// What main must tear down whatever happened. It lives there, outside the measuring functions, so
// that these can return at the first failure and leave the closing to main.
struct run_state {
    bench_sender sender;
    bench_library library;
    uint32_t threads_before = 0;
    uint32_t threads_most = 0;

    // Samples the count at the moment of the call; a thread that comes and goes between two calls
    // is not seen.
    void look_at_threads() { threads_most = std::max(threads_most, bench_thread_count()); }
};

// Measures one receiver alone and fills only that receiver's summary. The library is opened for
// the floor too, but gets no device then.
bool measure_loop(const bench_plan& plan, run_state& run, bench_figures& f, std::string& error) {
    if (!bench_sender_start(run.sender, error) || !bench_library_open(run.library, error)) return false;
    int64_t create_us = 0;
    std::vector<bench_round> rounds(1);
    // The default 10 s makes 12,000 samples; the longest, 3600 s, makes 4,320,000, well inside 32
    // bits.
    const uint32_t samples = plan.loop_seconds * 1200;
    if (plan.loop == "floor") {
        if (!bench_floor_round(run.sender.address, plan.warmup, samples, rounds[0], error)) return false;
        f.floor = bench_summarise(rounds);
    } else {
        if (!bench_library_add_device(run.library, bench_sender_url(run.sender), &create_us, error) ||
            !bench_library_round(run.library, 1, plan.warmup, samples, rounds[0], error)) {
            return false;
        }
        f.library = bench_summarise(rounds);
    }
    return true;
}

// Takes the figures of a full run in an order that matters: the memory of a first device while it
// is the only one, then the rounds, then the bursts, then the reconnections, which cut the links,
// then the creations, and last the system calls at a changed rate. The first failure returns false
// with the figures partly filled; main then prints only the reason.
bool measure(const bench_plan& plan, run_state& run, bench_figures& f, std::string& error) {
    // Read before the library is opened, so that the difference at the end shows what came on top.
    run.threads_before = bench_thread_count();
    if (!bench_sender_start(run.sender, error) || !bench_library_open(run.library, error)) return false;
    const std::string url = bench_sender_url(run.sender);
    std::vector<double> create_ms;
    int64_t create_us = 0;

    // One device alone first, for what it holds once it streams.
    const uint64_t held_before = run.library.allocator.bytes_held;
    // The peak could otherwise include a high point from before the device; it restarts at what is
    // held now.
    run.library.allocator.peak_bytes = held_before;
    // Only there to bring the device to streaming: 301 samples with the full plan, 31 with
    // --quick, and their latencies are not reported.
    bench_round first;
    if (!bench_library_add_device(run.library, url, &create_us, error) ||
        !bench_library_round(run.library, 1, plan.warmup, plan.samples / 4 + 1, first, error)) {
        return false;
    }
    // Must be read before more devices are added, as they share the one allocator and its
    // counters.
    f.device_bytes = run.library.allocator.bytes_held - held_before;
    f.device_peak_bytes = run.library.allocator.peak_bytes - held_before;
    run.look_at_threads();
    // The times these creations take are dropped; create_ms comes from the later loop, where each
    // device is made under the same conditions.
    while (run.library.devices.size() < plan.devices) {
        if (!bench_library_add_device(run.library, url, &create_us, error)) return false;
    }

    std::vector<bench_round> floor_rounds(plan.repeats);
    std::vector<bench_round> library_rounds(plan.repeats);
    std::vector<bench_round> devices_rounds(plan.repeats);
    // The three receivers take turns inside each repeat, so a change in the computer's load over
    // the run touches all three rather than one.
    for (uint32_t r = 0; r < plan.repeats; ++r) {
        if (!bench_floor_round(run.sender.address, plan.warmup, plan.samples, floor_rounds[r], error) ||
            !bench_library_round(run.library, 1, plan.warmup, plan.samples, library_rounds[r], error) ||
            !bench_library_round(run.library, plan.devices, plan.warmup, plan.samples, devices_rounds[r], error)) {
            return false;
        }
        run.look_at_threads();
    }
    f.floor = bench_summarise(floor_rounds);
    f.library = bench_summarise(library_rounds);
    f.library_devices = bench_summarise(devices_rounds);

    bench_burst_result bursts;
    if (!bench_library_bursts(run.library, run.sender, plan.burst_total, plan.burst, bursts, error)) return false;
    f.lost = bursts.lost;
    f.reordered = bursts.reordered;
    f.burst_samples = plan.burst_total;
    f.burst_earlier = bursts.earlier;
    f.burst_elapsed_us = bursts.elapsed_us;

    std::vector<double> reconnect_ms;
    for (uint32_t r = 0; r < plan.lifecycle_repeats; ++r) {
        int64_t reconnect_us = 0;
        if (!bench_library_reconnect(run.library, run.sender, &reconnect_us, error)) return false;
        reconnect_ms.push_back(static_cast<double>(reconnect_us) / 1000);
        run.look_at_threads();
    }
    // The links were cut under the other devices: they go, and each creation is timed with a fresh one.
    while (run.library.devices.size() > 1) {
        (void)zorva_device_destroy(run.library.devices.back().device);
        run.library.devices.pop_back();
    }
    // Each new device is destroyed before the next is made, so every timing starts with the same
    // single device present.
    for (uint32_t r = 0; r < plan.lifecycle_repeats; ++r) {
        if (!bench_library_add_device(run.library, url, &create_us, error)) return false;
        create_ms.push_back(static_cast<double>(create_us) / 1000);
        run.look_at_threads();
        (void)zorva_device_destroy(run.library.devices.back().device);
        run.library.devices.pop_back();
    }
    f.create_ms = bench_median(create_ms);
    f.create_worst_ms = *std::max_element(create_ms.begin(), create_ms.end());
    f.reconnect_ms = bench_median(reconnect_ms);
    f.reconnect_worst_ms = *std::max_element(reconnect_ms.begin(), reconnect_ms.end());
    // Slower than usual, so that strace's own cost does not make two samples share a wake.
    if (!bench_sender_run(run.sender, "rate " + std::to_string(calls_rate_hz)) ||
        !bench_syscalls_per_sample(run.sender.address, plan.calls_fewer, plan.calls_more, &f.syscalls_per_sample,
                                   error) ||
        !bench_sender_run(run.sender, "rate 1200")) {
        if (error.empty()) error = "the sender did not change its rate";
        return false;
    }
    f.services = run.sender.own_services ? "the sender's" : "another process's";
    // 1 thread before and 4 at most give 3; the comparison keeps the unsigned subtraction from
    // wrapping.
    f.threads = run.threads_most > run.threads_before ? run.threads_most - run.threads_before : 0;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    bench_plan plan;
    if (!parse(argc, argv, plan)) return exit_bad_option;
    // Comes before anything starts: a copy uses the sender its parent already runs, and going on
    // to measure would start strace again from inside it.
    if (!plan.calls_address.empty()) return bench_calls_run(plan.calls_address, plan.calls_samples);
    if (plan.help) {
        std::fputs(usage(), stdout);
        return exit_measured;
    }
    const int64_t from = bench_clock_us();
    bench_figures f;
    f.devices = plan.devices;
    f.repeats = plan.repeats;
    f.machine = bench_machine();
    run_state run;
    std::string error;
    // An empty loop name means the full run. The result is only kept here, so that the clean-up
    // below runs after a failure too.
    const bool measured = plan.loop.empty() ? measure(plan, run, f, error) : measure_loop(plan, run, f, error);
    // The library goes first, while the sender is still running; the count of blocks left means
    // something only after this.
    bench_library_close(run.library);
    f.blocks_left = run.library.allocator.allocations - run.library.allocator.frees;
    bench_sender_stop(run.sender);
    if (!measured) {
        std::fprintf(stderr, "zorva_bench: %s\n", error.c_str());
        return exit_broken;
    }
    // Covers the teardown as well as the measuring.
    f.seconds = static_cast<double>(bench_clock_us() - from) / 1e6;
    if (!plan.loop.empty()) {
        std::fputs(bench_loop_line(plan.loop == "floor" ? "floor (poll and recv)" : "library, 1 device",
                                   plan.loop == "floor" ? f.floor : f.library)
                       .c_str(),
                   stdout);
    } else {
        std::fputs((plan.json ? bench_json(f) : bench_table(f)).c_str(), stdout);
    }
    return exit_measured;
}
