#include "loopback.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>

#include "platform/process.h"

std::string fresh_loopback_address() {
    static std::mutex lock;
    static std::mt19937_64 draw = [] {
        // Seeded from the clock and the process too, in case the system's random device is a fixed sequence.
        std::random_device device;
        const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::seed_seq seed{device(), device(), static_cast<unsigned>(now), static_cast<unsigned>(now >> 32),
                           static_cast<unsigned>(plat_process_id())};
        return std::mt19937_64(seed);
    }();
    uint64_t bits = 0;
    {
        const std::lock_guard<std::mutex> guard(lock);
        bits = draw();
    }
    // 127.0.0.x stays free for the tests that must use the interface's own address.
    const uint64_t second = 1 + bits % 255;
    const uint64_t third = bits / 255 % 256;
    const uint64_t fourth = 1 + bits / 255 / 256 % 254;
    return "127." + std::to_string(second) + "." + std::to_string(third) + "." + std::to_string(fourth);
}
