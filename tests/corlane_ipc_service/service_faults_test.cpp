// What the pool and the pairing must survive: messages whose blobs are not the service's, a pool emptied under
// a queued request, a connect that names another client's subscription channel, a copy that cannot be made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "corlane_ipc_service/clis_log.h"
#include "embedded_fixture.h"

namespace {

using service_faults = embedded_fixture;

TEST_F(service_faults, a_message_returned_to_the_pool_frees_only_what_the_service_allocated) {
    uint8_t foreign[16] = {};
    clp_packet* borrowed = device_take_message(device(), false);
    ASSERT_NE(borrowed, nullptr);
    borrowed->operation = CLP_OPERATION_ENUM_COMMAND_RESPONSE;
    borrowed->response_id = CLP_COMMAND_ENUM_CUSTOM_COMMAND;
    borrowed->record.command_response.custom_command.data = {foreign, sizeof foreign};
    const int64_t before = allocator.live_blocks();
    device_return_message(device(), borrowed); // pointing into memory the service does not own
    EXPECT_EQ(allocator.live_blocks(), before);

    clp_packet* owning = device_take_message(device(), false);
    ASSERT_NE(owning, nullptr);
    owning->operation = CLP_OPERATION_ENUM_STREAM_PACKAGE;
    owning->id = CLP_STREAM_ENUM_IMAGE_COLLECTION;
    auto* pixels = static_cast<uint8_t*>(alloc.malloc_func(alloc.ctx, 32));
    owning->record.stream.image_collection.pixels = {pixels, 32};
    device_adopt_buffers(device(), owning);
    device_return_message(device(), owning);
    EXPECT_EQ(allocator.live_blocks(), before);
    EXPECT_EQ(device_free_messages(device()), device_message_count);
}

TEST_F(service_faults, a_request_that_finds_no_message_for_its_answer_stays_queued) {
    uint64_t handle = clis_no_client;
    ASSERT_TRUE(handles_by_ids_lookup(device()->server, SERVER_CHANNEL_COMMAND, 0, &handle));
    clp_packet* request = device_take_message(device(), false);
    ASSERT_NE(request, nullptr);
    request->operation = CLP_OPERATION_ENUM_PROPERTY_GET_REQUEST;
    request->id = CLP_PROPERTY_ENUM_ENABLED_EYE;
    const ring_buffer_entry_t entry{handle, request};
    ASSERT_TRUE(ring_buffer_push(&device()->command_request_ring, &entry));
    std::vector<clp_packet*> held;
    while (clp_packet* message = device_take_message(device(), false)) {
        held.push_back(message);
    }
    device_process_commands(device());
    EXPECT_EQ(ring_buffer_count(&device()->command_request_ring), 1);
    for (clp_packet* message : held) {
        device_return_message(device(), message);
    }
    device_process_commands(device());
    EXPECT_EQ(ring_buffer_count(&device()->command_request_ring), 0);
    ring_buffer_entry_t answered{};
    ASSERT_TRUE(ring_buffer_pop(&device()->command_response_ring, &answered));
    EXPECT_EQ(answered.message->status, static_cast<uint32_t>(CLP_ERROR_ENUM_NO_ERROR));
    EXPECT_EQ(answered.message->record.property.enabled_eye, 0U);
    device_return_message(device(), answered.message);
}

TEST_F(service_faults, a_connect_naming_a_subscription_client_paired_elsewhere_is_refused) {
    uint64_t command = clis_no_client;
    ASSERT_TRUE(handles_by_ids_lookup(device()->server, SERVER_CHANNEL_COMMAND, 0, &command));
    // A second command client that has not connected yet names the first client's subscription channel.
    ASSERT_TRUE(server_on_client_connected(device()->server, SERVER_CHANNEL_COMMAND, 1, plat_process_id()));
    uint64_t intruder = clis_no_client;
    ASSERT_TRUE(handles_by_ids_lookup(device()->server, SERVER_CHANNEL_COMMAND, 1, &intruder));
    clp_packet* request = device_take_message(device(), false);
    ASSERT_NE(request, nullptr);
    request->operation = CLP_OPERATION_ENUM_COMMAND_REQUEST;
    request->id = CLP_COMMAND_ENUM_CONNECT;
    request->record.command_request.connect.subscription_client_id = 0;
    const ring_buffer_entry_t entry{intruder, request};
    ASSERT_TRUE(ring_buffer_push(&device()->command_request_ring, &entry));
    device_process_commands(device());
    ring_buffer_entry_t answered{};
    ASSERT_TRUE(ring_buffer_pop(&device()->command_response_ring, &answered));
    EXPECT_EQ(answered.message->status, static_cast<uint32_t>(CLP_ERROR_ENUM_CONNECTION_FAILED));
    device_return_message(device(), answered.message);
    auto* record = server_acquire<command_client_t>(device()->server, SERVER_CHANNEL_COMMAND, intruder);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->handshake_finalized, 0);
    server_release(device()->server, SERVER_CHANNEL_COMMAND, intruder, record);
    // The first client keeps its channel.
    ASSERT_EQ(clp_client_stream_start(client, CLP_STREAM_ENUM_GAZE_POINT), CLP_ERROR_ENUM_NO_ERROR);
    fake_module_emit_gaze(1, 4, 0);
    deliver();
    EXPECT_EQ(gaze_x, std::vector<float>{4});
}

TEST_F(service_faults, a_calibration_that_cannot_be_copied_is_an_allocation_failure) {
    allocator.fail_at(allocator.requests() + 1);
    std::vector<uint8_t> blob;
    EXPECT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_CALIBRATION_RETRIEVE, nullptr, nullptr, nullptr),
              CLP_ERROR_ENUM_ALLOCATION_FAILED);
    allocator.fail_never();
    EXPECT_EQ(device_free_messages(device()), device_message_count);
}

} // namespace

namespace {

// Every allocation of an embedded service and of the device its first step adds, failed in turn: creation
// answers an error or the device stays away, and every block comes back.
TEST(service_creation, survives_each_failed_allocation_and_returns_every_block) {
    bool reached_the_end = false;
    for (uint64_t n = 1; !reached_the_end; ++n) {
        fake_module_reset();
        counting_allocator allocator;
        const custom_alloc alloc = allocator.triple();
        clis_sink_recorder recorder;
        const clis_log_sink log = recorder.sink();
        allocator.fail_at(n);
        clis_t* service = nullptr;
        const uint32_t created = clis_create_embedded(&service, fake_module_instance(), &log, &alloc);
        if (created != CLIS_ERROR_NO_ERROR) {
            // Only the service object's own block is reported as such; any later part is an internal failure.
            const uint32_t expected = n == 1 ? CLIS_ERROR_ALLOCATION_FAILED : CLIS_ERROR_INTERNAL;
            EXPECT_EQ(created, expected) << n;
            EXPECT_EQ(service, nullptr) << n;
            EXPECT_EQ(allocator.failures(), 1U) << n;
        } else {
            clis_process(service);
            const bool listening = clis_first_device(service) != nullptr && clis_first_device_url(service)[0] != '\0';
            // Without its failure the step gives a device; with it, the device stays away and the log says why.
            EXPECT_EQ(listening, allocator.failures() == 0) << n;
            if (!listening) {
                const auto lines = recorder.lines();
                EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
                    return line.first == LOG_LEVEL_ERROR;
                })) << n;
            }
            reached_the_end = allocator.failures() == 0;
            EXPECT_EQ(clis_destroy(service), 0U) << n;
        }
        EXPECT_EQ(allocator.live_blocks(), 0) << n;
        ASSERT_LT(n, 10000U) << "creation never finished without a failure";
    }
}

} // namespace
