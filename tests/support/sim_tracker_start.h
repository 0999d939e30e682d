#pragma once
// Starting a simulated tracker in a test.

#include <string>

#include "simulator/tracker/sim_tracker.h"
#include "support/loopback.h"

// A tracker on TCP given no address gets a fresh loopback address of its own, left in `options.address`.
inline bool start_sim_tracker(sim_tracker_options& options, sim_tracker** sim) {
    if (options.transport != SIM_TRACKER_TCP || !options.address.empty()) return sim_tracker_start(options, sim);
    options.address = listen_on_fresh_loopback([&options, sim](const std::string& address) {
        options.address = address;
        return sim_tracker_start(options, sim);
    });
    return !options.address.empty();
}
