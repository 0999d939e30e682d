#pragma once
// The simulator program's command line: what it serves and how, read into one record.

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/tracker/sim_tracker.h"

struct simulator_options {
    bool help = false;
    bool tcp = true;
    std::string address = "127.0.0.1";
    std::string pipe_name; // empty: no pipe
    bool services = true;
    std::string services_url = "zorva-onsp://zirevidudovede";
    uint32_t gaze_rate_hz = 120;
    int64_t clock_offset_us = 3600LL * 1000000;
    uint32_t protocol_version = sim_protocol_newest;
    bool realm = false;
    uint32_t realm_id = 7;
    std::string realm_key;
    uint32_t seconds = 0; // 0: until interrupted
    bool stamp_at_send = false;
    bool commands = false; // steered through standard input, one command a line, until its end
};

// False with a one-line reason in `error` for an unknown option, a missing value or one out of range.
[[nodiscard]] bool simulator_parse_options(const std::vector<std::string>& arguments, simulator_options& out,
                                           std::string& error);

// One line of --commands input; false with a one-line reason for a line that is no command.
struct simulator_command {
    enum kind_t : uint32_t {
        RATE,
        EMIT,
        DROP
    } kind = RATE;
    uint32_t value = 0;
};
[[nodiscard]] bool simulator_parse_command(const std::string& line, simulator_command& out, std::string& error);

// The --help text.
[[nodiscard]] const char* simulator_usage();
