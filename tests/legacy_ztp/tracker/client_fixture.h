#pragma once
// A tracker client against a scripted tracker, recording everything its callbacks and its log receive.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "legacy_ztp/tracker/tracker.h"
#include "legacy_ztp/tracker/tracker_requests.h"
#include "scripted_tracker.h"
#include "support/counting_allocator.h"
#include "support/log_recorder.h"

// A made-up realm key; no tracker knows it.
inline constexpr char test_realm_key[] = "0123456789abcdef0123456789abcdef";

struct client_fixture {
    explicit client_fixture(tracker_carrier carrier = tracker_carrier::pipe)
        : peer(std::make_unique<scripted_tracker>(carrier)) {
        copy_string(params.url, peer->url().c_str(), sizeof params.url);
        params.user = this;
        params.callbacks = recording_callbacks();
        params.on_connected = &on_connected_hook;
        params.on_reconnected = &on_connected_hook;
        copy_string(params.realm_key, test_realm_key, sizeof params.realm_key);
    }
    ~client_fixture() { destroy(); }

    tracker_error create() {
        const custom_alloc triple = allocator.triple();
        const log_sink sink = log.sink("platform");
        return tracker_create(&tracker, &params, &triple, &sink, memory.get(), tracker_memory_bytes, this);
    }
    void destroy() {
        if (tracker != nullptr) {
            EXPECT_EQ(tracker_destroy(tracker), TRACKER_ERROR_NO_ERROR);
        }
        tracker = nullptr;
        EXPECT_EQ(allocator.live_blocks(), 0);
    }
    // The requests of one opcode that the tracker received.
    std::vector<received_request> sent(uint32_t opcode) const {
        std::vector<received_request> found;
        for (const auto& request : peer->requests()) {
            if (request.opcode == opcode) found.push_back(request);
        }
        return found;
    }
    // The transaction id of the latest request the tracker received.
    uint32_t last_transaction_id() const {
        const auto requests = peer->requests();
        return requests.empty() ? 0 : requests.back().transaction_id;
    }
    // Lets the client read until `done` holds or a second has passed.
    bool poll_until(const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            (void)tracker_process_data(tracker);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    static tracker_callbacks recording_callbacks();
    static int on_connected_hook(tracker_t* tracker, void* user) {
        auto* self = static_cast<client_fixture*>(user);
        return self->on_connected ? self->on_connected(tracker) : 0;
    }

    std::unique_ptr<scripted_tracker> peer;
    counting_allocator allocator;
    log_recorder log;
    std::unique_ptr<uint64_t[]> memory = std::make_unique<uint64_t[]>(tracker_memory_bytes / 8 + 1);
    tracker_params params{};
    tracker_t* tracker = nullptr;
    std::function<int(tracker_t*)> on_connected;

    // What the callbacks received, and what they answer.
    std::mutex mutex;
    int taken = 1;
    std::vector<tracker_gaze_record> gazes;
    std::vector<tracker_presence_record> presences;
    std::vector<tracker_image_record> images;
    std::vector<tracker_clean_ir_record> clean_irs;
    std::vector<tracker_diagnostics_image_record> diagnostics_images;
    std::vector<tracker_image_collection_record> collections;
    std::vector<tracker_wearable_record> wearables;
    std::vector<tracker_syncport_record> syncports;
    std::vector<tracker_custom_record> customs;
    std::vector<tracker_notification> notifications;
    std::vector<bytes> blocks; // the byte blocks handed with records
};

inline uint32_t be32_at(const bytes& b, std::size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Frames the tracker sends on its own.
bytes stream_frame(uint32_t data_opcode, const std::vector<bytes>& columns);
bytes notification_frame(uint32_t opcode, const bytes& fields = {});
