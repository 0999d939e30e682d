// The embedded service with a real CLP client in front and the fake module behind: requests, commands, a whole
// calibration, streams and bursts, and the pool whole again afterwards.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "embedded_fixture.h"

namespace {

// Copies the record into the caller's value, so the test does not depend on the record after the
// callback returns. The user pointer must be a clp_property_value.
void store_value(const void* record, void* user) {
    *static_cast<clp_property_value*>(user) = *static_cast<const clp_property_value*>(record);
}

// Fits only the calibration retrieval, because it reads the response's calibration member. The
// bytes are copied, so the vector owns them.
void store_response(const void* record, void* user) {
    const auto* response = static_cast<const clp_command_response*>(record);
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    const clp_blob& blob = response->calibration;
    out->assign(blob.data, blob.data + blob.size);
}

// Same as store_response but for the custom command's member of the response; the two cannot be
// swapped.
void store_custom_reply(const void* record, void* user) {
    const auto* response = static_cast<const clp_command_response*>(record);
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    const clp_blob& blob = response->custom_command.data;
    out->assign(blob.data, blob.data + blob.size);
}

TEST_F(embedded_fixture, properties_pass_through_the_module_in_protocol_numbers) {
    clp_property_value value{};
    ASSERT_EQ(clp_client_property_get(client, CLP_PROPERTY_ENUM_ENABLED_EYE, &store_value, &value),
              CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(value.enabled_eye, 0U); // the module's "both"
    // The two sides number the eyes differently: protocol 1 reaches the module as 0, while
    // protocol 0 above stands for the module's "both".
    value.enabled_eye = 1;
    ASSERT_EQ(clp_client_property_set(client, CLP_PROPERTY_ENUM_ENABLED_EYE, &value), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(fake_module().last_enabled_eye_set, 0U);
    ASSERT_EQ(clp_client_property_get(client, CLP_PROPERTY_ENUM_FIELD_OF_USE, &store_value, &value),
              CLP_ERROR_ENUM_NO_ERROR);
    // The client set this itself through config.field_of_use when it connected.
    EXPECT_EQ(value.field_of_use, 1U);
    EXPECT_EQ(clp_client_property_get(client, CLP_PROPERTY_ENUM_DISPLAY_AREA, &store_value, &value),
              CLP_ERROR_ENUM_NOT_SUPPORTED);
    EXPECT_EQ(clp_client_property_set(client, CLP_PROPERTY_ENUM_DEVICE_PAUSED, &value), CLP_ERROR_ENUM_NOT_SUPPORTED);
}

TEST_F(embedded_fixture, a_whole_calibration_and_a_custom_command) {
    ASSERT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_CALIBRATION_START, nullptr, nullptr, nullptr),
              CLP_ERROR_ENUM_NO_ERROR);
    // The refused second start leaves the first calibration running, as the retrieve and stop
    // below still succeed. The refused point does not end it either.
    EXPECT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_CALIBRATION_START, nullptr, nullptr, nullptr),
              CLP_ERROR_ENUM_CALIBRATION_INPROGRESS);
    clp_command_request point{};
    point.point_2d[0] = 0.5F;
    EXPECT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_2D, &point, nullptr, nullptr),
              CLP_ERROR_ENUM_NOT_SUPPORTED); // the fake refuses points
    std::vector<uint8_t> blob;
    ASSERT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_CALIBRATION_RETRIEVE, nullptr, &store_response, &blob),
              CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(blob, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    ASSERT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_CALIBRATION_STOP, nullptr, nullptr, nullptr),
              CLP_ERROR_ENUM_NO_ERROR);
    const uint8_t bytes[] = {7, 8, 9};
    clp_command_request custom{};
    // The reply is the three bytes reversed, 7 8 9 to 9 8 7, which tells a real round trip through
    // the module from a mere echo of the request.
    custom.custom_command.data = {bytes, sizeof bytes};
    std::vector<uint8_t> reply;
    ASSERT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_CUSTOM_COMMAND, &custom, &store_custom_reply, &reply),
              CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(reply, (std::vector<uint8_t>{9, 8, 7}));
    clp_timesync_result sync{};
    ASSERT_EQ(clp_client_timesync(client, &sync), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(sync.tracker_time_us, 123456789);
    // Each answered request must have put its message back, the refused ones too; a lost message
    // would leave this below the full count.
    EXPECT_EQ(device_free_messages(device()), device_message_count);
}

// Each retrieved item as the client saw it: name and bytes.
using retrieved = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Names and bytes are both copied out of the response. An image without bytes gives an empty range
// and still appears in the list, which the "empty" entry below checks.
void store_images(const void* record, void* user) {
    const clp_diagnostic_images& images = static_cast<const clp_command_response*>(record)->diagnostic_images;
    auto* out = static_cast<retrieved*>(user);
    for (int32_t at = 0; at < images.count; ++at) {
        const clp_blob& blob = images.images[at].image;
        out->emplace_back(images.images[at].name, std::vector<uint8_t>(blob.data, blob.data + blob.size));
    }
}

void store_logs(const void* record, void* user) {
    const clp_log_files& logs = static_cast<const clp_command_response*>(record)->logs;
    auto* out = static_cast<retrieved*>(user);
    for (int32_t at = 0; at < logs.count; ++at) {
        const clp_blob& blob = logs.files[at].contents;
        out->emplace_back(logs.files[at].name, std::vector<uint8_t>(blob.data, blob.data + blob.size));
    }
}

TEST_F(embedded_fixture, diagnostic_images_and_logs_are_copied_out_with_their_names_cut_to_fit) {
    const std::string long_name(300, 'n');
    {
        // The lock covers only the writes. It is released at the end of this block, before the
        // client's command makes the service call into the module.
        std::lock_guard<std::mutex> guard(fake_module().mutex);
        fake_module().diagnostic_images = {{"eye_camera_left", {1, 2, 3}}, {"empty", {}}};
        fake_module().log_files = {{"service.log", {4, 5}}, {long_name, {6}}};
    }
    retrieved images;
    ASSERT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_DIAGNOSTIC_IMAGES_RETRIEVE, nullptr, &store_images, &images),
              CLP_ERROR_ENUM_NO_ERROR);
    // Image names keep at most 9 characters, so "eye_camera_left" becomes "eye_camer"; the bytes
    // are not affected.
    EXPECT_EQ(images, (retrieved{{"eye_camer", {1, 2, 3}}, {"empty", {}}}));
    retrieved logs;
    ASSERT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_LOGS_RETRIEVE, nullptr, &store_logs, &logs),
              CLP_ERROR_ENUM_NO_ERROR);
    // Log names have more room: 255 of the 300 characters remain.
    EXPECT_EQ(logs, (retrieved{{"service.log", {4, 5}}, {long_name.substr(0, 255), {6}}}));
    EXPECT_EQ(device_free_messages(device()), device_message_count);
}

TEST_F(embedded_fixture, a_retrieval_whose_copy_fails_answers_an_allocation_failure_and_keeps_nothing) {
    {
        std::lock_guard<std::mutex> guard(fake_module().mutex);
        fake_module().diagnostic_images = {{"a", {1}}, {"b", {2}}, {"c", {3}}};
        fake_module().log_files = {{"a", {1}}, {"b", {2}}};
    }
    // The running service holds blocks of its own, so the later check compares with this count and
    // not with zero.
    const int64_t live = allocator.live_blocks();
    // Lets one more allocation succeed and fails the one after it, so the retrieval breaks off
    // with a block in hand that it must free. Client and service share this allocator, so a new
    // allocation on either side of a request shifts which one fails.
    allocator.fail_at(allocator.requests() + 2);
    retrieved images;
    EXPECT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_DIAGNOSTIC_IMAGES_RETRIEVE, nullptr, &store_images, &images),
              CLP_ERROR_ENUM_ALLOCATION_FAILED);
    // Here the very next allocation fails, before the log retrieval has obtained anything.
    allocator.fail_at(allocator.requests() + 1);
    retrieved logs;
    EXPECT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_LOGS_RETRIEVE, nullptr, &store_logs, &logs),
              CLP_ERROR_ENUM_ALLOCATION_FAILED);
    allocator.fail_never();
    EXPECT_EQ(allocator.live_blocks(), live);
    EXPECT_EQ(device_free_messages(device()), device_message_count);
}

TEST_F(embedded_fixture, a_calibration_of_a_client_that_goes_is_stopped) {
    ASSERT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_CALIBRATION_START, nullptr, nullptr, nullptr),
              CLP_ERROR_ENUM_NO_ERROR);
    (void)clp_client_destroy(client);
    // Keeps TearDown from destroying the client a second time.
    client = nullptr;
    // The service learns of the lost client while processing, so it gets up to five rounds; the
    // loop ends as soon as the calibration has stopped.
    for (int step = 0; step < 5 && fake_module().calibrating; ++step) {
        clis_process(service);
    }
    EXPECT_FALSE(fake_module().calibrating);
    EXPECT_EQ(fake_module().calibration_stops, 1);
}

TEST_F(embedded_fixture, streams_reach_the_client_and_a_burst_leaves_room_for_requests) {
    ASSERT_EQ(clp_client_stream_start(client, CLP_STREAM_ENUM_GAZE_POINT), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(clp_client_stream_start(client, CLP_STREAM_ENUM_GAZE_POINT), CLP_ERROR_ENUM_ALREADY_SUBSCRIBED);
    // The refused second start did not reach the module as another subscription.
    EXPECT_EQ(fake_module().gaze_subscriptions, 1);
    for (int n = 0; n < 3; ++n) {
        fake_module_emit_gaze(n, static_cast<float>(n), 0);
    }
    deliver();
    EXPECT_EQ(gaze_x, (std::vector<float>{0, 1, 2}));

    gaze_x.clear();
    // More records than the pool can give to streams. They stop taking messages once
    // device_message_reserve are left, and later records are dropped instead of waiting.
    for (int n = 0; n < 400; ++n) {
        fake_module_emit_gaze(n, static_cast<float>(n), 0);
    }
    EXPECT_EQ(device_free_messages(device()), device_message_reserve);
    // The point of the reserve: a request is still answered while the stream backlog holds the
    // other messages.
    clp_property_value value{};
    EXPECT_EQ(clp_client_property_get(client, CLP_PROPERTY_ENUM_ENABLED_EYE, &store_value, &value),
              CLP_ERROR_ENUM_NO_ERROR);
    deliver();
    // Exactly the records that got a message arrive, which is the pool size less the reserve; the
    // rest of the 400 are gone.
    EXPECT_EQ(gaze_x.size(), static_cast<std::size_t>(device_message_count - device_message_reserve));
    EXPECT_EQ(device_free_messages(device()), device_message_count);
    EXPECT_GE(recorder.count_containing("Failed to allocate message (gaze_point) from message pool"), 1U);

    ASSERT_EQ(clp_client_stream_stop(client, CLP_STREAM_ENUM_GAZE_POINT), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(fake_module().gaze_unsubscriptions, 1);
}

TEST_F(embedded_fixture, notifications_give_their_first_value_in_the_response_only) {
    clp_property_value value{};
    ASSERT_EQ(clp_client_property_notification_start(client, CLP_PROPERTY_ENUM_USER_PRESENCE, &store_value, &value),
              CLP_ERROR_ENUM_NO_ERROR);
    // The current value comes with the response to the start request. The delivery below must not
    // bring it again, so the counter stays at 0 until the module reports a change.
    EXPECT_EQ(value.user_presence.status, 1U); // unknown
    deliver();
    EXPECT_EQ(notifications, 0);
    fake_module_emit_presence(5, PLATMOD_PRESENCE_PRESENT);
    deliver();
    EXPECT_EQ(notifications, 1);
}

TEST_F(embedded_fixture, after_disconnects_and_reconnects_the_pool_is_whole) {
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(clp_client_stream_start(client, CLP_STREAM_ENUM_GAZE_POINT), CLP_ERROR_ENUM_NO_ERROR);
        for (int n = 0; n < 50; ++n) {
            fake_module_emit_gaze(n, 1, 0);
        }
        // The records are now in the client's pipe, and destroying the client unread leaves it to
        // the service to recover their messages.
        clis_process_subscriptions(service); // handed over, never read
        (void)clp_client_destroy(client);
        client = nullptr;
        for (int step = 0; step < 5; ++step) {
            clis_process(service);
        }
        clis_process_subscriptions(service); // the field of use went back to none: nobody listens
        EXPECT_EQ(device_free_messages(device()), device_message_count) << round;
        // The service and module live on through all rounds, so this counter adds up: 1, 2, 3.
        EXPECT_EQ(fake_module().gaze_unsubscriptions, round + 1);
        // Replaces the client for the next round; the last one is left for TearDown.
        ASSERT_EQ(connect(), CLP_ERROR_ENUM_NO_ERROR);
    }
}

// Reads the client's subscription pipe in the client's place, keeping every record; a chunk is up to sixteen.
struct pipe_records {
    // A record with a message carries its own release function and context. Whoever takes it from
    // the pipe must call that once, or the message never returns to the pool.
    std::vector<embedded_message_t> records;
    // When set, take returns false after its first chunk, and transport_process then reports an
    // aborted operation.
    bool one_chunk = false;

    static bool take(const void* data, std::size_t size, void* user) {
        auto* self = static_cast<pipe_records*>(user);
        // Takes whole records only. Each is copied with memcpy because the chunk is raw bytes with
        // no promised alignment.
        for (std::size_t at = 0; at + sizeof(embedded_message_t) <= size; at += sizeof(embedded_message_t)) {
            embedded_message_t record{};
            std::memcpy(&record, static_cast<const uint8_t*>(data) + at, sizeof record);
            self->records.push_back(record);
        }
        return !self->one_chunk;
    }
};

// A pass whose records meet a full pipe: what went is the client's, the rest is back in the pool, each exactly
// once, and the subscriber is dropped as after a single failed send.
TEST_F(embedded_fixture, a_pass_that_meets_a_full_pipe_hands_over_what_went_and_returns_the_rest_once) {
    for (const bool room_for_some : {false, true}) {
        SCOPED_TRACE(room_for_some);
        if (room_for_some) {
            // The second case needs a fresh service, client and pipe, and module counters back at
            // zero, since one unsubscription is expected per case.
            TearDown();
            SetUp();
        }
        // The recorder is not cleared between the two cases, so the new failure is counted from
        // here.
        const std::size_t failures = recorder.count_containing("Connection failed (client");
        ASSERT_EQ(clp_client_stream_start(client, CLP_STREAM_ENUM_GAZE_POINT), CLP_ERROR_ENUM_NO_ERROR);
        clis_device_t* dev = device();
        ASSERT_EQ(dev->subscription_count, 1);
        const uint64_t handle = dev->subscriptions[0].handle;
        // Acquired only to read the client id, and released before the service runs its pass, in
        // which this subscriber is dropped.
        auto* subscriber = server_acquire<subscription_client_t>(dev->server, SERVER_CHANNEL_SUBSCRIPTION, handle);
        ASSERT_NE(subscriber, nullptr);
        const auto client_id = static_cast<uint32_t>(subscriber->client_id);
        server_release(dev->server, SERVER_CHANNEL_SUBSCRIPTION, handle, subscriber);

        // Records of nothing fill the pipe; taking one chunk of them back leaves room for a few.
        transport_server_t* transport = dev->server->channels[SERVER_CHANNEL_SUBSCRIPTION].transport;
        // The null message marks a filler, so the reader can later tell it from a gaze record and
        // knows there is nothing to release.
        const embedded_message_t nothing{};
        std::size_t fillers = 0;
        // Sends straight through the transport, past the service, so the subscriber is still
        // registered when the pass starts. The send that fails is not counted.
        while (transport_server_send(transport, &nothing, sizeof nothing, client_id, 0) == TRANSPORT_ERROR_NO_ERROR) {
            ++fillers;
        }
        pipe_records read;
        read.one_chunk = true;
        if (room_for_some) {
            // Reads a single chunk and stops, which is why an abort is the expected result. These
            // fillers stay in read.records and are part of the total compared below.
            ASSERT_EQ(transport_process(client->subscription_transport, &pipe_records::take, &read),
                      TRANSPORT_ERROR_OPERATION_ABORTED);
            ASSERT_GE(read.records.size(), 1U);
        }

        // A chunk frees room for at most sixteen records, so of these forty some go through and
        // some must come back.
        constexpr int emitted = 40;
        for (int n = 0; n < emitted; ++n) {
            fake_module_emit_gaze(n, static_cast<float>(n), 0);
        }
        clis_process_subscriptions(service);
        // One failure for the whole pass, not one for each record that did not fit.
        EXPECT_EQ(recorder.count_containing("Connection failed (client"), failures + 1);

        // The same collector now empties the pipe, adding to the chunk it already holds.
        read.one_chunk = false;
        for (int pass = 0; pass < 4; ++pass) {
            (void)transport_process(client->subscription_transport, &pipe_records::take, &read);
        }
        std::vector<float> delivered;
        for (const embedded_message_t& record : read.records) {
            if (record.message == nullptr) {
                continue;
            }
            // The value is read before the release, since afterwards the message belongs to the
            // pool again.
            delivered.push_back(record.message->record.stream.gaze_point.point[0]);
            record.release(record.message, record.context);
        }
        // What is left after the gaze records must be every filler sent, so nothing in the pipe
        // was lost or doubled.
        EXPECT_EQ(read.records.size() - delivered.size(), fillers);
        if (room_for_some) {
            EXPECT_GE(delivered.size(), 1U);
            EXPECT_LT(delivered.size(), static_cast<std::size_t>(emitted));
        } else {
            EXPECT_TRUE(delivered.empty());
        }
        // Each record's x is its emission number, so this proves that the first records of the
        // pass went, in order and without gaps.
        for (std::size_t at = 0; at < delivered.size(); ++at) {
            EXPECT_EQ(delivered[at], static_cast<float>(at));
        }
        // Runs the service once more before counting. The pool must then be full, with the
        // released messages and the returned ones each back, and with no failed return logged in
        // either case.
        clis_process(service);
        EXPECT_EQ(device_free_messages(dev), device_message_count);
        EXPECT_EQ(recorder.count_containing("Failed to return message"), 0U);
        EXPECT_EQ(fake_module().gaze_unsubscriptions, 1);
    }
}

} // namespace
