#pragma once
// Everything one run measured, and its two forms: a table for people, one JSON object for scripts.

#include <cstdint>
#include <string>

#include "bench_stats.h"

struct bench_figures {
    bench_summary floor;
    bench_summary library;         // one device
    bench_summary library_devices; // `devices` devices in one wait
    uint32_t devices = 0;
    uint32_t repeats = 0;
    uint64_t lost = 0;
    uint64_t reordered = 0;
    uint64_t burst_samples = 0; // sent on each of the four streams
    uint64_t burst_earlier = 0; // written before the run began and left out of it
    int64_t burst_elapsed_us = 0;
    uint64_t device_bytes = 0;
    uint64_t device_peak_bytes = 0;
    uint64_t blocks_left = 0; // after the context was destroyed
    uint32_t threads = 0;
    double create_ms = 0;
    double create_worst_ms = 0;
    double reconnect_ms = 0;
    double reconnect_worst_ms = 0;
    double syscalls_per_sample = 0;
    double seconds = 0;
    std::string machine;
    std::string services; // whose services endpoint the devices found
};

[[nodiscard]] std::string bench_table(const bench_figures& f);
[[nodiscard]] std::string bench_json(const bench_figures& f);
// One receiver's line of the table: latency median and p99, CPU per sample, samples.
[[nodiscard]] std::string bench_loop_line(const char* name, const bench_summary& s);
// The processor, its count and the kernel, in one line.
[[nodiscard]] std::string bench_machine();
