#pragma once
// The two clocks the benchmark reads: the monotonic clock, which the library's timestamps and the sender's stamps
// are on, and the calling thread's CPU time.

#include <time.h>

#include <cstdint>

inline int64_t bench_clock_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
}

inline int64_t bench_thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}
