#pragma once
// The two clocks the benchmark reads: the monotonic clock, which the library's timestamps and the sender's stamps
// are on, and the calling thread's CPU time.

#include <sys/resource.h>
#include <time.h>

#include <cstdint>

inline int64_t bench_clock_us() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
}

// The part of it spent in the kernel, in coarser steps.
inline int64_t bench_thread_system_ns() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (int64_t{usage.ru_stime.tv_sec} * 1000000 + usage.ru_stime.tv_usec) * 1000;
}

inline int64_t bench_thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}
