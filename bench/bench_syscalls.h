#pragma once
// What one gaze sample costs the receiving process in system calls: a copy of this program, under strace, runs
// the library's loop on an in-process device against the sender that is already serving, for two numbers of
// samples; the difference in calls over the difference in samples leaves out everything that creating,
// subscribing and tearing down cost.

#include <cstdint>
#include <string>

// The option that makes this program such a copy: "--calls-run ADDRESS SAMPLES".
inline constexpr const char* bench_calls_option = "--calls-run";

// Runs the two counted copies against the sender at `address`; false with a reason when strace is missing or a
// copy failed.
[[nodiscard]] bool bench_syscalls_per_sample(const std::string& address, uint32_t fewer, uint32_t more,
                                             double* per_sample, std::string& error);

// The copy's own work: one device on `address`, `samples` gaze points through the wait-and-process loop. The
// process's exit status: 0 when they arrived.
[[nodiscard]] int bench_calls_run(const std::string& address, uint32_t samples);
