// Threads that meet on one device: one waits and processes while others subscribe and unsubscribe, set and read
// a property, clear the queues and reconnect, and the service streams all along. Every call answers with a code
// it documents, every delivered sample is whole, and every thread finishes (a deadlock ends in the test's
// time-out). Run under ThreadSanitizer, which sees the races.

#include <zorva/zorva_config.h>
#include <zorva/zorva_streams.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "corlane_peer.h"
#include "tracker_peer.h"

namespace {

constexpr int rounds = 60;

// Results seen by each thread, gathered under a lock: a result outside a thread's documented ones fails the test.
class results {
public:
    void add(const char* who, zorva_error_t result) {
        const std::lock_guard<std::mutex> lock(mutex_);
        seen_.insert({who, result});
    }
    std::set<std::pair<std::string, zorva_error_t>> seen() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    mutable std::mutex mutex_;
    std::set<std::pair<std::string, zorva_error_t>> seen_;
};

struct gaze_check {
    const life_peer* peer;
    std::atomic<uint64_t> delivered{0};
    std::atomic<uint64_t> torn{0};
    static void callback(const zorva_gaze_point_t* point, void* user) {
        auto* self = static_cast<gaze_check*>(user);
        ++self->delivered;
        uint32_t number = 0;
        if (!self->peer->check_gaze(*point, &number).empty()) ++self->torn;
    }
};

void meet_on_one_device(life_peer& peer) {
    zorva_api_t* api = nullptr;
    ASSERT_EQ(zorva_api_create(&api, nullptr, nullptr), ZORVA_ERROR_NO_ERROR);
    zorva_device_t* device = nullptr;
    ASSERT_EQ(zorva_device_create(api, peer.url().c_str(), ZORVA_FIELD_OF_USE_INTERACTIVE, &device),
              ZORVA_ERROR_NO_ERROR);
    gaze_check gaze{&peer};
    ASSERT_EQ(zorva_gaze_point_subscribe(device, &gaze_check::callback, &gaze), ZORVA_ERROR_NO_ERROR);

    results seen;
    std::atomic<int> working{4};
    const auto finished = [&] { return working.load() == 0; };
    // About a tracker's pace: a processing call delivers everything that arrived, so a service that sends faster
    // than the callbacks take (as under Wine) would keep the clearing thread in one call, holding the API lock.
    std::thread streaming([&] {
        for (uint32_t n = 1; !finished(); ++n) {
            (void)peer.send_gaze(n, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread processing([&] {
        while (!finished()) {
            const zorva_error_t waited = zorva_wait_for_callbacks(1, &device);
            seen.add("wait", waited == ZORVA_ERROR_TIMED_OUT ? ZORVA_ERROR_NO_ERROR : waited);
            seen.add("process", zorva_device_process_callbacks(device));
        }
    });
    std::thread subscribing([&] {
        for (int i = 0; i < rounds; ++i) {
            seen.add("subscribe", zorva_user_presence_subscribe(
                                      device, [](uint32_t, int64_t, void*) {}, nullptr));
            seen.add("unsubscribe", zorva_user_presence_unsubscribe(device));
        }
        --working;
    });
    std::thread setting([&] {
        for (int i = 0; i < rounds; ++i) {
            seen.add("set", zorva_set_output_frequency(device, i % 2 == 0 ? 60.0f : 120.0f));
            float frequency = 0;
            seen.add("get", zorva_get_output_frequency(device, &frequency));
        }
        --working;
    });
    std::thread clearing([&] {
        for (int i = 0; i < rounds; ++i) seen.add("clear", zorva_device_clear_callback_buffers(device));
        --working;
    });
    std::thread reconnecting([&] {
        for (int i = 0; i < rounds / 4; ++i) seen.add("reconnect", zorva_device_reconnect(device));
        --working;
    });
    for (std::thread* t : {&subscribing, &setting, &clearing, &reconnecting, &processing, &streaming}) t->join();

    // A reconnection replaces the channels under the other threads: their requests and processing may meet the
    // loss and say so; nothing else may come back.
    for (const auto& [who, result] : seen.seen()) {
        const bool lost = result == ZORVA_ERROR_CONNECTION_FAILED && who != "wait" && who != "clear";
        EXPECT_TRUE(result == ZORVA_ERROR_NO_ERROR || lost) << who << " gave " << result;
    }
    EXPECT_EQ(gaze.torn, 0u);
    // The device still works for everyone.
    const uint64_t before = gaze.delivered;
    ASSERT_TRUE(peer.send_gaze(1, 1));
    for (int i = 0; i < 50 && gaze.delivered == before; ++i) {
        (void)zorva_wait_for_callbacks(1, &device);
        ASSERT_EQ(zorva_device_process_callbacks(device), ZORVA_ERROR_NO_ERROR);
    }
    EXPECT_GT(gaze.delivered, before);
    EXPECT_EQ(zorva_device_destroy(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(zorva_api_destroy(api), ZORVA_ERROR_NO_ERROR);
}

TEST(threads, MeetOnADeviceOnAnExternalService) {
    corlane_peer peer;
    ASSERT_TRUE(peer.started());
    meet_on_one_device(peer);
}

TEST(threads, MeetOnAnInProcessDeviceOnALegacyTracker) {
    tracker_peer peer;
    ASSERT_TRUE(peer.started());
    meet_on_one_device(peer);
}

} // namespace
