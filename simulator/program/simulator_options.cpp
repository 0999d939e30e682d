#include "simulator_options.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t gaze_rate_max_hz = 1200;
constexpr const char* services_scheme = "zorva-onsp://";

// Whole numbers only: a value with anything after its digits is refused rather than half read.
bool parse_signed(const std::string& text, long long minimum, long long maximum, long long& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || value < minimum || value > maximum) return false;
    out = value;
    return true;
}

bool parse_u32(const std::string& text, uint32_t minimum, uint32_t maximum, uint32_t& out) {
    long long value = 0;
    if (text.empty() || text[0] == '-' || !parse_signed(text, minimum, maximum, value)) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// The tracker listens on loopback only: anything else would offer a simulated device to the network.
bool is_loopback_host(const std::string& host) {
    unsigned parts[4];
    char tail = 0;
    if (std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4) {
        return false;
    }
    for (const unsigned part : parts) {
        if (part > 255) return false;
    }
    return parts[0] == 127;
}

struct option_entry {
    const char* name;
    bool takes_value;
    // False when the value is unusable.
    bool (*apply)(const std::string& value, simulator_options& out);
};

constexpr option_entry option_table[] = {
    {"--help", false,
     [](const std::string&, simulator_options& o) {
         o.help = true;
         return true;
     }},
    {"--address", true,
     [](const std::string& v, simulator_options& o) {
         o.address = v;
         return is_loopback_host(v);
     }},
    {"--no-tcp", false,
     [](const std::string&, simulator_options& o) {
         o.tcp = false;
         return true;
     }},
    {"--pipe", true,
     [](const std::string& v, simulator_options& o) {
         o.pipe_name = v;
         return !v.empty() && v.find_first_of("/\\") == std::string::npos;
     }},
    {"--services", true,
     [](const std::string& v, simulator_options& o) {
         o.services_url = services_scheme + v;
         return !v.empty() && v.find_first_of("/\\") == std::string::npos;
     }},
    {"--no-services", false,
     [](const std::string&, simulator_options& o) {
         o.services = false;
         return true;
     }},
    {"--rate", true,
     [](const std::string& v, simulator_options& o) { return parse_u32(v, 1, gaze_rate_max_hz, o.gaze_rate_hz); }},
    {"--clock-offset-us", true,
     [](const std::string& v, simulator_options& o) {
         long long value = 0;
         // Within a day either way, so that the tracker's clock never comes near an overflow.
         constexpr long long day_us = 86400LL * 1000000;
         if (!parse_signed(v, -day_us, day_us, value)) return false;
         o.clock_offset_us = value;
         return true;
     }},
    {"--protocol", true,
     [](const std::string& v, simulator_options& o) {
         return parse_u32(v, 0x10000, sim_protocol_newest, o.protocol_version);
     }},
    {"--realm", true,
     [](const std::string& v, simulator_options& o) {
         o.realm = true;
         return parse_u32(v, 0, UINT32_MAX, o.realm_id);
     }},
    {"--realm-key", true,
     [](const std::string& v, simulator_options& o) {
         o.realm = true;
         o.realm_key = v;
         return true;
     }},
    {"--seconds", true, [](const std::string& v, simulator_options& o) { return parse_u32(v, 1, 86400, o.seconds); }},
    {"--stamp-at-send", false,
     [](const std::string&, simulator_options& o) {
         o.stamp_at_send = true;
         return true;
     }},
    {"--commands", false,
     [](const std::string&, simulator_options& o) {
         o.commands = true;
         return true;
     }},
};

// So that one burst holds the tracker's thread, and every other link with it, for a second at most.
constexpr uint32_t emit_max = 100000;

} // namespace

bool simulator_parse_options(const std::vector<std::string>& arguments, simulator_options& out, std::string& error) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const option_entry* entry = nullptr;
        for (const option_entry& candidate : option_table) {
            if (argument == candidate.name) entry = &candidate;
        }
        if (entry == nullptr) {
            error = "unknown option " + argument;
            return false;
        }
        std::string value;
        if (entry->takes_value) {
            if (i + 1 == arguments.size()) {
                error = argument + " needs a value";
                return false;
            }
            value = arguments[++i];
        }
        if (!entry->apply(value, out)) {
            error = "bad value for " + argument;
            error += ": " + value;
            return false;
        }
    }
    if (!out.tcp && out.pipe_name.empty() && !out.help) {
        error = "--no-tcp without --pipe leaves nothing to serve";
        return false;
    }
    if (out.commands && out.seconds != 0) {
        error = "--commands stops at the end of its input, not after --seconds";
        return false;
    }
    return true;
}

bool simulator_parse_command(const std::string& line, simulator_command& out, std::string& error) {
    const std::size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    bool usable = false;
    if (word == "rate") {
        out.kind = simulator_command::RATE;
        usable = parse_u32(value, 0, gaze_rate_max_hz, out.value);
    } else if (word == "emit") {
        out.kind = simulator_command::EMIT;
        usable = parse_u32(value, 1, emit_max, out.value);
    } else if (word == "drop") {
        out.kind = simulator_command::DROP;
        usable = space == std::string::npos;
    } else {
        error = "unknown command " + word;
        return false;
    }
    if (!usable) error = "bad command: " + line;
    return usable;
}

const char* simulator_usage() {
    return "usage: zorva_simulator [options]\n"
           "Serves a simulated eye tracker, and the local services endpoint, until interrupted (Ctrl-C).\n"
           "\n"
           "  --address HOST        serve the tracker over TCP on HOST, port 4455, and its clock on UDP port\n"
           "                        4457; HOST is a 127.x.y.z address (default 127.0.0.1, where discovery's TCP\n"
           "                        probe finds it, and under Wine the only one whose clock answers)\n"
           "  --no-tcp              do not serve over TCP\n"
           "  --pipe NAME           also serve the tracker on the pipe \"ZORVA-NAME\", which discovery lists\n"
           "                        where pipes can be listed (not under Wine); its URL is zorva-ztp://NAME\n"
           "                        (a second tracker, with a state of its own)\n"
           "  --services NAME       serve the services endpoint as zorva-onsp://NAME (default zirevidudovede,\n"
           "                        the name the library looks for)\n"
           "  --no-services         do not serve the services endpoint\n"
           "  --rate HZ             gaze samples per second, 1 to 1200 (default 120); the gaze wanders\n"
           "                        smoothly over the display\n"
           "  --clock-offset-us N   the tracker's clock runs N microseconds ahead of this computer's\n"
           "                        (default 3600000000, one hour; negative runs behind)\n"
           "  --protocol VERSION    the newest protocol version the tracker speaks, e.g. 0x10006\n"
           "                        (default 0x10008, the newest there is)\n"
           "  --realm ID            announce realm ID (default 7 when only --realm-key is given)\n"
           "  --realm-key TEXT      the key an answer to the realm's challenge must be signed with, as text;\n"
           "                        for testing only: it is no secret\n"
           "  --seconds N           stop after N seconds (default: run until interrupted)\n"
           "  --stamp-at-send       stamp every stream sample with the tracker's clock at the moment it is\n"
           "                        written to each connection (strictly rising), not when it was worked out;\n"
           "                        with --clock-offset-us 0 a receiver on this computer reads from it how\n"
           "                        long the sample took to reach it, on the monotonic clock\n"
           "  --commands            take commands from standard input, one a line, and stop at its end;\n"
           "                        each is answered with a line \"ok\" or \"error: REASON\" once done:\n"
           "                          rate HZ    gaze samples per second from now on, 0 to 1200 (0: none unasked)\n"
           "                          emit N     send N gaze samples back to back, 1 to 100000, to every\n"
           "                                     connection subscribed to gaze (\"ok\" once they are queued)\n"
           "                          drop       close every tracker connection; clients may come back\n"
           "  --help                show this text and exit\n"
           "\n"
           "Once serving it prints one line \"listening on URL[, URL...]\" and flushes it, so that a script\n"
           "can wait for it. It exits 0 when stopped, 1 when something cannot be served, 2 for a bad option.\n";
}
