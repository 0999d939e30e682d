#pragma once
// The simulated tracker the benchmark measures against, in a process of its own: the simulator program on a
// loopback address, stamping each sample at its write on this computer's monotonic clock (no clock offset), and
// steered through its standard input (rate, bursts, dropped links).

#include <cstdint>
#include <string>

struct bench_sender {
    int pid = -1;
    int commands = -1; // the program's standard input
    int answers = -1;  // its standard output
    std::string address;
    std::string pending; // answer bytes read but not yet taken as lines
    uint32_t unanswered = 0;
    bool own_services = true; // false: another process already served the local services endpoint
};

// Starts the program found beside this one on a fresh 127.x.y.z address, with the local services endpoint
// unless another process serves it already, and waits for it to serve. False with a reason when it cannot be
// started.
[[nodiscard]] bool bench_sender_start(bench_sender& sender, std::string& error);
// Ends its input, which ends the program, and reaps it. Harmless when it never started.
void bench_sender_stop(bench_sender& sender);

// "vek-tcp://" + the address.
[[nodiscard]] std::string bench_sender_url(const bench_sender& sender);

// Sends one command line without waiting for its answer.
[[nodiscard]] bool bench_sender_post(bench_sender& sender, const std::string& command);
// Waits for every posted command's answer; false when one was no "ok" or none came within the time.
[[nodiscard]] bool bench_sender_settle(bench_sender& sender, uint32_t timeout_ms);
// post and settle.
[[nodiscard]] bool bench_sender_run(bench_sender& sender, const std::string& command);
