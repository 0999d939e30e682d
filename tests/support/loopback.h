#pragma once
// Test servers on the trackers' fixed ports need a loopback address each.

#include <string>

// Any 127.x.y.z reaches the loopback interface, so each call draws one of its sixteen million at random. Process
// ids cannot tell test programs apart: Wine hands them out again within a run, and the last holder's closed
// connections keep the port for a while after it ends.
std::string fresh_loopback_address();

// Draws addresses until `listen(address)` succeeds and returns that address, or "" once many have been refused.
// Two draws meeting is rare and shows as a refused listen, so another draw settles it.
template <class Listen>
std::string listen_on_fresh_loopback(Listen&& listen) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string address = fresh_loopback_address();
        if (listen(address)) return address;
    }
    return {};
}
