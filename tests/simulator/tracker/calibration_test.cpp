/*
 * Drives the simulated tracker through its calibration requests, once for each transport, and
 * checks the answers as well as the state behind them. Requests go out through call, which leaves
 * the answer in last, and announced then reads the notification that follows. Points, the active
 * flag and the calibration id are read straight from the simulator's state, so a wrong answer and
 * a wrong effect show up separately. Results such as the first id being 1 rely on each test having
 * a tracker of its own.
 */
#include <gtest/gtest.h>

#include "raw_client.h"

namespace {

class Calibration : public testing::TestWithParam<sim_tracker_transport> {
protected:
    // GoogleTest constructs the fixture anew for each test and parameter, so no points or ids
    // carry over from one test to the next.
    sim_fixture fixture{GetParam()};
    raw_client client;

    void SetUp() override {
        ASSERT_TRUE(fixture.start());
        ASSERT_EQ(client.connect(fixture.url()), TRANSPORT_ERROR_NO_ERROR);
        uint32_t version = 0;
        ASSERT_EQ(client.hello(&version), ZTP_PARSE_OK);
    }

    ztp_parse_result call(const ztp_request& request, std::initializer_list<ztp_arg> args = {}) {
        return client.call(request, args, &last);
    }
    ztp_parse_result add(double x, double y) {
        return call(ztp_request_calibration_add_point, {ztp_arg_fixed_double(x), ztp_arg_fixed_double(y)});
    }
    // The notification that the last answer brought along.
    ztp_opcode announced() {
        // Waits at most a second. A time-out or a message of another kind gives NONE, which fails
        // the caller's comparison, and announced_value then keeps its earlier value.
        ztp_message m{};
        if (client.next(&m, 1000) != ZTP_PARSE_OK || m.kind != ZTP_KIND_NOTIFICATION) return ZTP_OPCODE_NONE;
        // A notification without exactly one parameter counts as 0, which cannot be mistaken for
        // the ids 1 and 2 expected below.
        announced_value = m.param_count == 1 ? m.params[0].value.u32 : 0;
        return static_cast<ztp_opcode>(m.opcode);
    }
    bytes retrieve() {
        // A refusal becomes an empty result, which is why the test checks for emptiness before
        // using the blob.
        if (call(ztp_request_calibration_retrieve) != ZTP_PARSE_OK) return {};
        // Copied out, because the next call overwrites last.
        return bytes(last.params[0].value.blob.data, last.params[0].value.blob.data + last.params[0].value.blob.size);
    }
    std::size_t points() { return sim_tracker_get_state(fixture.sim).calibration_points.size(); }

    ztp_message last{};
    uint32_t announced_value = 0;
};

TEST_P(Calibration, RunsFromStartToAppliedDataAndBack) {
    ASSERT_EQ(call(ztp_request_calibration_start), ZTP_PARSE_OK);
    EXPECT_EQ(announced(), ZTP_OPCODE_NOTIFY_CALIBRATION_STARTED);
    EXPECT_TRUE(sim_tracker_get_state(fixture.sim).calibration_active);
    for (const auto& [x, y] : {std::pair{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.5}, {0.1, 0.9}, {0.9, 0.9}}) {
        ASSERT_EQ(add(x, y), ZTP_PARSE_OK);
    }
    EXPECT_EQ(points(), 5u);
    // Points are removed by their position: this takes the centre one and leaves the four corners.
    ASSERT_EQ(call(ztp_request_calibration_remove_point,
                   {ztp_arg_fixed_double(0.5), ztp_arg_fixed_double(0.5), ztp_arg_u32(ztp_eye_both)}),
              ZTP_PARSE_OK);
    EXPECT_EQ(points(), 4u);

    ASSERT_EQ(call(ztp_request_calibration_compute_and_apply), ZTP_PARSE_OK);
    EXPECT_EQ(announced(), ZTP_OPCODE_NOTIFY_CALIBRATION_ID);
    EXPECT_EQ(announced_value, 1u);
    const bytes applied = retrieve();
    ASSERT_FALSE(applied.empty());
    ASSERT_EQ(call(ztp_request_calibration_stop), ZTP_PARSE_OK);
    EXPECT_EQ(announced(), ZTP_OPCODE_NOTIFY_CALIBRATION_STOPPED);

    // Cleared, the tracker has nothing to give; the blob it gave brings the same calibration back.
    ASSERT_EQ(call(ztp_request_calibration_clear), ZTP_PARSE_OK);
    EXPECT_EQ(call(ztp_request_calibration_retrieve), ZTP_PARSE_STATUS_0502);
    ASSERT_EQ(call(ztp_request_calibration_apply, {ztp_arg_blob(applied.data(), applied.size())}), ZTP_PARSE_OK);
    EXPECT_EQ(announced(), ZTP_OPCODE_NOTIFY_CALIBRATION_ID);
    // Applying counts as a new calibration even though the data is the same, so the id moves from
    // 1 to 2.
    EXPECT_EQ(announced_value, 2u);
    EXPECT_EQ(retrieve(), applied);
}

TEST_P(Calibration, RefusesStepsItsStateDoesNotAllow) {
    // Used twice below: as eight bytes that are no calibration, and with size 0 as an empty blob.
    const uint8_t garbage[] = {'n', 'o', 'p', 'e', 0, 0, 0, 0};
    struct step {
        // Whether a calibration is to be under way when the request arrives.
        bool started;
        const ztp_request* request;
        std::vector<ztp_arg> args;
        ztp_parse_result result;
    };
    // The expected statuses separate two kinds of refusal: 0508 when the request does not suit the
    // current state, 0509 when the state allows it but a value is bad, such as an x of 1.5.
    // Applying a blob needs no started calibration, so garbage gets as far as the check of its
    // content and yields 0509. Setting the face type is the reverse case, refused because a
    // calibration is running.
    const step steps[] = {
        {false,
         &ztp_request_calibration_add_point,
         {ztp_arg_fixed_double(0.5), ztp_arg_fixed_double(0.5)},
         ZTP_PARSE_STATUS_0508},
        {false,
         &ztp_request_calibration_remove_point,
         {ztp_arg_fixed_double(0.5), ztp_arg_fixed_double(0.5), ztp_arg_u32(3)},
         ZTP_PARSE_STATUS_0508},
        {false, &ztp_request_calibration_compute_and_apply, {}, ZTP_PARSE_STATUS_0508},
        {false, &ztp_request_calibration_stop, {}, ZTP_PARSE_STATUS_0508},
        {false, &ztp_request_calibration_apply, {ztp_arg_blob(garbage, sizeof garbage)}, ZTP_PARSE_STATUS_0509},
        {false, &ztp_request_calibration_apply, {ztp_arg_blob(garbage, 0)}, ZTP_PARSE_STATUS_0509},
        {true, &ztp_request_calibration_start, {}, ZTP_PARSE_STATUS_0508},
        {true,
         &ztp_request_calibration_add_point,
         {ztp_arg_fixed_double(1.5), ztp_arg_fixed_double(0.5)},
         ZTP_PARSE_STATUS_0509},
        {true, &ztp_request_calibration_compute_and_apply, {}, ZTP_PARSE_STATUS_0502}, // no points yet
        {true, &ztp_request_set_face_type, {ztp_arg_string("Mannequin")}, ZTP_PARSE_STATUS_0508},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.request->opcode);
        // Setting the flag directly makes each step independent of the one before and avoids start
        // and stop notifications that nobody would read.
        sim_tracker_update_state(fixture.sim, [&](sim_tracker_state& state) { state.calibration_active = s.started; });
        ztp_message m{};
        bytes buffer(1024);
        // call takes an initializer_list, which a stored vector cannot become, so the request is
        // built and sent by hand. It carries the number 900, and await looks for the answer to
        // that number.
        const uint64_t size = ztp_build(*s.request, 900, s.args, buffer);
        ASSERT_NE(size, 0u);
        // Cuts the 1024 bytes down to the message, so that no trailing zeros are sent.
        buffer.resize(size);
        ASSERT_TRUE(client.send_bytes(buffer));
        EXPECT_EQ(client.await(900, &m), s.result);
    }
    // A refusal must leave no trace: neither a point nor calibration data from any of the steps.
    EXPECT_EQ(points(), 0u);
    EXPECT_TRUE(sim_tracker_get_state(fixture.sim).calibration_data.empty());
}

TEST_P(Calibration, CollectsPerEyeAndInSpace) {
    ASSERT_EQ(call(ztp_request_calibration_start), ZTP_PARSE_OK);
    struct per_eye {
        uint32_t asked;
        uint32_t reported;
    };
    // 1 and 2 are answered as asked, while 7 comes back as 3, both eyes. All three points share
    // one position, which the removal below depends on.
    for (const per_eye& e : {per_eye{1, 1}, {2, 2}, {7, 3}}) {
        ASSERT_EQ(call(ztp_request_calibration_add_point_per_eye,
                       {ztp_arg_fixed_double(0.3), ztp_arg_fixed_double(0.3), ztp_arg_u32(e.asked)}),
                  ZTP_PARSE_OK);
        EXPECT_EQ(last.params[0].value.u32, e.reported);
    }
    // Removing the left eye's point takes the both-eyes point at the same place with it.
    ASSERT_EQ(call(ztp_request_calibration_remove_point,
                   {ztp_arg_fixed_double(0.3), ztp_arg_fixed_double(0.3), ztp_arg_u32(1)}),
              ZTP_PARSE_OK);
    // Of the points for 1, 2 and 3 only the one for 2 is left. The assertion also guards the index
    // on the next line.
    ASSERT_EQ(points(), 1u);
    EXPECT_EQ(sim_tracker_get_state(fixture.sim).calibration_points[0].eye, 2u);

    ASSERT_EQ(call(ztp_request_calibration_add_point_3d,
                   {ztp_arg_fixed_double(10), ztp_arg_fixed_double(-20), ztp_arg_fixed_double(600)}),
              ZTP_PARSE_OK);
    EXPECT_EQ(points(), 2u);
    // Points in space share the list with the flat ones and go to its end, hence index 1.
    EXPECT_TRUE(sim_tracker_get_state(fixture.sim).calibration_points[1].three_d);
    ASSERT_EQ(call(ztp_request_calibration_remove_point_3d,
                   {ztp_arg_fixed_double(10), ztp_arg_fixed_double(-20), ztp_arg_fixed_double(600)}),
              ZTP_PARSE_OK);
    EXPECT_EQ(points(), 1u);

    ASSERT_EQ(call(ztp_request_calibration_compute_and_apply_per_eye), ZTP_PARSE_OK);
    EXPECT_EQ(last.params[0].value.u32, 3u);
    // Read from the state, since the test does not fetch the notification.
    EXPECT_EQ(sim_tracker_get_state(fixture.sim).calibration_id, 1u);
}

INSTANTIATE_TEST_SUITE_P(Transports, Calibration, SIM_TRANSPORTS);

} // namespace
