// Packages pushed on the subscription channel: delivery by kind and in order, frames cut and joined by the pipe,
// broken bytes, and the try-lock shared with the device core's wait.

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "client_fixture.h"

namespace {

// Every case starts with a running service and a created client. A fatal failure in SetUp makes
// googletest skip the test body but still call TearDown, so f is assigned before the first
// assertion and can be dereferenced there.
struct subscription_test : ::testing::TestWithParam<wire> {
    void SetUp() override {
        f = std::make_unique<client_fixture>(GetParam());
        ASSERT_TRUE(f->service->start());
        ASSERT_EQ(f->create(), CLP_ERROR_ENUM_NO_ERROR);
    }
    void TearDown() override { f->expect_clean(); }
    std::unique_ptr<client_fixture> f;
};

// The timestamp and x tell one package from another in the checks; the remaining values are the
// same for every gaze record.
clp_stream_record gaze(int64_t timestamp_us, float x) {
    clp_stream_record r{};
    r.gaze_point = {timestamp_us, 1, {x, 0.5f}};
    return r;
}

// Gaze points are sent first and last with two other kinds between them. A client that delivered
// kind by kind would put timestamp 20 at index 1 instead of 3.
TEST_P(subscription_test, EachKindReachesItsCallbackInTheOrderSent) {
    clp_compound_stream_record compound{};
    compound.user_position_guide_xyz = {77, 1, {1, 2, 3}, 0, {}};
    clp_property_value presence{};
    presence.user_presence = {55, 1};
    ASSERT_TRUE(f->service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, gaze(10, 0.25f)));
    ASSERT_TRUE(f->service->push_compound(CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ, compound));
    ASSERT_TRUE(f->service->push_notification(CLP_PROPERTY_ENUM_USER_PRESENCE, presence));
    ASSERT_TRUE(f->service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, gaze(20, 0.75f)));
    ASSERT_TRUE(f->process_until(4));
    // The exact count is asserted before indexing, because operator[] on a vector checks no bounds
    // and an extra package would otherwise go unnoticed.
    ASSERT_EQ(f->packages.size(), 4u);
    EXPECT_EQ(f->packages[0].kind, CLP_OPERATION_ENUM_STREAM_PACKAGE);
    EXPECT_EQ(f->packages[0].record.stream.gaze_point.timestamp_us, 10);
    // Exact comparison works here because 0.25 has an exact binary representation.
    EXPECT_EQ(f->packages[0].record.stream.gaze_point.point[0], 0.25f);
    EXPECT_EQ(f->packages[1].kind, CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE);
    EXPECT_EQ(f->packages[1].id, CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ);
    EXPECT_EQ(f->packages[1].record.compound_stream.user_position_guide_xyz.timestamp_us, 77);
    EXPECT_EQ(f->packages[2].kind, CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION);
    EXPECT_EQ(f->packages[2].id, CLP_PROPERTY_ENUM_USER_PRESENCE);
    EXPECT_EQ(f->packages[2].record.property.user_presence.timestamp_us, 55);
    EXPECT_EQ(f->packages[3].record.stream.gaze_point.timestamp_us, 20);
}

TEST_P(subscription_test, PackagesWithoutACallbackOrOfAnotherKindAreTakenAndDropped) {
    // The callback is cleared in the client's own configuration after creation, so the result
    // depends on what that field holds when the package is processed.
    f->client->config.compound_stream_fn = nullptr;
    clp_packet response;
    (void)clp_packet_init(&response);
    response.operation = CLP_OPERATION_ENUM_COMMAND_RESPONSE;
    response.response_id = CLP_COMMAND_ENUM_STREAM_START;
    ASSERT_TRUE(f->service->push(response));
    ASSERT_TRUE(f->service->push_compound(CLP_COMPOUND_STREAM_ENUM_WEARABLE, clp_compound_stream_record{}));
    // Dropped packages leave no trace to wait for, so a gaze point goes last as a marker. Once it
    // is delivered, the two packages ahead of it must have been taken off the channel, and a size
    // of 1 shows that neither was reported.
    ASSERT_TRUE(f->service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, gaze(30, 0.5f)));
    ASSERT_TRUE(f->process_until(1));
    ASSERT_EQ(f->packages.size(), 1u);
    EXPECT_EQ(f->packages[0].record.stream.gaze_point.timestamp_us, 30);
}

TEST_P(subscription_test, ProcessingGivesWayToAWaitThatBorrowedTheChannel) {
    transport_waitable* borrowed = clp_client_acquire_waitable(f->client);
    ASSERT_NE(borrowed, nullptr);
    ASSERT_TRUE(f->service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, gaze(40, 0.5f)));
    // Polling with a zero timeout waits until the package is readable on the client's side.
    // Without this step the later check for no packages could pass merely because nothing had
    // arrived yet.
    EXPECT_TRUE(f->service->wait_until([&] {
        uint32_t index = 0;
        return transport_wait_any(&borrowed, 1, 0, &index) == TRANSPORT_ERROR_NO_ERROR;
    }));
    // The attempts come from a second thread because this one holds the loan, and how a lock
    // treats its own holder depends on the kind of lock. Both results are handed back so that the
    // main thread does the checking.
    auto other = std::async(std::launch::async, [&] {
        const bool lent = clp_client_acquire_waitable(f->client) != nullptr;
        return std::make_pair(lent, clp_client_process_subscriptions(f->client));
    });
    const auto [lent, processed] = other.get();
    EXPECT_FALSE(lent);
    // A busy channel counts as success, so a caller can't conclude from NO_ERROR that anything was
    // read.
    EXPECT_EQ(processed, CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_TRUE(f->packages.empty()) << "nothing is read while the waitable is lent";
    clp_client_release_waitable(f->client);
    // The package that arrived during the loan is still queued and is delivered by the first
    // processing after the release.
    ASSERT_TRUE(f->process_until(1));
}

INSTANTIATE_TEST_SUITE_P(modes, subscription_test, ::testing::Values(wire::serialized, wire::embedded), mode_name);

// A separate type lets these tests be instantiated for the serialized wire alone, since they cut,
// join and corrupt the bytes of frames.
struct serialized_subscription_test : subscription_test {};

// The packet refers to the bytes of data through a pointer and a size, so the vector must stay
// alive until the packet has been framed. A temporary vector is enough when framing happens in the
// same full expression.
clp_packet custom_package(uint32_t id, const std::vector<uint8_t>& data) {
    clp_packet p;
    (void)clp_packet_init(&p);
    p.operation = CLP_OPERATION_ENUM_STREAM_PACKAGE;
    p.id = CLP_STREAM_ENUM_CUSTOM;
    p.record.stream.custom = {id, {data.data(), data.size()}};
    return p;
}

TEST_P(serialized_subscription_test, FramesJoinedInOneMessageKeepTheirOwnBytes) {
    // The two payloads differ in length and in fill byte, so a wrong boundary shows up: a single
    // 0x22 in the first blob, or 101 bytes instead of 100, breaks the comparison.
    const std::vector<uint8_t> first(100, 0x11);
    const std::vector<uint8_t> second(300, 0x22);
    corlane_sim::bytes both = corlane_sim::service::frame(custom_package(1, first));
    const corlane_sim::bytes tail = corlane_sim::service::frame(custom_package(2, second));
    both.insert(both.end(), tail.begin(), tail.end());
    ASSERT_TRUE(f->service->push_raw(both));
    ASSERT_TRUE(f->process_until(2));
    ASSERT_EQ(f->packages.size(), 2u);
    EXPECT_EQ(f->packages[0].blob, first);
    EXPECT_EQ(f->packages[1].blob, second);
}

TEST_P(serialized_subscription_test, AFrameCutInTwoIsDeliveredWhenItsLastPieceArrives) {
    const std::vector<uint8_t> data(200, 0x5C);
    const corlane_sim::bytes frame = corlane_sim::service::frame(custom_package(3, data));
    // The payload alone is 200 bytes, so the first 50 bytes can't contain the whole frame.
    ASSERT_TRUE(f->service->push_raw(corlane_sim::bytes(frame.begin(), frame.begin() + 50)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // An incomplete frame is no error: the call succeeds, delivers nothing, and the bytes already
    // read must be kept for the next call.
    EXPECT_EQ(clp_client_process_subscriptions(f->client), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_TRUE(f->packages.empty());
    ASSERT_TRUE(f->service->push_raw(corlane_sim::bytes(frame.begin() + 50, frame.end())));
    ASSERT_TRUE(f->process_until(1));
    EXPECT_EQ(f->packages[0].blob, data);
}

TEST_P(serialized_subscription_test, BrokenBytesFailEveryCallUntilReconnection) {
    ASSERT_TRUE(f->service->push_raw(corlane_sim::bytes(64, 0xEE)));
    EXPECT_FALSE(f->process_until(1));
    EXPECT_EQ(f->last_process, CLP_ERROR_ENUM_CONNECTION_FAILED);
    // This package is well formed, yet it must not be delivered. Once the stream has lost its
    // frame boundaries, nothing later in it can be trusted to start a frame.
    ASSERT_TRUE(f->service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, gaze(50, 0.5f)));
    EXPECT_FALSE(f->process_until(1));
    EXPECT_EQ(f->last_process, CLP_ERROR_ENUM_CONNECTION_FAILED);
    EXPECT_TRUE(f->packages.empty());
    ASSERT_EQ(clp_client_reconnect(f->client, nullptr, nullptr), CLP_ERROR_ENUM_NO_ERROR);
    // The service must count exactly one subscription connection before the next push, so that the
    // package goes to the new connection and not to the one being replaced.
    ASSERT_TRUE(f->service->wait_until([&] { return f->service->connected(TRANSPORT_CHANNEL_CLP_SUBSCRIPTION) == 1; }));
    ASSERT_TRUE(f->service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, gaze(60, 0.5f)));
    ASSERT_TRUE(f->process_until(1));
    // Index 0 holds timestamp 60, which shows that package 50 was not carried over into the new
    // connection.
    EXPECT_EQ(f->packages[0].record.stream.gaze_point.timestamp_us, 60);
}

// The pipe carries a large frame in pieces; when only the storage for its second piece cannot be had, neither
// the rest of it nor the packages that follow may be read as a frame until reconnection.
TEST_P(serialized_subscription_test, APackageTooLargeToStoreIsALostConnectionNotAHole) {
    const std::vector<uint8_t> data(9000, 0x3D);
    // Creating the client has already used the allocator, so the failing request is given relative
    // to the current count: the very next one fails.
    f->allocator.fail_at(f->allocator.requests() + 1);
    ASSERT_TRUE(f->service->push_raw(corlane_sim::service::frame(custom_package(4, data))));
    // These four payloads add up to 12000 bytes, more than the 9000 of frame 4. A client that
    // skipped the lost piece and went on reading would therefore have enough bytes to complete
    // that frame with wrong contents.
    for (uint32_t id = 5; id <= 8; ++id) {
        ASSERT_TRUE(
            f->service->push_raw(corlane_sim::service::frame(custom_package(id, std::vector<uint8_t>(3000, 1)))));
    }
    EXPECT_FALSE(f->process_until(1));
    EXPECT_EQ(f->last_process, CLP_ERROR_ENUM_CONNECTION_FAILED);
    // Only one request was refused, so the continuing errors below come from the state of the
    // connection and not from a lasting lack of memory.
    EXPECT_EQ(f->allocator.failures(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(clp_client_process_subscriptions(f->client), CLP_ERROR_ENUM_CONNECTION_FAILED);
    EXPECT_TRUE(f->packages.empty());

    ASSERT_EQ(clp_client_reconnect(f->client, nullptr, nullptr), CLP_ERROR_ENUM_NO_ERROR);
    ASSERT_TRUE(f->service->wait_until([&] { return f->service->connected(TRANSPORT_CHANNEL_CLP_SUBSCRIPTION) == 1; }));
    // The same 9000 bytes pass after reconnection, so it was the refused allocation and not the
    // size that ended the earlier connection.
    ASSERT_TRUE(f->service->push_raw(corlane_sim::service::frame(custom_package(9, data))));
    ASSERT_TRUE(f->process_until(1));
    EXPECT_EQ(f->packages[0].blob, data);
}

INSTANTIATE_TEST_SUITE_P(modes, serialized_subscription_test, ::testing::Values(wire::serialized), mode_name);

} // namespace
