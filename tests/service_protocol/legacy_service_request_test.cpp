/*
 * Tests the client's side of request and reply: connecting, introducing itself, sending each
 * request and turning the answer into a result. Most tests start the simulated endpoint, give it a
 * plan for how to answer one kind of message, make the call, and then compare the result, the
 * client's fields and the endpoint's record of what it received. The client waits for the reply
 * within the call, so what one exchange leaves on the request channel is there when the next
 * begins. Several tests therefore end with an ordinary request, to show that the channel still
 * works.
 */
#include <atomic>
#include <cstring>
#include <thread>

#include "legacy_service_fixture.h"
#include "platform/pipe.h"

namespace {

using kinds = std::vector<onsp_message_kind>;

TEST_F(legacy_service_test, connects_introduces_itself_and_takes_the_capabilities) {
    sim_services_config config;
    // Clears the flags the config starts out with, so that only the fields set below are offered.
    std::memset(config.initialize_flags, 0, sizeof config.initialize_flags);
    // Fields 1, 3, 7 and 9 set: capability indexes 0, 2, 7 and 5.
    for (int field : {1, 3, 7, 9}) config.initialize_flags[field] = 1;
    config.initialize_flags[4] = 1; // a field that is not carried
    start_endpoint(config);
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);

    const auto requests = sim_services_requests(endpoint_.get());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ONSP_MESSAGE_INITIALIZE);
    EXPECT_EQ(requests[0].client_name, "zorva-ztp://test-tracker");
    EXPECT_EQ(requests[0].request_id, 1u);
    // The id is the one the endpoint gave the notification channel: some slot other than the request channel's.
    EXPECT_NE(requests[0].client_id, requests[0].client);

    // Index order is not field order: field 9 gives index 5 and field 7 gives index 7, so the ones
    // stand at 0, 2, 5 and 7. Field 4 adds none.
    const uint8_t expected[legacy_service_capability_count] = {1, 0, 1, 0, 0, 1, 0, 1};
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(legacy_service_has_capability(client_.get(), i), expected[i]) << i;
    // One past the last index and one before the first are both answered with 0.
    EXPECT_EQ(legacy_service_has_capability(client_.get(), 8), 0);
    EXPECT_EQ(legacy_service_has_capability(client_.get(), -1), 0);
}

TEST_F(legacy_service_test, create_without_an_endpoint_fails_and_holds_nothing) {
    EXPECT_EQ(create_client(), LEGACY_SERVICE_CONNECTION_FAILED);
    EXPECT_EQ(client_->request_channel, nullptr);
    EXPECT_EQ(client_->sif, nullptr);
    // A failed create has to give back all it took; the block that remains is the API object's.
    EXPECT_EQ(allocator_.live_blocks(), 1);
}

// The pipe server always names its client, so an endpoint that names none is put together from bare pipes: it
// answers each channel's hello with a number, 0 on the request channel and "none" on the notification channel.
TEST_F(legacy_service_test, an_endpoint_that_names_no_client_fails_the_connection) {
    const std::string pipe = url_.substr(std::strlen("zorva-onsp://"));
    plat_pipe_listener listener;
    plat_pipe_listener_clear(&listener);
    // Two instances, one for the request channel and one for the notification channel.
    ASSERT_EQ(plat_pipe_listener_create(&listener, pipe.c_str(), 2, 65536, PLAT_PIPE_INBOUND), PLAT_OK);
    std::atomic<bool> done{false};
    std::atomic<int> hellos{0};
    std::atomic<int> after_hello{0}; // messages that came behind a hello, an initialize among them
    struct channel {
        plat_pipe_reader in;
        plat_pipe_writer reply;
        bool accepted = false;
        bool answered = false;
    } channels[2];
    // Both instances listen before the client comes.
    for (channel& c : channels) {
        plat_pipe_reader_clear(&c.in);
        plat_pipe_writer_clear(&c.reply);
        ASSERT_NE(plat_pipe_accept_start(&c.in, &listener, nullptr), PLAT_FAILED);
    }
    // One thread serves both channels by asking each in turn whether it has something, so the
    // client may open them in any order.
    std::thread endpoint([&] {
        while (!done) {
            for (channel& c : channels) {
                if (!c.accepted) c.accepted = plat_pipe_accept_poll(&c.in) == PLAT_OK;
                const uint8_t* data = nullptr;
                uint32_t size = 0;
                if (!c.accepted || plat_pipe_read(&c.in, &data, &size) != PLAT_OK) continue;
                // The first message on a channel is its hello. Anything later is only counted, and
                // the test expects none.
                if (c.answered) {
                    ++after_hello;
                    continue;
                }
                uint32_t hello_channel = 0;
                // A hello is four bytes of channel number and then the name of the pipe to answer
                // on. With four bytes or fewer there is no name, and so nowhere to answer.
                if (size <= 4) continue;
                std::memcpy(&hello_channel, data, 4);
                // The length is bounded by the bytes that arrived, so a name without a terminator
                // is not read past its end: in a hello of 20 bytes at most 16 are looked at.
                const std::string reply_name(reinterpret_cast<const char*>(data + 4),
                                             strnlen(reinterpret_cast<const char*>(data + 4), size - 4));
                // Either instance may have been given either channel, so the number in the hello
                // decides the answer and not the place in the array.
                const uint32_t number = hello_channel == TRANSPORT_CHANNEL_SERVICE_SECOND ? 0xFFFFFFFF : 0;
                // Counts as answered only if the pipe opened and the number was written. Otherwise
                // the next message on this channel is taken for a hello again.
                c.answered = plat_pipe_open(&c.reply, reply_name.c_str()) == PLAT_OK &&
                             plat_pipe_write(&c.reply, &number, sizeof number, 1000) == PLAT_OK;
                if (c.answered) ++hellos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(create_client(), LEGACY_SERVICE_CONNECTION_FAILED);
    done = true;
    // The thread uses the pipes until it sees done, so it must have ended before they are closed.
    endpoint.join();
    for (channel& c : channels) {
        plat_pipe_writer_close(&c.reply);
        plat_pipe_reader_close(&c.in);
    }
    plat_pipe_listener_close(&listener);
    EXPECT_EQ(hellos, 2);
    EXPECT_EQ(after_hello, 0) << "nothing is asked of an endpoint that named no client";
    EXPECT_EQ(client_->request_channel, nullptr);
    EXPECT_EQ(client_->notification_channel, nullptr);
}

TEST_F(legacy_service_test, create_refuses_missing_arguments) {
    legacy_service_params params{api_, "name", url_.c_str(), nullptr, nullptr};
    // These calls go past create_client, so client_created_ stays false and TearDown does not
    // destroy a client that never came to be.
    EXPECT_EQ(legacy_service_create(nullptr, &params), LEGACY_SERVICE_FAILURE);
    EXPECT_EQ(legacy_service_create(client_.get(), nullptr), LEGACY_SERVICE_FAILURE);
    params.client_name = nullptr;
    EXPECT_EQ(legacy_service_create(client_.get(), &params), LEGACY_SERVICE_FAILURE);
    // Filled in anew so that the name is back and the API object is the only thing the refusal can
    // be about.
    params = {nullptr, "name", url_.c_str(), nullptr, nullptr};
    EXPECT_EQ(legacy_service_create(client_.get(), &params), LEGACY_SERVICE_FAILURE);
}

// Each request against an endpoint that offers nothing: refused without a byte sent.
TEST_F(legacy_service_test, requests_whose_capability_is_off_are_not_sent) {
    sim_services_config config;
    std::memset(config.initialize_flags, 0, sizeof config.initialize_flags);
    start_endpoint(config);
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    legacy_service_t* s = client_.get();
    legacy_service_display_info info{};
    const uint32_t streams[] = {1};
    EXPECT_EQ(legacy_service_headpose_start(s), LEGACY_SERVICE_NOT_SUPPORTED);
    EXPECT_EQ(legacy_service_headpose_stop(s), LEGACY_SERVICE_NOT_SUPPORTED);
    EXPECT_EQ(legacy_service_get_display_info(s, &info), LEGACY_SERVICE_NOT_SUPPORTED);
    EXPECT_EQ(legacy_service_notify_stream_status(s, streams, 1, nullptr, 0), LEGACY_SERVICE_NOT_SUPPORTED);
    EXPECT_EQ(legacy_service_send_statistics(s, "key", "value"), LEGACY_SERVICE_NOT_SUPPORTED);
    // A refused start must not count as started, because a reconnect repeats what is marked so.
    EXPECT_EQ(s->headpose_started, 0);
    EXPECT_EQ(request_kinds(), (kinds{ONSP_MESSAGE_INITIALIZE}));
}

TEST_F(legacy_service_test, reports_and_statistics_reach_the_endpoint) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    const uint32_t added[] = {1, 13};
    const uint32_t removed[] = {7};
    EXPECT_EQ(legacy_service_notify_stream_status(client_.get(), added, 2, removed, 1), LEGACY_SERVICE_OK);
    EXPECT_EQ(legacy_service_send_statistics(client_.get(), "launches", "3"), LEGACY_SERVICE_OK);
    EXPECT_EQ(legacy_service_request_device_list_changes_start(client_.get()), LEGACY_SERVICE_OK);
    EXPECT_EQ(client_->device_list_watch_started, 1);

    const auto requests = sim_services_requests(endpoint_.get());
    // The introduction comes first, so the three calls above are found at indexes 1 to 3.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].began, (std::vector<uint32_t>{1, 13}));
    EXPECT_EQ(requests[1].ended, (std::vector<uint32_t>{7}));
    EXPECT_EQ(requests[2].key, "launches");
    EXPECT_EQ(requests[2].value, "3");
    EXPECT_EQ(requests[3].kind, ONSP_MESSAGE_DEVICE_LIST_CHANGES_START);
    // Every request has an id of its own, counted on from the initialize.
    for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].request_id, i + 1);
}

TEST_F(legacy_service_test, a_request_that_cannot_be_built_is_neither_sent_nor_waited_for) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    // A null key, a null value and a null record are each caught before anything is sent, and the
    // endpoint's record below shows none of them.
    EXPECT_EQ(legacy_service_send_statistics(client_.get(), nullptr, "value"), LEGACY_SERVICE_NOT_SENT);
    EXPECT_EQ(legacy_service_send_statistics(client_.get(), "key", nullptr), LEGACY_SERVICE_NOT_SENT);
    EXPECT_EQ(legacy_service_get_display_info(client_.get(), nullptr), LEGACY_SERVICE_NOT_SENT);
    // The exchange after them is not confused by them.
    EXPECT_EQ(legacy_service_send_statistics(client_.get(), "key", "value"), LEGACY_SERVICE_OK);
    EXPECT_EQ(request_kinds(), (kinds{ONSP_MESSAGE_INITIALIZE, ONSP_MESSAGE_SEND_STATISTICS}));
}

// A status as the endpoint sends it and the result the call must make of it.
struct status_case {
    uint32_t status;
    legacy_service_result result;
};

TEST_F(legacy_service_test, reply_statuses_become_results) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    // Statuses 2 and 6 share one result. Past 7 there are no results of their own: 8 gives
    // NOT_SENT, and so does 0x80000000, which would be negative if it were read as signed.
    const status_case cases[] = {
        {0, LEGACY_SERVICE_OK},
        {1, LEGACY_SERVICE_NOT_SENT},
        {2, LEGACY_SERVICE_NOT_SUPPORTED},
        {3, LEGACY_SERVICE_CONNECTION_FAILED},
        {4, LEGACY_SERVICE_ALREADY_STARTED},
        {5, LEGACY_SERVICE_NOT_STARTED},
        {6, LEGACY_SERVICE_NOT_SUPPORTED},
        {7, LEGACY_SERVICE_OPERATION_FAILED},
        {8, LEGACY_SERVICE_NOT_SENT},
        {0x80000000u, LEGACY_SERVICE_NOT_SENT},
    };
    for (const auto& c : cases) {
        sim_services_plan plan;
        plan.status = c.status;
        sim_services_set_plan(endpoint_.get(), ONSP_MESSAGE_HEAD_POSE_START, plan);
        // Reset by hand, since the first case succeeds and leaves the flag at 1, which the failing
        // case after it would otherwise still show.
        client_->headpose_started = 0;
        EXPECT_EQ(legacy_service_headpose_start(client_.get()), c.result) << c.status;
        EXPECT_EQ(client_->headpose_started, c.result == LEGACY_SERVICE_OK ? 1 : 0) << c.status;
    }
}

// A way for the endpoint to answer badly, with the result expected of the call; what names the
// case when a check fails.
struct fault_case {
    const char* what;
    sim_services_plan plan;
    legacy_service_result result;
};

// A plan with the given fault and everything else as the endpoint does it by default.
sim_services_plan fault(uint32_t kind) {
    sim_services_plan plan;
    plan.fault = kind;
    return plan;
}

// A plan that answers with a message of another type than the request calls for. The status
// matters only where that type carries one.
sim_services_plan other_member(uint32_t member, uint32_t status = 0) {
    sim_services_plan plan = fault(SIM_SERVICES_OTHER_MEMBER);
    plan.member = member;
    plan.status = status;
    return plan;
}

// A plan that sends the reply in two parts, the second after a pause, so that the client has to
// put the frame together from more than one read.
sim_services_plan split(uint32_t at, uint32_t delay_ms) {
    sim_services_plan plan;
    plan.split_at = at;
    plan.split_delay_ms = delay_ms;
    return plan;
}

TEST_F(legacy_service_test, replies_of_the_wrong_sort_end_the_wait_with_their_result) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    // An id one above the request's own belongs to no request made so far, so it cannot be a late
    // answer to an earlier one and is reported instead of skipped.
    sim_services_plan later_id = fault(SIM_SERVICES_OTHER_ID);
    later_id.id_offset = 1;
    sim_services_plan trailing;
    trailing.trailing_bytes = 5;
    sim_services_plan trailing_header;
    trailing_header.trailing_bytes = 14;
    // A status reply meant for another request is accepted and its status used, so member 7 with
    // status 4 gives ALREADY_STARTED. Replies of the other types give WRONG_KIND. A cut frame is
    // no error as long as the rest follows within the wait.
    const fault_case cases[] = {
        {"the not-supported message", fault(SIM_SERVICES_NOT_SUPPORTED), LEGACY_SERVICE_NOT_SUPPORTED},
        {"a display-info reply", other_member(10), LEGACY_SERVICE_WRONG_KIND},
        {"an initialize reply", other_member(3), LEGACY_SERVICE_WRONG_KIND},
        {"a member without a decoding", other_member(53), LEGACY_SERVICE_WRONG_KIND},
        {"another status reply", other_member(7, 4), LEGACY_SERVICE_ALREADY_STARTED},
        {"no frame at all", fault(SIM_SERVICES_GARBAGE), LEGACY_SERVICE_INVALID_DATA},
        {"an id never asked for", later_id, LEGACY_SERVICE_WRONG_REQUEST_ID},
        {"a frame cut in its header", split(7, 100), LEGACY_SERVICE_OK},
        {"a frame cut after its header", split(12, 100), LEGACY_SERVICE_OK},
        {"a frame cut in its payload", split(30, 100), LEGACY_SERVICE_OK},
        {"a reply with a few bytes of the next frame", trailing, LEGACY_SERVICE_OK},
        {"a reply with the next frame's header", trailing_header, LEGACY_SERVICE_OK},
    };
    // All cases share one connection, so each also tests what the one before left behind. The
    // extra 5 or 14 bytes after a reply, for instance, must not be taken for the start of the next
    // one.
    for (const auto& c : cases) {
        sim_services_set_plan(endpoint_.get(), ONSP_MESSAGE_HEAD_POSE_START, c.plan, 1);
        EXPECT_EQ(legacy_service_headpose_start(client_.get()), c.result) << c.what;
    }
    // What the faults left behind on the channel does not disturb the next exchange.
    EXPECT_EQ(legacy_service_headpose_stop(client_.get()), LEGACY_SERVICE_OK);
}

TEST_F(legacy_service_test, a_bare_status_does_not_answer_a_request_for_a_record) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    // None of these members is the display information reply, which is member 10. For a head pose
    // start a status alone can be the answer; here the caller needs the record, so even a status
    // of 0 will not do.
    for (uint32_t member : {5u, 27u, 25u, 51u}) {
        sim_services_set_plan(endpoint_.get(), ONSP_MESSAGE_GET_DISPLAY_INFO, other_member(member), 1);
        legacy_service_display_info info{};
        // A mark to recognise the caller's record by: it would be gone if the call wrote a name
        // before it had checked the reply.
        std::memset(info.adapter_name, 'x', sizeof info.adapter_name);
        EXPECT_EQ(legacy_service_get_display_info(client_.get(), &info), LEGACY_SERVICE_WRONG_KIND) << member;
        EXPECT_EQ(info.adapter_name[0], 'x') << "the record is left alone";
    }
    // Nor the introduction: without the initialize reply there are no capabilities to go by.
    sim_services_set_plan(endpoint_.get(), ONSP_MESSAGE_INITIALIZE, other_member(5));
    // Connects the client a second time. The wrong type of reply comes out here as
    // LEGACY_SERVICE_FAILURE, not as the WRONG_KIND that a request would return.
    EXPECT_EQ(legacy_service_connect(client_.get()), LEGACY_SERVICE_FAILURE);
}

TEST_F(legacy_service_test, an_initialize_reply_with_a_bad_status_still_sets_the_capabilities) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    ASSERT_EQ(legacy_service_has_capability(client_.get(), LEGACY_SERVICE_CAPABILITY_HEAD_POSE), 1);
    sim_services_config config;
    std::memset(config.initialize_flags, 0, sizeof config.initialize_flags);
    // Only field 13 is set now, the one that carries the statistics capability. Head pose going
    // from 1 to 0 and statistics reading 1 afterwards show that the flags were taken from the
    // reply although its status made the connect fail.
    config.initialize_flags[13] = 1;
    sim_services_set_config(endpoint_.get(), config);
    sim_services_plan plan;
    plan.status = 4;
    sim_services_set_plan(endpoint_.get(), ONSP_MESSAGE_INITIALIZE, plan);
    EXPECT_EQ(legacy_service_connect(client_.get()), LEGACY_SERVICE_FAILURE);
    EXPECT_EQ(legacy_service_has_capability(client_.get(), LEGACY_SERVICE_CAPABILITY_HEAD_POSE), 0);
    EXPECT_EQ(legacy_service_has_capability(client_.get(), LEGACY_SERVICE_CAPABILITY_STATISTICS), 1);
}

TEST_F(legacy_service_test, after_a_time_out_the_late_reply_is_skipped) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    sim_services_plan late;
    late.delay_ms = 3500; // beyond the wait; the next reply queues behind it
    sim_services_set_plan(endpoint_.get(), ONSP_MESSAGE_HEAD_POSE_START, late, 1);
    EXPECT_EQ(legacy_service_headpose_start(client_.get()), LEGACY_SERVICE_TIMED_OUT);
    // The endpoint may have acted on the start, but without its reply the client does not count it
    // as started.
    EXPECT_EQ(client_->headpose_started, 0);
    // The reply to the start arrives first, with an id lower than the one now waited for. It is
    // passed over and the wait goes on, unlike an id that was never given out, which ends the wait
    // with an error.
    EXPECT_EQ(legacy_service_headpose_stop(client_.get()), LEGACY_SERVICE_OK);
    EXPECT_EQ(legacy_service_send_statistics(client_.get(), "k", "v"), LEGACY_SERVICE_OK);
}

TEST_F(legacy_service_test, a_silent_endpoint_times_out) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    sim_services_set_plan(endpoint_.get(), ONSP_MESSAGE_SEND_STATISTICS, fault(SIM_SERVICES_SILENT), 1);
    // Here no reply comes at all, so the call returns once its wait has run out instead of
    // blocking for good.
    EXPECT_EQ(legacy_service_send_statistics(client_.get(), "k", "v"), LEGACY_SERVICE_TIMED_OUT);
}

TEST_F(legacy_service_test, display_information_names_the_adapter_of_the_endpoints_monitor) {
    // Whatever monitor the machine lists first; Linux lists none.
    plat_display adapter{};
    plat_display monitor{};
    const bool listed = legacy_service_first_monitor(&adapter, &monitor);

    sim_services_config config;
    config.display_value_2 = 1920;
    // All 32 bits are set, so a value that is narrowed or treated as a special case on the way
    // would not compare equal.
    config.display_value_3 = 0xFFFFFFFF;
    // The endpoint sends the id in its own spelling, lower case with backslashes, and the client
    // has to match it to the system's monitor to find the adapter.
    if (listed) config.monitor_id = legacy_service_endpoint_form(monitor.device_id);
    start_endpoint(config);
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    legacy_service_display_info info{};
    if (!listed) {
        // The endpoint does answer, but without a listed monitor there is no adapter to name, so
        // the call fails on the client's side.
        EXPECT_EQ(legacy_service_get_display_info(client_.get(), &info), LEGACY_SERVICE_FAILURE);
        return;
    }
    ASSERT_EQ(legacy_service_get_display_info(client_.get(), &info), LEGACY_SERVICE_OK) << config.monitor_id;
    EXPECT_STREQ(info.adapter_name, adapter.device_name);
    EXPECT_EQ(info.value_2, 1920u);
    EXPECT_EQ(info.value_3, 0xFFFFFFFFu);
}

TEST_F(legacy_service_test, a_display_info_reply_with_a_bad_status_writes_nothing) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    sim_services_plan plan;
    plan.status = 7;
    sim_services_set_plan(endpoint_.get(), ONSP_MESSAGE_GET_DISPLAY_INFO, plan);
    legacy_service_display_info info{};
    // A mark that survives only if the failed reply leaves the record untouched.
    info.value_2 = 99;
    EXPECT_EQ(legacy_service_get_display_info(client_.get(), &info), LEGACY_SERVICE_OPERATION_FAILED);
    EXPECT_EQ(info.value_2, 99u);
}

} // namespace

namespace {

TEST(legacy_service_result, names_its_codes_and_says_which_family_an_unknown_one_is_of) {
    EXPECT_STREQ(legacy_service_result_name(LEGACY_SERVICE_OK), "LEGACY_SERVICE_OK");
    EXPECT_STREQ(legacy_service_result_name(LEGACY_SERVICE_TIMED_OUT), "LEGACY_SERVICE_TIMED_OUT");
    EXPECT_STREQ(legacy_service_result_name(LEGACY_SERVICE_RESOURCES), "LEGACY_SERVICE_RESOURCES");
    // A code without a name is given by number in hexadecimal, so 13 appears as 0xd.
    EXPECT_STREQ(legacy_service_result_name(13), "Undefined legacy service error (0xd).");
}

} // namespace
