// zorva_simulator: a simulated tracker, and the local services endpoint, for trying applications and the
// examples without hardware. See --help.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim_services.h"
#include "simulator_options.h"

namespace {

constexpr int exit_stopped = 0;
constexpr int exit_cannot_serve = 1;
constexpr int exit_bad_option = 2;
// How often the main thread looks whether it was interrupted or its time is up.
constexpr std::chrono::milliseconds poll_interval{50};

volatile std::sig_atomic_t interrupted = 0;

extern "C" void on_interrupt(int /*signal*/) {
    interrupted = 1;
}

struct tracker_deleter {
    void operator()(sim_tracker* sim) const { sim_tracker_stop(sim); }
};
using tracker_ptr = std::unique_ptr<sim_tracker, tracker_deleter>;

sim_tracker_options tracker_options(const simulator_options& options, sim_tracker_transport transport,
                                    const std::string& address) {
    sim_tracker_options out;
    out.transport = transport;
    out.address = address;
    out.protocol_version = options.protocol_version;
    // Applications keep their clocks in step through the datagram port beside the TCP one: a tracker without it
    // would fail every exchange, so the program does not start without it.
    out.timesync_required = transport == SIM_TRACKER_TCP;
    out.clock_offset_us = options.clock_offset_us;
    out.stamp_at_send = options.stamp_at_send;
    out.state.stream_rate_hz[TRACKER_STREAM_GAZE] = options.gaze_rate_hz;
    // The tracker reports the rate it streams at, in both of its frequency generations.
    const auto rate = static_cast<float>(options.gaze_rate_hz);
    out.state.output_frequency = rate;
    if (std::find(out.state.output_frequencies.begin(), out.state.output_frequencies.end(), rate) ==
        out.state.output_frequencies.end()) {
        out.state.output_frequencies.push_back(rate);
    }
    out.state.frequency = {1, options.gaze_rate_hz};
    const auto offered = std::find_if(out.state.frequencies.begin(), out.state.frequencies.end(),
                                      [&](const ztp_u32_pair& pair) { return pair.second == options.gaze_rate_hz; });
    if (offered == out.state.frequencies.end()) out.state.frequencies.push_back(out.state.frequency);
    if (options.realm) {
        out.realm.announced = true;
        out.realm.realm_id = options.realm_id;
        out.realm.key.assign(options.realm_key.begin(), options.realm_key.end());
    }
    return out;
}

// Runs one command on every tracker served.
void run_command(const simulator_command& command, const std::vector<tracker_ptr>& trackers) {
    for (const tracker_ptr& sim : trackers) {
        switch (command.kind) {
        case simulator_command::RATE:
            sim_tracker_update_state(sim.get(), [&](sim_tracker_state& state) {
                state.stream_rate_hz[TRACKER_STREAM_GAZE] = command.value;
            });
            break;
        case simulator_command::EMIT: sim_tracker_emit(sim.get(), TRACKER_STREAM_GAZE, command.value); break;
        case simulator_command::DROP: sim_tracker_drop_links(sim.get()); break;
        }
    }
}

// Answers every line of standard input until its end or an interruption.
void serve_commands(const std::vector<tracker_ptr>& trackers) {
    std::string line;
    while (interrupted == 0 && std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        simulator_command command;
        std::string error;
        if (simulator_parse_command(line, command, error)) {
            run_command(command, trackers);
            std::printf("ok\n");
        } else {
            std::printf("error: %s\n", error.c_str());
        }
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    simulator_options options;
    std::string error;
    if (!simulator_parse_options(arguments, options, error)) {
        std::fprintf(stderr, "zorva_simulator: %s (see --help)\n", error.c_str());
        return exit_bad_option;
    }
    if (options.help) {
        std::fputs(simulator_usage(), stdout);
        return exit_stopped;
    }

    std::vector<tracker_ptr> trackers;
    std::vector<std::string> urls;
    const auto serve = [&](sim_tracker_transport transport, const std::string& address) {
        sim_tracker* sim = nullptr;
        if (!sim_tracker_start(tracker_options(options, transport, address), &sim)) return false;
        trackers.emplace_back(sim);
        urls.push_back(sim_tracker_url(sim));
        return true;
    };
    if (options.tcp && !serve(SIM_TRACKER_TCP, options.address)) {
        std::fprintf(stderr,
                     "zorva_simulator: cannot serve TCP on %s:4455 with its clock on UDP 4457 (taken, or no such "
                     "address)\n",
                     options.address.c_str());
        return exit_cannot_serve;
    }
    if (!options.pipe_name.empty() && !serve(SIM_TRACKER_PIPE, options.pipe_name)) {
        std::fprintf(stderr, "zorva_simulator: cannot serve the pipe ZORVA-%s\n", options.pipe_name.c_str());
        return exit_cannot_serve;
    }
    std::unique_ptr<sim_services, void (*)(sim_services*)> services(nullptr, nullptr);
    if (options.services) {
        sim_services_config config;
        config.url = options.services_url;
        services = sim_services_start(config);
        if (!services) {
            std::fprintf(stderr, "zorva_simulator: cannot serve %s (another endpoint has it?)\n",
                         options.services_url.c_str());
            return exit_cannot_serve;
        }
        urls.push_back(options.services_url);
    }

    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    std::string status = "listening on ";
    for (std::size_t i = 0; i < urls.size(); ++i) status += (i == 0 ? "" : ", ") + urls[i];
    std::printf("%s\n", status.c_str());
    // Scripts read this line through a pipe, where stdout would otherwise hold it back.
    std::fflush(stdout);

    if (options.commands) {
        serve_commands(trackers);
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
        while (interrupted == 0 && (options.seconds == 0 || std::chrono::steady_clock::now() < deadline)) {
            std::this_thread::sleep_for(poll_interval);
        }
    }
    std::printf("stopped\n");
    return exit_stopped;
}
