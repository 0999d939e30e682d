#pragma once
// The tests' second process (clis_service_peer, built beside the test) and a usage sink that remembers what it
// was told.

#include <cstdint>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "corlane_ipc_service/usage_statistics.h"
#include "platform/process.h"

inline std::string peer_program() {
    char self[1024];
    const std::size_t length = plat_executable_path(self, sizeof self);
    const std::string path(self, length);
    return path.substr(0, path.find_last_of("/\\") + 1) + CLIS_PEER_PROGRAM;
}

// Runs the peer with `arguments` on a thread of its own; the future gives std::system's status.
inline std::future<int> start_peer(const std::string& arguments) {
    const std::string command = peer_program() + " " + arguments;
    return std::async(std::launch::async, [command] { return std::system(command.c_str()); });
}

inline int exit_code(int status) {
#if defined(_WIN32)
    return status;
#else
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// Each event as "connected", "disconnected" or "name=value".
struct usage_log {
    std::mutex mutex;
    std::vector<std::string> events;

    usage_statistics_sink_t sink() { return {this, &connected, &disconnected, &report}; }
    static void connected(void* user, uint64_t /*key*/, const char* /*url*/, const char* /*name*/) {
        add(user, "connected");
    }
    static void disconnected(void* user, uint64_t /*key*/) { add(user, "disconnected"); }
    static void report(void* user, uint64_t /*key*/, const char* name, const char* value) {
        add(user, std::string(name) + "=" + value);
    }
    static void add(void* user, const std::string& event) {
        auto* self = static_cast<usage_log*>(user);
        std::lock_guard<std::mutex> guard(self->mutex);
        self->events.push_back(event);
    }
    std::size_t count(const std::string& event) {
        std::lock_guard<std::mutex> guard(mutex);
        std::size_t n = 0;
        for (const auto& seen : events) n += seen == event ? 1 : 0;
        return n;
    }
};
