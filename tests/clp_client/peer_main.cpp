// A corlane service in a process of its own, serving serialized CLP to "clp-embedded://" and "clp-internal://"
// clients alike. It waits, at most as long as the command line says, for two clients to come and go, and exits
// with 0 when exactly one of them sent anything, and that was CONNECT.

#include <chrono>
#include <cstdlib>
#include <thread>

#include "corlane_service.h"

int main(int argc, char** argv) {
    if (argc != 3) return 100;
    corlane_sim::options given;
    given.name = argv[1];
    given.scheme = "clp-internal://";
    corlane_sim::service service(given);
    if (!service.start()) return 101;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[2]));
    const auto hellos = [&] { return service.requests(corlane_sim::command(CLP_COMMAND_ENUM_CONNECT)).size(); };
    while (std::chrono::steady_clock::now() < until &&
           !(service.connections(TRANSPORT_CHANNEL_CLP_COMMAND) >= 2 && hellos() >= 1 &&
             service.connected(TRANSPORT_CHANNEL_CLP_COMMAND) == 0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool as_expected = service.connections(TRANSPORT_CHANNEL_CLP_COMMAND) == 2 && hellos() == 1 &&
                             service.messages(TRANSPORT_CHANNEL_CLP_COMMAND) == 1;
    service.stop();
    return as_expected ? 0 : 1;
}
