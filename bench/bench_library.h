#pragma once
// The library as an application drives it, through its public headers only: an API context on a counting
// allocator, in-process devices on the sender's tracker URL, and the wait-and-process loop on this thread.

#include <cstdint>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "zorva/zorva.h"

// Every block the library takes and gives back, counted.
struct bench_allocator {
    uint64_t allocations = 0;
    uint64_t frees = 0;
    uint64_t bytes_held = 0;
    uint64_t peak_bytes = 0;
};

struct bench_device {
    zorva_device_t* device = nullptr;
    // Gaze timestamps minus the tracker's own: the offset the library applies, read from its gaze data.
    int64_t offset_us = 0;
    struct bench_collector* collector = nullptr;
};

struct bench_library {
    bench_allocator allocator;
    zorva_api_t* api = nullptr;
    std::vector<bench_device> devices;
};

[[nodiscard]] bool bench_library_open(bench_library& library, std::string& error);
// Destroys every device, then the context.
void bench_library_close(bench_library& library);

// Creates one more device on `url` and learns its offset from one gaze-data sample. *create_us receives how
// long the creation alone took.
[[nodiscard]] bool bench_library_add_device(bench_library& library, const std::string& url, int64_t* create_us,
                                            std::string& error);

// The wait-and-process loop over the first `device_count` devices, each subscribed to gaze points for the round:
// `warmup` samples of each unmeasured, then `samples` of each measured.
[[nodiscard]] bool bench_library_round(bench_library& library, uint32_t device_count, uint32_t warmup, uint32_t samples,
                                       bench_round& out, std::string& error);

// Losses and reorderings of an unpaced run on the first device, subscribed to four gaze streams: `total`
// samples sent in bursts of `burst`, each asked for once the one before has arrived.
struct bench_burst_result {
    uint64_t lost = 0;      // samples that never arrived, over the four streams
    uint64_t reordered = 0; // samples whose timestamp was not above the one before on their stream
    uint64_t delivered = 0;
    uint64_t earlier = 0; // samples written before the run began, which it leaves out
    int64_t elapsed_us = 0;
};
struct bench_sender;
[[nodiscard]] bool bench_library_bursts(bench_library& library, bench_sender& sender, uint32_t total, uint32_t burst,
                                        bench_burst_result& out, std::string& error);

// Cuts every link at the sender and times zorva_device_reconnect on the first device, which must then deliver a
// gaze point again.
[[nodiscard]] bool bench_library_reconnect(bench_library& library, bench_sender& sender, int64_t* reconnect_us,
                                           std::string& error);

// Threads of this process now.
[[nodiscard]] uint32_t bench_thread_count();
