/*
 * Reduces the samples of several rounds to single figures: a percentile inside each round, then
 * the median of those across the rounds, so that one disturbed round does not move the result
 * much.
 */
#include "bench_stats.h"

#include <algorithm>
#include <cmath>

double bench_percentile(std::vector<int64_t>& values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // 1200 values at 0.99 give rank 1188, index 1187; the clamp keeps a fraction of 0 at the first
    // value.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return static_cast<double>(values[std::clamp<std::size_t>(rank, 1, values.size()) - 1]);
}

double bench_median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bench_summary bench_summarise(std::vector<bench_round>& rounds) {
    std::vector<double> medians;
    std::vector<double> p99s;
    std::vector<double> cpus;
    std::vector<double> systems;
    std::vector<double> processing;
    bench_summary out;
    for (bench_round& round : rounds) {
        // An empty round would divide by zero and pull the medians towards 0, so it is left out.
        if (round.samples == 0) continue;
        // Sorts the round's samples in place; their arrival order is gone afterwards.
        medians.push_back(bench_percentile(round.latency_us, 0.5));
        p99s.push_back(bench_percentile(round.latency_us, 0.99));
        cpus.push_back(static_cast<double>(round.cpu_ns) / 1000.0 / static_cast<double>(round.samples));
        if (!round.processing_us.empty()) processing.push_back(bench_percentile(round.processing_us, 0.5));
        systems.push_back(static_cast<double>(round.system_ns) / 1000.0 / static_cast<double>(round.samples));
        out.samples += round.samples;
        out.allocations += round.allocations;
    }
    out.latency_median_us = bench_median(medians);
    out.latency_p99_us = bench_median(p99s);
    out.cpu_us_per_sample = bench_median(cpus);
    out.system_us_per_sample = bench_median(systems);
    out.processing_median_us = bench_median(processing);
    return out;
}
