#pragma once
// What one measured round gives, and the summaries the report takes from several.

#include <cstdint>
#include <vector>

struct bench_round {
    std::vector<int64_t> latency_us;    // one per sample: its stamp at the tracker's write to its arrival here
    int64_t cpu_ns = 0;                 // the receiving thread's CPU over the measured samples
    int64_t system_ns = 0;              // the kernel's part of it
    std::vector<int64_t> processing_us; // from the wait's return to the sample in hand
    uint64_t samples = 0;
    uint64_t allocations = 0; // blocks taken from the allocator meanwhile (the library's rounds only)
};

// The value below which `fraction` of the values lie (nearest rank); 0 for none. Sorts `values`.
[[nodiscard]] double bench_percentile(std::vector<int64_t>& values, double fraction);
// The median of a few figures, one per repeat; 0 for none.
[[nodiscard]] double bench_median(std::vector<double> values);

// The figures of one receiver over its repeats: the median of each repeat's median and p99, and its CPU per
// sample.
struct bench_summary {
    double latency_median_us = 0;
    double latency_p99_us = 0;
    double cpu_us_per_sample = 0;
    double system_us_per_sample = 0;
    double processing_median_us = 0;
    uint64_t samples = 0;
    uint64_t allocations = 0;
};
[[nodiscard]] bench_summary bench_summarise(std::vector<bench_round>& rounds);
