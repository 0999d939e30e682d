#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "legacy_ztp/wire/response_schema.h"
#include "raw_client.h"
#include "simulator/tracker/sim_internal.h"

namespace {

class Streams : public testing::TestWithParam<sim_tracker_transport> {
protected:
    sim_fixture fixture{GetParam()};
    raw_client client;

    void SetUp() override {
        fixture.options.state.stream_rate_hz = {}; // nothing unasked unless a test wants it
        ASSERT_TRUE(fixture.start());
        connect(client);
    }

    void connect(raw_client& c) {
        ASSERT_EQ(c.connect(fixture.url()), TRANSPORT_ERROR_NO_ERROR);
        uint32_t version = 0;
        ASSERT_EQ(c.hello(&version), ZTP_PARSE_OK);
    }

    static ztp_parse_result subscribe(raw_client& c, tracker_stream_type stream) {
        ztp_message m{};
        return c.call(ztp_request_subscribe, {ztp_arg_stream(stream)}, &m);
    }

    // The column ids of the next stream message, or none within the time.
    static bool next_sample(raw_client& c, tracker_stream_type* stream, std::vector<uint32_t>* columns,
                            uint32_t timeout_ms = 2000) {
        ztp_message m{};
        for (;;) {
            const ztp_parse_result result = c.next(&m, timeout_ms);
            if (result == ZTP_PARSE_INCOMPLETE) return false;
            EXPECT_EQ(result, ZTP_PARSE_OK);
            if (m.kind != ZTP_KIND_STREAM) continue;
            *stream = m.data_id;
            columns->clear();
            const ztp_column_tree& tree = m.params[0].value.columns;
            for (int32_t i = 0; i < tree.count; ++i) {
                EXPECT_NE(tree.columns[i].value.value_type, ZTP_VALUE_NONE) << "column " << tree.columns[i].column_id;
                columns->push_back(tree.columns[i].column_id);
            }
            return true;
        }
    }
};

std::vector<uint32_t> ids_of(const std::vector<sim_column_description>& columns) {
    std::vector<uint32_t> ids;
    for (const sim_column_description& c : columns) ids.push_back(c.id);
    return ids;
}

TEST_P(Streams, SendsEveryStreamToItsSubscriberWithTheColumnsItLists) {
    const sim_tracker_state state = fixture.options.state;
    for (tracker_stream_type stream : state.stream_types) {
        SCOPED_TRACE(stream);
        ASSERT_EQ(subscribe(client, stream), ZTP_PARSE_OK);
        EXPECT_TRUE(sim_tracker_subscribed(fixture.sim, stream));
        sim_tracker_emit(fixture.sim, stream, 2);
        for (int sample = 0; sample < 2; ++sample) {
            tracker_stream_type got = TRACKER_STREAM_NONE;
            std::vector<uint32_t> columns;
            ASSERT_TRUE(next_sample(client, &got, &columns));
            EXPECT_EQ(got, stream);
            EXPECT_EQ(columns, ids_of(sim_stream_columns(state, stream)));
        }
        // The column enumeration names the same columns.
        ztp_message m{};
        ASSERT_EQ(client.call(ztp_request_enumerate_stream_type_columns, {ztp_arg_stream(stream)}, &m), ZTP_PARSE_OK);
        std::vector<uint32_t> listed;
        for (uint32_t i = 0; i < m.params[0].value.stream_columns.count; ++i) {
            listed.push_back(m.params[0].value.stream_columns.items[i].column_id);
        }
        EXPECT_EQ(listed, ids_of(sim_stream_columns(state, stream)));

        ASSERT_EQ(client.call(ztp_request_unsubscribe, {ztp_arg_stream(stream)}, &m), ZTP_PARSE_OK);
        // A burst asked for before a request has left before its answer.
        sim_tracker_emit(fixture.sim, stream, 1);
        const uint32_t seen = client.streams_seen;
        ASSERT_EQ(client.call(ztp_request_get_device_name, {}, &m), ZTP_PARSE_OK);
        EXPECT_EQ(client.streams_seen, seen);
        EXPECT_EQ(sim_tracker_frames_sent(fixture.sim, stream), 2u);
    }
}

TEST_P(Streams, ListsTheStreamsItOffers) {
    sim_tracker_update_state(fixture.sim, [](sim_tracker_state& s) {
        s.stream_types = {TRACKER_STREAM_PRESENCE, TRACKER_STREAM_OPCODE_1283, TRACKER_STREAM_GAZE};
    });
    ztp_message m{};
    ASSERT_EQ(client.call(ztp_request_enumerate_stream_types, {}, &m), ZTP_PARSE_OK);
    const ztp_list<ztp_stream_type_record>& list = m.params[0].value.stream_types;
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list.items[0].stream_type, TRACKER_STREAM_PRESENCE);
    EXPECT_EQ(list.items[1].stream_type, TRACKER_STREAM_OPCODE_1283);
    EXPECT_EQ(list.items[2].stream_type, TRACKER_STREAM_GAZE);
}

TEST_P(Streams, LeavesOutTheColumnsATrackerLacks) {
    sim_tracker_update_state(fixture.sim, [](sim_tracker_state& s) {
        s.eyeball_centre_columns = false;
        s.combined_gaze_columns = false;
    });
    const auto columns_of = [&](tracker_stream_type stream) {
        EXPECT_EQ(subscribe(client, stream), ZTP_PARSE_OK);
        sim_tracker_emit(fixture.sim, stream, 1);
        tracker_stream_type got = TRACKER_STREAM_NONE;
        std::vector<uint32_t> columns;
        EXPECT_TRUE(next_sample(client, &got, &columns));
        return columns;
    };
    const std::vector<uint32_t> gaze = columns_of(TRACKER_STREAM_GAZE);
    EXPECT_EQ(std::count_if(gaze.begin(), gaze.end(), [](uint32_t id) { return id == 23 || id == 24; }), 0);
    EXPECT_EQ(gaze.size(), 20u);
    const std::vector<uint32_t> wearable = columns_of(TRACKER_STREAM_WEARABLE);
    EXPECT_EQ(wearable.back(), 17u);
}

TEST_P(Streams, MovesTheGazeSmoothlyOverTheDisplay) {
    ASSERT_EQ(subscribe(client, TRACKER_STREAM_GAZE), ZTP_PARSE_OK);
    sim_tracker_update_state(fixture.sim, [](sim_tracker_state& s) { s.stream_rate_hz[TRACKER_STREAM_GAZE] = 100; });
    int64_t last_time = 0;
    float last_point[2] = {-1, -1};
    float travelled = 0;
    for (int sample = 0; sample < 40; ++sample) {
        ztp_message m{};
        ASSERT_EQ(client.next(&m, 2000), ZTP_PARSE_OK);
        ASSERT_EQ(m.data_id, TRACKER_STREAM_GAZE);
        const int64_t now = sim_tracker_clock_us(fixture.sim);
        const ztp_column_tree& tree = m.params[0].value.columns;
        int64_t time = 0;
        float point[2] = {};
        for (int32_t i = 0; i < tree.count; ++i) {
            const ztp_column& c = tree.columns[i];
            switch (c.column_id) {
            case 1: time = c.value.value.s64; break;
            case 5: point[0] = c.value.value.point2[0], point[1] = c.value.value.point2[1]; break;
            case 7:
            case 13: EXPECT_EQ(c.value.value.u32, 0u); break;             // both eyes found
            case 2: EXPECT_NEAR(c.value.value.point3[2], 620, 30); break; // an eye at arm's length
            case 6: EXPECT_NEAR(c.value.value.f32, 3.1, 0.3); break;      // a pupil in millimetres
            default: break;
            }
        }
        // Stamped on the tracker's clock, in order, and on the display.
        EXPECT_GT(time, last_time);
        EXPECT_LE(time, now);
        EXPECT_GT(time, now - 5000000);
        for (float coordinate : point) {
            EXPECT_GE(coordinate, 0.0F);
            EXPECT_LE(coordinate, 1.0F);
        }
        if (last_point[0] >= 0) {
            // Smooth: never faster than about two thirds of the display a second, however far apart two samples.
            const float step = std::hypot(point[0] - last_point[0], point[1] - last_point[1]);
            const auto seconds = static_cast<float>(time - last_time) / 1e6F;
            EXPECT_LE(step, 0.7F * seconds + 0.001F);
            travelled += step;
        }
        last_time = time;
        last_point[0] = point[0], last_point[1] = point[1];
    }
    EXPECT_GT(travelled, 0.01F);
}

TEST_P(Streams, SendsExactlyTheBurstItIsAskedFor) {
    ASSERT_EQ(subscribe(client, TRACKER_STREAM_GAZE), ZTP_PARSE_OK);
    constexpr uint32_t burst = 1000;
    sim_tracker_emit(fixture.sim, TRACKER_STREAM_GAZE, burst);
    uint32_t received = 0;
    ztp_message m{};
    while (received < burst && client.next(&m, 5000) == ZTP_PARSE_OK) {
        received += m.data_id == TRACKER_STREAM_GAZE ? 1 : 0;
    }
    EXPECT_EQ(received, burst);
    // Nothing more comes before the answer to a request sent after the burst.
    ASSERT_EQ(client.call(ztp_request_get_device_name, {}, &m), ZTP_PARSE_OK);
    EXPECT_EQ(client.streams_seen, 0u);
    EXPECT_EQ(sim_tracker_frames_sent(fixture.sim, TRACKER_STREAM_GAZE), burst);
}

// Stamped at the write, each connection's copy carries its own moment, and no two samples share one even when
// they leave within the same microsecond.
TEST_P(Streams, StampsEachCopyWhenItIsWrittenWhenAskedTo) {
    sim_fixture stamping{GetParam()};
    stamping.options.state.stream_rate_hz = {};
    stamping.options.stamp_at_send = true;
    ASSERT_TRUE(stamping.start());
    raw_client clients[2];
    for (raw_client& c : clients) {
        ASSERT_EQ(c.connect(stamping.url()), TRANSPORT_ERROR_NO_ERROR);
        uint32_t version = 0;
        ASSERT_EQ(c.hello(&version), ZTP_PARSE_OK);
        ASSERT_EQ(subscribe(c, TRACKER_STREAM_GAZE), ZTP_PARSE_OK);
    }
    constexpr uint32_t burst = 50;
    const int64_t before = sim_tracker_clock_us(stamping.sim);
    // Worked out first, each sample would carry a moment before this one.
    sim_tracker_emit(stamping.sim, TRACKER_STREAM_GAZE, burst);
    std::vector<int64_t> stamps;
    for (raw_client& c : clients) {
        int64_t last = 0;
        for (uint32_t i = 0; i < burst; ++i) {
            ztp_message m{};
            ASSERT_EQ(c.next(&m, 2000), ZTP_PARSE_OK);
            ASSERT_EQ(m.data_id, TRACKER_STREAM_GAZE);
            const ztp_column& time = m.params[0].value.columns.columns[0];
            ASSERT_EQ(time.column_id, 1u);
            EXPECT_GT(time.value.value.s64, last);
            last = time.value.value.s64;
            stamps.push_back(last);
        }
    }
    const int64_t after = sim_tracker_clock_us(stamping.sim);
    std::sort(stamps.begin(), stamps.end());
    EXPECT_EQ(std::adjacent_find(stamps.begin(), stamps.end()), stamps.end());
    EXPECT_GE(stamps.front(), before);
    EXPECT_LE(stamps.back(), after + 2 * burst); // each later than the one before by 1 us at least
}

TEST_P(Streams, SendsOnlyToTheConnectionThatSubscribed) {
    raw_client other;
    connect(other);
    ASSERT_EQ(subscribe(other, TRACKER_STREAM_PRESENCE), ZTP_PARSE_OK);
    sim_tracker_emit(fixture.sim, TRACKER_STREAM_PRESENCE, 1);
    tracker_stream_type got = TRACKER_STREAM_NONE;
    std::vector<uint32_t> columns;
    EXPECT_TRUE(next_sample(other, &got, &columns));
    ztp_message m{};
    ASSERT_EQ(client.call(ztp_request_get_device_name, {}, &m), ZTP_PARSE_OK);
    EXPECT_EQ(client.streams_seen, 0u);
}

TEST_P(Streams, StreamsUnaskedAtItsRate) {
    ASSERT_EQ(subscribe(client, TRACKER_STREAM_PRESENCE), ZTP_PARSE_OK);
    sim_tracker_update_state(fixture.sim, [](sim_tracker_state& s) { s.stream_rate_hz[TRACKER_STREAM_PRESENCE] = 50; });
    tracker_stream_type got = TRACKER_STREAM_NONE;
    std::vector<uint32_t> columns;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(next_sample(client, &got, &columns));
        EXPECT_EQ(got, TRACKER_STREAM_PRESENCE);
    }
}

class Notifications : public Streams {};

TEST_P(Notifications, AnnouncesEveryNotificationFromTheState) {
    sim_tracker_update_state(fixture.sim, [](sim_tracker_state& s) {
        s.fault = "lens fogged";
        s.warning = "low light";
        s.calibration_id = 4;
        s.paused = true;
        s.enabled_eye = 2;
    });
    const ztp_opcode opcodes[] = {
        ZTP_OPCODE_NOTIFY_CALIBRATION_STARTED,
        ZTP_OPCODE_NOTIFY_CALIBRATION_STOPPED,
        ZTP_OPCODE_NOTIFY_1240,
        ZTP_OPCODE_NOTIFY_1250,
        ZTP_OPCODE_NOTIFY_1260,
        ZTP_OPCODE_NOTIFY_1270,
        ZTP_OPCODE_NOTIFY_EXCLUSIVE_MODE_ON,
        ZTP_OPCODE_NOTIFY_EXCLUSIVE_MODE_OFF,
        ZTP_OPCODE_NOTIFY_1410,
        ZTP_OPCODE_NOTIFY_DISPLAY_AREA,
        ZTP_OPCODE_NOTIFY_OUTPUT_FREQUENCY,
        ZTP_OPCODE_NOTIFY_POWER_SAVE_ON,
        ZTP_OPCODE_NOTIFY_POWER_SAVE_OFF,
        ZTP_OPCODE_NOTIFY_DEVICE_PAUSED,
        ZTP_OPCODE_NOTIFY_FREQUENCIES,
        ZTP_OPCODE_NOTIFY_CALIBRATION_ID,
        ZTP_OPCODE_NOTIFY_ENABLED_EYE,
        ZTP_OPCODE_NOTIFY_FAULT,
        ZTP_OPCODE_NOTIFY_WARNING,
        ZTP_OPCODE_NOTIFY_FACE_TYPE,
    };
    for (ztp_opcode opcode : opcodes) {
        SCOPED_TRACE(opcode);
        ASSERT_TRUE(sim_tracker_notify(fixture.sim, opcode));
        ztp_message m{};
        ASSERT_EQ(client.next(&m, 2000), ZTP_PARSE_OK);
        EXPECT_EQ(m.kind, ZTP_KIND_NOTIFICATION);
        bool has_schema = false;
        EXPECT_EQ(m.notification_id, ztp_notification_of(opcode, &has_schema));
        EXPECT_EQ(m.param_count, has_schema ? ztp_response_schema(opcode).count : 0);
        switch (opcode) {
        case ZTP_OPCODE_NOTIFY_FAULT: EXPECT_STREQ(m.params[0].value.string, "lens fogged"); break;
        case ZTP_OPCODE_NOTIFY_WARNING: EXPECT_STREQ(m.params[0].value.string, "low light"); break;
        case ZTP_OPCODE_NOTIFY_CALIBRATION_ID: EXPECT_EQ(m.params[0].value.u32, 4u); break;
        case ZTP_OPCODE_NOTIFY_DEVICE_PAUSED: EXPECT_EQ(m.params[0].value.u32, 1u); break;
        case ZTP_OPCODE_NOTIFY_ENABLED_EYE: EXPECT_EQ(m.params[0].value.u32, 2u); break;
        default: break;
        }
    }
    EXPECT_FALSE(sim_tracker_notify(fixture.sim, ZTP_OPCODE_GET_DEVICE_INFO));
}

TEST_P(Notifications, ReachEveryConnection) {
    raw_client other;
    connect(other);
    ASSERT_TRUE(sim_tracker_notify(fixture.sim, ZTP_OPCODE_NOTIFY_1410));
    for (raw_client* c : {&client, &other}) {
        ztp_message m{};
        ASSERT_EQ(c->next(&m, 2000), ZTP_PARSE_OK);
        EXPECT_EQ(m.notification_id, ZTP_NOTIFICATION_OPCODE_1410);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, Streams, SIM_TRANSPORTS);
INSTANTIATE_TEST_SUITE_P(Transports, Notifications, SIM_TRANSPORTS);

} // namespace
