// Every request family over real pipes, and what happens when answers are late, wrong, missing or broken.

#include <cstring>
#include <functional>
#include <thread>

#include "client_fixture.h"
#include "corlane_protocol/clp_codec.h"

namespace {

using corlane_sim::request_key;

struct request_test : ::testing::TestWithParam<wire> {
    void SetUp() override {
        f = std::make_unique<client_fixture>(GetParam());
        ASSERT_TRUE(f->service->start());
        ASSERT_EQ(f->create(), CLP_ERROR_ENUM_NO_ERROR);
    }
    void TearDown() override { f->expect_clean(); }
    [[nodiscard]] std::size_t sent() const { return f->service->requests().size(); }
    std::unique_ptr<client_fixture> f;
};

void keep_value(const void* record, void* user) {
    std::memcpy(user, record, sizeof(clp_property_value));
}

void keep_words(const void* record, void* user) {
    static_cast<std::vector<uint32_t>*>(user)->push_back(*static_cast<const uint32_t*>(record));
}

// One request of each family: what it sends, and the id word its request carries.
struct family {
    const char* name;
    std::function<clp_error_enum(clp_client_t*)> call;
    request_key key;
    uint32_t record_word; // the first word of the request's record, where it has one
};

std::vector<family> families() {
    clp_property_value value{};
    value.enabled_eye = 2;
    return {
        {"stream_start", [](clp_client_t* c) { return clp_client_stream_start(c, 3); },
         corlane_sim::command(CLP_COMMAND_ENUM_STREAM_START), 3},
        {"stream_stop", [](clp_client_t* c) { return clp_client_stream_stop(c, 4); },
         corlane_sim::command(CLP_COMMAND_ENUM_STREAM_STOP), 4},
        {"custom_stream_start", [](clp_client_t* c) { return clp_client_custom_stream_start(c, 77); },
         corlane_sim::command(CLP_COMMAND_ENUM_CUSTOM_STREAM_START), 77},
        {"custom_stream_stop", [](clp_client_t* c) { return clp_client_custom_stream_stop(c, 78); },
         corlane_sim::command(CLP_COMMAND_ENUM_CUSTOM_STREAM_STOP), 78},
        {"compound_stream_start", [](clp_client_t* c) { return clp_client_compound_stream_start(c, 2); },
         corlane_sim::command(CLP_COMMAND_ENUM_COMPOUND_STREAM_START), 2},
        {"compound_stream_stop", [](clp_client_t* c) { return clp_client_compound_stream_stop(c, 1); },
         corlane_sim::command(CLP_COMMAND_ENUM_COMPOUND_STREAM_STOP), 1},
        {"notification_start",
         [](clp_client_t* c) { return clp_client_property_notification_start(c, 16, nullptr, nullptr); },
         corlane_sim::command(CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START), 16},
        {"notification_stop", [](clp_client_t* c) { return clp_client_property_notification_stop(c, 11); },
         corlane_sim::command(CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_STOP), 11},
        {"property_get",
         [](clp_client_t* c) {
             clp_property_value v{};
             return clp_client_property_get(c, 8, &keep_value, &v);
         },
         corlane_sim::property_get(8), 0},
        {"property_set", [value](clp_client_t* c) { return clp_client_property_set(c, 16, &value); },
         corlane_sim::property_set(16), 2},
        {"property_enumerate",
         [](clp_client_t* c) {
             std::vector<uint32_t> values;
             return clp_client_property_enumerate(c, 9, &keep_words, &values);
         },
         corlane_sim::enumeration(9), 0},
        {"command",
         [](clp_client_t* c) {
             return clp_client_command(c, CLP_COMMAND_ENUM_CALIBRATION_START, nullptr, nullptr, nullptr);
         },
         corlane_sim::command(CLP_COMMAND_ENUM_CALIBRATION_START), 0},
    };
}

TEST_P(request_test, EveryFamilySendsItsRequestAndReturnsTheServicesStatus) {
    uint32_t transaction = 1; // CONNECT was the first
    for (const family& fam : families()) {
        SCOPED_TRACE(fam.name);
        EXPECT_EQ(fam.call(f->client), CLP_ERROR_ENUM_NO_ERROR);
        f->service->script(fam.key, answer{.status = CLP_ERROR_ENUM_NOT_SUPPORTED});
        EXPECT_EQ(fam.call(f->client), CLP_ERROR_ENUM_NOT_SUPPORTED);
        const auto seen = f->service->requests(fam.key);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0]->packet.transaction_id, ++transaction);
        EXPECT_EQ(seen[1]->packet.transaction_id, ++transaction);
        uint32_t first_word = 0;
        std::memcpy(&first_word, &seen[0]->packet.record, sizeof first_word);
        EXPECT_EQ(first_word, fam.record_word);
    }
    // Each refusal was reported where it was found and by the operation that passed it on.
    EXPECT_EQ(f->log.count_containing("CLP_ERROR_ENUM_NOT_SUPPORTED"), families().size());
}

TEST_P(request_test, AnswersReachTheReceivers) {
    clp_property_value name{};
    std::strcpy(name.device_name, "sim tracker");
    f->service->set_property(CLP_PROPERTY_ENUM_DEVICE_NAME, name);
    clp_property_value got{};
    ASSERT_EQ(clp_client_property_get(f->client, CLP_PROPERTY_ENUM_DEVICE_NAME, &keep_value, &got),
              CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_STREQ(got.device_name, "sim tracker");

    clp_property_value eye{};
    eye.enabled_eye = 2;
    ASSERT_EQ(clp_client_property_set(f->client, CLP_PROPERTY_ENUM_ENABLED_EYE, &eye), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(f->service->property(CLP_PROPERTY_ENUM_ENABLED_EYE).enabled_eye, 2u);
    clp_property_value current{};
    ASSERT_EQ(clp_client_property_notification_start(f->client, CLP_PROPERTY_ENUM_ENABLED_EYE, &keep_value, &current),
              CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(current.enabled_eye, 2u);

    f->service->set_enumeration({0x42700000, 0x42F00000, 0x43700000}); // 60, 120, 240 Hz
    std::vector<uint32_t> values;
    ASSERT_EQ(clp_client_property_enumerate(f->client, CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY, &keep_words,
                                            &values),
              CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(values, (std::vector<uint32_t>{0x42700000, 0x42F00000, 0x43700000}));

    // A refused get does not reach its receiver.
    f->service->script(corlane_sim::property_get(CLP_PROPERTY_ENUM_DEVICE_NAME),
                       answer{.status = CLP_ERROR_ENUM_NOT_AVAILABLE});
    int calls = 0;
    const auto count = [](const void*, void* user) { ++*static_cast<int*>(user); };
    EXPECT_EQ(clp_client_property_get(f->client, CLP_PROPERTY_ENUM_DEVICE_NAME, count, &calls),
              CLP_ERROR_ENUM_NOT_AVAILABLE);
    EXPECT_EQ(calls, 0);
}

TEST_P(request_test, ACommandSendsTheCallersRecordAndHandsBackTheResponse) {
    static const uint8_t reply[] = {9, 8, 7, 6, 5};
    clp_command_response response{};
    response.custom_command = {41, {reply, sizeof reply}};
    f->service->set_command_response(CLP_COMMAND_ENUM_CUSTOM_COMMAND, response);

    static const uint8_t asked[] = {1, 2, 3};
    clp_command_request request{};
    request.custom_command = {40, {asked, sizeof asked}};
    std::vector<uint8_t> got;
    const auto keep = [](const void* record, void* user) {
        const auto* r = static_cast<const clp_command_response*>(record);
        auto* out = static_cast<std::vector<uint8_t>*>(user);
        out->push_back(static_cast<uint8_t>(r->custom_command.id));
        out->insert(out->end(), r->custom_command.data.data, r->custom_command.data.data + r->custom_command.data.size);
    };
    ASSERT_EQ(clp_client_command(f->client, CLP_COMMAND_ENUM_CUSTOM_COMMAND, &request, keep, &got),
              CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(got, (std::vector<uint8_t>{41, 9, 8, 7, 6, 5}));
    const auto seen = f->service->requests(corlane_sim::command(CLP_COMMAND_ENUM_CUSTOM_COMMAND));
    ASSERT_EQ(seen.size(), 1u);
    const clp_custom_command& sent_command = seen[0]->packet.record.command_request.custom_command;
    EXPECT_EQ(sent_command.id, 40u);
    ASSERT_EQ(sent_command.data.size, 3u);
    EXPECT_EQ(std::memcmp(sent_command.data.data, asked, 3), 0);
}

TEST_P(request_test, ArgumentsAreCheckedBeforeAnythingIsSent) {
    clp_property_value value{};
    const std::size_t before = sent();
    EXPECT_EQ(clp_client_property_get(f->client, 1, nullptr, nullptr), CLP_ERROR_ENUM_INVALID_PARAMETER);
    EXPECT_EQ(clp_client_property_set(f->client, 1, nullptr), CLP_ERROR_ENUM_INVALID_PARAMETER);
    EXPECT_EQ(clp_client_property_enumerate(f->client, 9, nullptr, nullptr), CLP_ERROR_ENUM_INTERNAL);
    EXPECT_EQ(clp_client_property_enumerate(f->client, 8, &keep_value, &value), CLP_ERROR_ENUM_NOT_SUPPORTED);
    EXPECT_EQ(sent(), before);
    EXPECT_EQ(f->log.count(), 0u);
}

// Answers that are not the answer to this request.
struct wrong_case {
    const char* name;
    answer how;
    clp_error_enum expected;
};

TEST_P(request_test, AnAnswerThatIsNotOursFailsTheRequestOrIsSkipped) {
    const wrong_case cases[] = {
        {"stranger", {.transaction_offset = 1000}, CLP_ERROR_ENUM_INTERNAL},
        {"other operation", {.operation = CLP_OPERATION_ENUM_COMMAND_RESPONSE}, CLP_ERROR_ENUM_INTERNAL},
        {"other property", {.wrong_id = true}, CLP_ERROR_ENUM_INTERNAL},
        {"refusal of another kind",
         {.status = CLP_ERROR_ENUM_NOT_AVAILABLE, .operation = CLP_OPERATION_ENUM_COMMAND_RESPONSE},
         CLP_ERROR_ENUM_NOT_AVAILABLE},
        {"earlier answer first", {.transaction_offset = -1, .then_correct = true}, CLP_ERROR_ENUM_NO_ERROR},
    };
    clp_property_value name{};
    std::strcpy(name.device_name, "right one");
    f->service->set_property(CLP_PROPERTY_ENUM_DEVICE_NAME, name);
    for (const wrong_case& c : cases) {
        SCOPED_TRACE(c.name);
        f->service->script(corlane_sim::property_get(CLP_PROPERTY_ENUM_DEVICE_NAME), c.how);
        clp_property_value got{};
        EXPECT_EQ(clp_client_property_get(f->client, CLP_PROPERTY_ENUM_DEVICE_NAME, &keep_value, &got), c.expected);
        EXPECT_STREQ(got.device_name, c.expected == CLP_ERROR_ENUM_NO_ERROR ? "right one" : "");
        // The channel is sound afterwards.
        EXPECT_EQ(clp_client_stream_start(f->client, 3), CLP_ERROR_ENUM_NO_ERROR);
    }
}

// A notification start's answer carries the value by the layout of the property it names; an answer about
// another property than the one asked is no answer to this request.
TEST_P(request_test, ANotificationStartAnsweredForAnotherPropertyFails) {
    clp_command_response response{};
    response.notification_start.property = CLP_PROPERTY_ENUM_DEVICE_NAME;
    std::strcpy(response.notification_start.value.device_name, "not the eye");
    f->service->set_command_response(CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START, response);
    int calls = 0;
    const auto count = [](const void*, void* user) { ++*static_cast<int*>(user); };
    EXPECT_EQ(clp_client_property_notification_start(f->client, CLP_PROPERTY_ENUM_ENABLED_EYE, count, &calls),
              CLP_ERROR_ENUM_INTERNAL);
    EXPECT_EQ(clp_client_property_notification_start(f->client, CLP_PROPERTY_ENUM_ENABLED_EYE, nullptr, nullptr),
              CLP_ERROR_ENUM_INTERNAL);
    EXPECT_EQ(calls, 0);
    // The answer about the property asked is taken.
    EXPECT_EQ(clp_client_property_notification_start(f->client, CLP_PROPERTY_ENUM_DEVICE_NAME, count, &calls),
              CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(calls, 1);
}

TEST_P(request_test, AfterATimeOutTheLateAnswerIsSkippedAndTheNextRequestGetsItsOwn) {
    f->client->config.response_timeout_us = 300000;
    f->service->script(corlane_sim::command(CLP_COMMAND_ENUM_STREAM_START), answer{.delay_ms = 600});
    EXPECT_EQ(clp_client_stream_start(f->client, 3), CLP_ERROR_ENUM_CONNECTION_FAILED);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    f->service->pump(); // the late answer goes out now
    for (int i = 0; i < 3; ++i) EXPECT_EQ(clp_client_stream_stop(f->client, 3), CLP_ERROR_ENUM_NO_ERROR);
}

TEST_P(request_test, ASilentServiceTimesOutAndTheChannelStaysUsable) {
    f->client->config.response_timeout_us = 200000;
    f->service->script(corlane_sim::command(CLP_COMMAND_ENUM_CALIBRATION_STOP), answer{.silent = true});
    EXPECT_EQ(clp_client_command(f->client, CLP_COMMAND_ENUM_CALIBRATION_STOP, nullptr, nullptr, nullptr),
              CLP_ERROR_ENUM_CONNECTION_FAILED);
    EXPECT_EQ(clp_client_command(f->client, CLP_COMMAND_ENUM_CALIBRATION_STOP, nullptr, nullptr, nullptr),
              CLP_ERROR_ENUM_NO_ERROR);
}

// A receiver that asks again, on the same thread, and then reads the bytes it was handed.
struct nested_state {
    clp_client_t* client = nullptr;
    clp_error_enum inner = CLP_ERROR_ENUM_INTERNAL;
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
};

TEST_P(request_test, AReceiverMayRequestAgainAndWhatItWasHandedStaysIntact) {
    // Both answers need more than the accumulator has, so the inner one moves the bytes the outer points into.
    static std::vector<uint8_t> outer(6000);
    for (std::size_t i = 0; i < outer.size(); ++i) outer[i] = static_cast<uint8_t>(i * 7);
    clp_command_response response{};
    response.custom_command = {1, {outer.data(), outer.size()}};
    f->service->set_command_response(CLP_COMMAND_ENUM_CUSTOM_COMMAND, response);
    static std::vector<uint8_t> inner(9000, 0xEE);
    clp_command_response other{};
    other.calibration = {inner.data(), inner.size()};
    f->service->set_command_response(CLP_COMMAND_ENUM_CALIBRATION_RETRIEVE, other);
    nested_state state;
    state.client = f->client;
    const auto receiver = [](const void* record, void* user) {
        auto* s = static_cast<nested_state*>(user);
        const clp_blob& data = static_cast<const clp_command_response*>(record)->custom_command.data;
        s->before.assign(data.data, data.data + data.size);
        s->inner = clp_client_command(s->client, CLP_COMMAND_ENUM_CALIBRATION_RETRIEVE, nullptr, nullptr, nullptr);
        s->after.assign(data.data, data.data + data.size);
    };
    EXPECT_EQ(clp_client_command(f->client, CLP_COMMAND_ENUM_CUSTOM_COMMAND, nullptr, receiver, &state),
              CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(state.inner, CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(state.before, outer);
    EXPECT_EQ(state.after, outer);
    EXPECT_EQ(clp_client_stream_start(f->client, 3), CLP_ERROR_ENUM_NO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(modes, request_test, ::testing::Values(wire::serialized, wire::embedded), mode_name);

// Frames as the pipe cuts and joins them; only serialized channels have frames.
struct serialized_request_test : request_test {};

TEST_P(serialized_request_test, ASplitAnswerIsReadWhenItsLastPieceComes) {
    for (const uint32_t cut : {1u, 12u, 13u, 40u}) {
        f->service->script(corlane_sim::command(CLP_COMMAND_ENUM_STREAM_START), answer{.split_at = cut});
        EXPECT_EQ(clp_client_stream_start(f->client, 3), CLP_ERROR_ENUM_NO_ERROR) << cut;
    }
}

TEST_P(serialized_request_test, AnEarlierAnswerAndOursInOneMessageAreBothTaken) {
    f->service->script(corlane_sim::property_get(CLP_PROPERTY_ENUM_DEVICE_NAME), answer{.silent = true});
    std::thread late([this] {
        ASSERT_TRUE(f->service->wait_until(
            [&] { return !f->service->requests(corlane_sim::property_get(CLP_PROPERTY_ENUM_DEVICE_NAME)).empty(); }));
        const uint32_t ours =
            f->service->requests(corlane_sim::property_get(CLP_PROPERTY_ENUM_DEVICE_NAME))[0]->packet.transaction_id;
        clp_packet answer_packet;
        (void)clp_packet_init(&answer_packet);
        answer_packet.operation = CLP_OPERATION_ENUM_PROPERTY_GET_RESPONSE;
        answer_packet.response_id = CLP_PROPERTY_ENUM_DEVICE_NAME;
        answer_packet.transaction_id = ours - 1;
        std::strcpy(answer_packet.record.property.device_name, "stale");
        corlane_sim::bytes both = corlane_sim::service::frame(answer_packet);
        answer_packet.transaction_id = ours;
        std::strcpy(answer_packet.record.property.device_name, "fresh");
        const corlane_sim::bytes second = corlane_sim::service::frame(answer_packet);
        both.insert(both.end(), second.begin(), second.end());
        EXPECT_TRUE(f->service->send_command_raw(both));
    });
    clp_property_value got{};
    EXPECT_EQ(clp_client_property_get(f->client, CLP_PROPERTY_ENUM_DEVICE_NAME, &keep_value, &got),
              CLP_ERROR_ENUM_NO_ERROR);
    late.join();
    EXPECT_STREQ(got.device_name, "fresh");
}

TEST_P(serialized_request_test, AnUndecodableAnswerFailsTheRequest) {
    f->service->script(corlane_sim::command(CLP_COMMAND_ENUM_STREAM_START), answer{.garbage = true});
    EXPECT_EQ(clp_client_stream_start(f->client, 3), CLP_ERROR_ENUM_INTERNAL);
}

TEST_P(serialized_request_test, TheSendBufferDoublesOnceAndIsKept) {
    std::vector<uint8_t> big(5000, 0x33);
    clp_command_request request{};
    request.custom_command = {1, {big.data(), big.size()}};
    const uint64_t before = f->allocator.requests();
    EXPECT_EQ(clp_client_command(f->client, CLP_COMMAND_ENUM_CUSTOM_COMMAND, &request, nullptr, nullptr),
              CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(f->client->send_capacity, 8192u);
    EXPECT_EQ(f->allocator.requests(), before + 1);
    EXPECT_EQ(clp_client_stream_start(f->client, 3), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(f->client->send_capacity, 8192u);
    EXPECT_EQ(f->allocator.requests(), before + 1);

    // No storage for the next doubling: the request fails and the buffer it had still serves.
    std::vector<uint8_t> bigger(10000, 0x44);
    request.custom_command.data = {bigger.data(), bigger.size()};
    f->allocator.fail_from(f->allocator.requests() + 1);
    EXPECT_EQ(clp_client_command(f->client, CLP_COMMAND_ENUM_CUSTOM_COMMAND, &request, nullptr, nullptr),
              CLP_ERROR_ENUM_INTERNAL);
    f->allocator.fail_never();
    EXPECT_EQ(f->client->send_capacity, 8192u);
    EXPECT_EQ(clp_client_stream_start(f->client, 3), CLP_ERROR_ENUM_NO_ERROR);

    // Connecting again starts afresh from the inline buffer and gives the grown one back.
    const int64_t blocks = f->allocator.live_blocks();
    ASSERT_EQ(clp_client_reconnect(f->client, nullptr, nullptr), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(f->client->send_capacity, 4096u);
    EXPECT_EQ(f->allocator.live_blocks(), blocks - 1);
}

// Only the storage for the second piece of a large answer is refused; the rest of it must not be read as the
// start of the next answer, so the channel is lost until reconnection.
TEST_P(serialized_request_test, AnAnswerThatCannotBeStoredLosesTheChannelRatherThanBeingMisread) {
    static std::vector<uint8_t> reply(6000, 0x77);
    clp_command_response response{};
    response.custom_command = {5, {reply.data(), reply.size()}};
    f->service->set_command_response(CLP_COMMAND_ENUM_CUSTOM_COMMAND, response);
    f->allocator.fail_at(f->allocator.requests() + 1);
    std::size_t delivered = 0;
    const auto measure = [](const void* record, void* user) {
        *static_cast<std::size_t*>(user) = static_cast<const clp_command_response*>(record)->custom_command.data.size;
    };
    EXPECT_EQ(clp_client_command(f->client, CLP_COMMAND_ENUM_CUSTOM_COMMAND, nullptr, measure, &delivered),
              CLP_ERROR_ENUM_CONNECTION_FAILED);
    EXPECT_EQ(f->allocator.failures(), 1u);
    EXPECT_EQ(clp_client_command(f->client, CLP_COMMAND_ENUM_CUSTOM_COMMAND, nullptr, measure, &delivered),
              CLP_ERROR_ENUM_CONNECTION_FAILED);
    EXPECT_EQ(delivered, 0u);
    // A fresh connection reads the whole answer.
    ASSERT_EQ(clp_client_reconnect(f->client, nullptr, nullptr), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(clp_client_command(f->client, CLP_COMMAND_ENUM_CUSTOM_COMMAND, nullptr, measure, &delivered),
              CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(delivered, reply.size());
}

INSTANTIATE_TEST_SUITE_P(modes, serialized_request_test, ::testing::Values(wire::serialized), mode_name);

} // namespace
