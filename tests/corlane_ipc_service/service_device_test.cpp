// The service device's own answers: the records of a module that has what a legacy tracker lacks, unsubscriptions
// of what the protocol does not name, messages that cannot go back to the pool, and the host block's records query.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "corlane_ipc_service/device_properties.h"
#include "embedded_fixture.h"

namespace {

struct service_device : embedded_fixture {
    // A get answered into a pool message, as the command step would; the test returns it.
    clp_packet* get(uint32_t property) {
        clp_packet* response = device_take_message(device(), false);
        EXPECT_NE(response, nullptr);
        if (response != nullptr) {
            property_get_handler(device(), property, response);
        }
        return response;
    }
    template <typename Script>
    static void answer(Script script) {
        fake_module_state& state = fake_module();
        const std::lock_guard<std::mutex> guard(state.mutex);
        script(state.answers);
    }
};

TEST_F(service_device, a_hardware_configuration_is_copied_field_by_field_within_the_protocols_bounds) {
    answer([](fake_module_answers& a) {
        a.hardware_result = PLATMOD_ERROR_NO_ERROR;
        a.hardware.camera_count = 3; // one more than either record holds
        platmod_hardware_camera_t& first = a.hardware.cameras[0];
        first.words_1[2] = 3;
        first.values_1[17] = 0x1122334455667788U;
        first.words_2[0] = 4;
        first.value_count = 70;
        for (int at = 0; at < platmod_hardware_camera_values_max; ++at) {
            first.values[at] = static_cast<uint64_t>(at);
        }
        first.values_2[6] = 99;
        a.hardware.cameras[1].value_count = 2;
        a.hardware.cameras[1].values[1] = 11;
        a.hardware.cameras[1].values[2] = 7; // beyond its count
        a.hardware.list_count = 41;
        a.hardware.list[39][0] = 1;
        a.hardware.list[39][2] = 3;
        a.hardware.trailing_value = 2;
    });
    clp_packet* response = get(CLP_PROPERTY_ENUM_HARDWARE_CONFIGURATION);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->status, static_cast<uint32_t>(CLP_ERROR_ENUM_NO_ERROR));
    const clp_hardware_configuration& out = response->record.property.hardware_configuration;
    EXPECT_EQ(out.camera_count, 2);
    const clp_hardware_camera& first = out.cameras[0];
    EXPECT_EQ(first.words_1[2], 3U);
    EXPECT_EQ(first.values_1[17], 0x1122334455667788U);
    EXPECT_EQ(first.words_2[0], 4U);
    EXPECT_EQ(first.value_count, 64);
    EXPECT_EQ(first.values[63], 63U);
    EXPECT_EQ(first.values_2[6], 99U);
    EXPECT_EQ(out.cameras[1].value_count, 2);
    EXPECT_EQ(out.cameras[1].values[1], 11U);
    EXPECT_EQ(out.cameras[1].values[2], 0U);
    EXPECT_EQ(out.list_count, 40);
    EXPECT_EQ(out.list[39][0], 1U);
    EXPECT_EQ(out.list[39][2], 3U);
    EXPECT_EQ(out.trailing_value, 3U);
    device_return_message(device(), response);

    // The module's 0, 1, 2 are the protocol's 1, 2, 3; anything else is unknown, 0. A refusal writes nothing.
    const uint32_t trailing[][2] = {{0, 1}, {1, 2}, {3, 0}, {0xFFFFFFFF, 0}};
    for (const auto& row : trailing) {
        answer([&row](fake_module_answers& a) { a.hardware.trailing_value = row[0]; });
        response = get(CLP_PROPERTY_ENUM_HARDWARE_CONFIGURATION);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->record.property.hardware_configuration.trailing_value, row[1]) << row[0];
        device_return_message(device(), response);
    }
    answer([](fake_module_answers& a) { a.hardware_result = PLATMOD_ERROR_NOT_AVAILABLE; });
    response = get(CLP_PROPERTY_ENUM_HARDWARE_CONFIGURATION);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->status, static_cast<uint32_t>(CLP_ERROR_ENUM_NOT_AVAILABLE));
    EXPECT_EQ(response->record.property.hardware_configuration.camera_count, 0);
    device_return_message(device(), response);
}

TEST_F(service_device, a_face_identification_state_comes_with_its_parameters_whose_answer_decides) {
    const struct {
        uint32_t state_result;
        uint32_t state;
        uint32_t parameters_result;
        uint32_t status;
        uint32_t protocol_state; // and the value 17, when the status is 0
    } cases[] = {
        {PLATMOD_ERROR_NO_ERROR, 0, PLATMOD_ERROR_NO_ERROR, CLP_ERROR_ENUM_NO_ERROR, 1},
        {PLATMOD_ERROR_NO_ERROR, 3, PLATMOD_ERROR_NO_ERROR, CLP_ERROR_ENUM_NO_ERROR, 4},
        {PLATMOD_ERROR_NO_ERROR, 4, PLATMOD_ERROR_NO_ERROR, CLP_ERROR_ENUM_NO_ERROR, 0},
        {PLATMOD_ERROR_NO_ERROR, 1, PLATMOD_ERROR_OPERATION_FAILED, CLP_ERROR_ENUM_OPERATION_FAILED, 0},
        {PLATMOD_ERROR_NOT_AVAILABLE, 1, PLATMOD_ERROR_NO_ERROR, CLP_ERROR_ENUM_NOT_AVAILABLE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", results " << c.state_result << " and "
                                        << c.parameters_result);
        answer([&c](fake_module_answers& a) {
            a.face_id_state_result = c.state_result;
            a.face_id_state = c.state;
            a.face_id_parameters_result = c.parameters_result;
            a.face_id_parameters = 17;
        });
        clp_packet* response = get(CLP_PROPERTY_ENUM_FACE_ID_STATE);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->record.property.face_id_state.state, c.protocol_state);
        EXPECT_EQ(response->record.property.face_id_state.value, c.status == CLP_ERROR_ENUM_NO_ERROR ? 17U : 0U);
        device_return_message(device(), response);
    }
}

TEST_F(service_device, stimulus_points_are_copied_up_to_the_protocols_thirty_two) {
    const struct {
        int32_t claimed;
        int32_t copied;
    } cases[] = {{3, 3}, {33, 32}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claimed);
        answer([&c](fake_module_answers& a) {
            a.stimulus_result = PLATMOD_ERROR_NO_ERROR;
            a.stimulus.count = c.claimed;
            for (int32_t point = 0; point < platmod_stimulus_points_max; ++point) {
                for (uint32_t word = 0; word < 9; ++word) {
                    a.stimulus.points[point][word] = static_cast<uint32_t>(point) * 10 + word;
                }
            }
        });
        clp_packet* response = get(CLP_PROPERTY_ENUM_CALIBRATION_STIMULUS_POINTS);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->status, static_cast<uint32_t>(CLP_ERROR_ENUM_NO_ERROR));
        const clp_stimulus_points& out = response->record.property.calibration_stimulus_points;
        EXPECT_EQ(out.count, c.copied);
        for (int32_t point = 0; point < clp_stimulus_points_max; ++point) {
            const uint32_t expected = point < c.copied ? static_cast<uint32_t>(point) * 10 + 8 : 0;
            EXPECT_EQ(out.points[point][8], expected) << point;
        }
        device_return_message(device(), response);
    }
}

TEST_F(service_device, unsubscribing_what_the_protocol_does_not_name_is_refused_without_a_line) {
    constexpr uint64_t departed = 0x700000001U;
    const struct {
        uint32_t kind;
        uint32_t id;
        uint32_t result;
        bool line; // "no matching platmod function"
    } cases[] = {
        {SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_INVALID, CLP_ERROR_ENUM_NOT_SUPPORTED, false},
        {SUBSCRIPTION_KIND_STREAM, 26, CLP_ERROR_ENUM_NOT_SUPPORTED, false},
        {SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_CUSTOM, CLP_ERROR_ENUM_INTERNAL, false},
        {SUBSCRIPTION_KIND_PROPERTY, CLP_PROPERTY_ENUM_INVALID, CLP_ERROR_ENUM_NOT_SUPPORTED, false},
        {SUBSCRIPTION_KIND_PROPERTY, 19, CLP_ERROR_ENUM_NOT_SUPPORTED, false},
        {SUBSCRIPTION_KIND_COMPOUND_STREAM, 5, CLP_ERROR_ENUM_NOT_SUPPORTED, false},
        {7, 1, CLP_ERROR_ENUM_NOT_SUPPORTED, false},
        // Named by the protocol, but without an operation of the module to end it: said so.
        {SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_WEARABLE_PUPIL_DIAMETER, CLP_ERROR_ENUM_NOT_SUPPORTED, true},
        {SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_WEARABLE_INCREASE_EYE_RELIEF, CLP_ERROR_ENUM_NOT_SUPPORTED, true},
        {SUBSCRIPTION_KIND_PROPERTY, CLP_PROPERTY_ENUM_REMOTE_WAKE_ACTIVE, CLP_ERROR_ENUM_NOT_SUPPORTED, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", id " << c.id);
        {
            // The entry a departed client may leave however it came there.
            const sif_lock_guard guard(device()->subscription_lock);
            device()->subscriptions[device()->subscription_count++] = {departed, c.kind, c.id};
        }
        const std::size_t before = recorder.count_containing("no matching platmod function");
        EXPECT_EQ(clis_device_unsubscribe(device(), departed, c.kind, c.id), c.result);
        EXPECT_EQ(recorder.count_containing("no matching platmod function"), before + (c.line ? 1 : 0));
        EXPECT_EQ(device()->subscription_count, 0);
    }
}

TEST_F(service_device, a_message_that_cannot_go_back_to_the_pool_is_reported_by_the_ring_it_left) {
    clp_packet stranger{}; // no message of this device
    const struct {
        ring_buffer_t clis_device_t::*ring;
        const char* text;
    } rings[] = {
        {&clis_device_t::subscription_ring, "Failed to return message (subscription) to message pool"},
        {&clis_device_t::command_request_ring, "Failed to return message (command_request) to message pool"},
        {&clis_device_t::command_response_ring, "Failed to return message (command_response) to message pool"},
        {&clis_device_t::timesync_request_ring, "Failed to return message (timesync_request) to message pool"},
        {&clis_device_t::timesync_response_ring, "Failed to return message (timesync_response) to message pool"},
    };
    for (const auto& r : rings) {
        ring_buffer_t& ring = device()->*r.ring;
        const ring_buffer_entry_t entry{clis_no_client, &stranger};
        ASSERT_TRUE(ring_buffer_push(&ring, &entry));
        ring_buffer_clear(&ring);
        EXPECT_EQ(recorder.count_containing(r.text), 1U) << r.text;
        EXPECT_EQ(recorder.level_of(r.text), static_cast<int>(LOG_LEVEL_ERROR)) << r.text;
    }
    release_embedded_message(&stranger, device());
    EXPECT_EQ(recorder.count_containing("Failed to return message to message pool"), 1U);
    EXPECT_EQ(device_free_messages(device()), device_message_count);
}

// What the module's records query receives.
struct records_seen {
    int calls = 0;
    std::vector<clis_host_record> records;
    bool null_list = false;
    static void on(const clis_host_record_list* list, void* user) {
        auto* self = static_cast<records_seen*>(user);
        ++self->calls;
        self->records.assign(list->records, list->records + list->count);
        self->null_list = list->records == nullptr;
    }
    void query(const platmod_host_callbacks_t& host) {
        host.records_query(host.user, reinterpret_cast<platmod_any_fn>(&records_seen::on), this);
    }
};

TEST_F(service_device, the_embedded_service_answers_every_records_query_with_the_empty_list) {
    const platmod_host_callbacks_t host = fake_module().host;
    ASSERT_NE(host.records_query, nullptr);
    EXPECT_EQ(host.user, service);
    records_seen seen;
    seen.query(host);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(seen.records.empty());
    EXPECT_TRUE(seen.null_list);
    host.records_query(nullptr, reinterpret_cast<platmod_any_fn>(&records_seen::on), &seen);
    host.records_query(host.user, nullptr, &seen);
    EXPECT_EQ(seen.calls, 1) << "nothing to answer to, nobody to answer";
}

TEST_F(service_device, stop_ends_the_client_steps_that_start_runs_on_its_thread) {
    uint32_t started = 99;
    std::thread running([&] { started = clis_start(service); });
    EXPECT_EQ(clis_stop(service), 0U);
    running.join();
    EXPECT_EQ(started, 0U);
}

// An embedder whose log sink's user is this object, with a record source as its second word.
struct embedder {
    clis_host_embedder head{nullptr, &embedder::answer};
    const clis_host_record* records = nullptr;
    uint32_t count = 0;
    static void answer(void* self, void (*forward)(const clis_host_record_list*, void*), void* request) {
        const auto* me = static_cast<const embedder*>(self);
        const clis_host_record_list list{me->count, me->records};
        forward(&list, request);
    }
    static void log(void* /*user*/, uint32_t /*level*/, const char* /*text*/) {}
};

TEST(StandaloneService, ARecordsQueryIsForwardedToTheEmbeddersSourceAsACopyWithEndedNames) {
    fake_module_reset();
    embedder source;
    clis_host_record named{};
    std::memset(named.name, 'n', sizeof named.name); // no end of its own
    named.value1 = 1;
    named.value2 = 0xFFFFFFFFFFFFFFFFU;
    clis_host_record other{};
    std::strcpy(other.name, "display");
    other.value1 = 7;
    const clis_host_record records[] = {named, other};
    source.records = records;
    source.count = 2;
    const clis_log_sink log{&embedder::log, 0, &source};
    clis_t* standalone = nullptr;
    ASSERT_EQ(clis_create(&standalone, fake_module_instance(), &log, nullptr), 0U);
    const platmod_host_callbacks_t host = fake_module().host;

    records_seen seen;
    seen.query(host);
    ASSERT_EQ(seen.calls, 1);
    ASSERT_EQ(seen.records.size(), 2U);
    EXPECT_EQ(std::string(seen.records[0].name), std::string(255, 'n'));
    EXPECT_EQ(seen.records[0].value1, 1U);
    EXPECT_EQ(seen.records[0].value2, 0xFFFFFFFFFFFFFFFFU);
    EXPECT_STREQ(seen.records[1].name, "display");
    EXPECT_EQ(seen.records[1].value1, 7U);

    // Without a source the answer is the empty list.
    source.head.records = nullptr;
    seen.query(host);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_TRUE(seen.records.empty());
    EXPECT_EQ(clis_destroy(standalone), 0U);
}

} // namespace
