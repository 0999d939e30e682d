// Command request and response records.

#include "corlane_protocol/clp_layouts.h"

namespace {

void fields(auto& v, record_of<clp_connect_request> auto& r) {
    v.word(4, r.subscription_client_id);
    v.reserved(8, 8);  // an array reference, always {0, 0}
    v.reserved(16, 8); // a blob reference, always {0, 0}
    v.words(24, r.client_version);
    // The name goes first in the variable part, then the directory.
    v.blob(48, r.executable_name);
    v.blob(40, r.executable_directory);
    v.word(56, r.process_id);
    if (v.since(1, 64)) v.word(60, r.field_of_use);
}

void fields(auto& v, record_of<clp_custom_command> auto& r) {
    v.word(4, r.id);
    v.blob(8, r.data);
}

// Ids that this library has no name for are dropped from the service's lists, without counting against them.
template <uint32_t Limit>
constexpr auto known_id = [](uint32_t id) { return id < Limit; };

template <uint32_t Limit, typename V, typename Count, typename List>
void id_list(V& v, uint32_t offset, Count& count, List& ids) {
    v.array(
        offset, count, ids, 4, [](auto& e, auto& id) { e.word(0, id); }, known_id<Limit>);
}

void fields(auto& v, record_of<clp_connect_response> auto& r) {
    v.text(4, r.build_version);
    v.boolean(8, r.firmware_upgrade_in_progress);
    id_list<CLP_PROPERTYCOUNT>(v, 12, r.gettable_property_count, r.gettable_properties);
    id_list<CLP_PROPERTYCOUNT>(v, 20, r.settable_property_count, r.settable_properties);
    id_list<CLP_PROPERTYCOUNT>(v, 28, r.notification_property_count, r.notification_properties);
    id_list<CLP_PROPERTYCOUNT>(v, 36, r.enumerable_property_count, r.enumerable_properties);
    id_list<CLP_STREAMCOUNT>(v, 44, r.stream_count, r.streams);
    id_list<clp_command_last + 1>(v, 52, r.command_count, r.commands);
    v.array(
        60, r.compound_stream_count, r.compound_streams, 12,
        [](auto& e, auto& compound) {
            e.word(0, compound.id);
            id_list<CLP_STREAMCOUNT>(e, 4, compound.stream_count, compound.streams);
        },
        [](const clp_compound_stream_entry& compound) { return compound.id < CLP_COMPOUNDSTREAMCOUNT; });
    v.text(68, r.device_info_text_1);
    v.text(72, r.device_info_text_2);
    v.text(76, r.device_info_text_3);
    v.text(80, r.device_info_text_4);
    v.text(84, r.device_info_text_9);
    v.text(88, r.internal_info_text_1);
    v.text(92, r.internal_info_text_2);
    v.words(96, r.geometry_mounting);
    v.reserved(132, 8); // an array reference, always {0, 0}
    v.reserved(140, 4);
    v.reserved(144, 8); // an array reference, always {0, 0}
    if (v.since(1, 168)) {
        v.text(152, r.device_info_text_5);
        v.text(156, r.device_info_text_6);
        v.text(160, r.device_info_text_7);
        v.text(164, r.device_info_text_8);
    }
}

// A name and its bytes, 12 bytes: the name goes first in the variable part.
void fields(auto& v, record_of<clp_diagnostic_image> auto& r) {
    v.text(0, r.name);
    v.blob(4, r.image);
}

void fields(auto& v, record_of<clp_log_file> auto& r) {
    v.text(0, r.name);
    v.blob(4, r.contents);
}

template <typename M, typename R>
bool command_request_record(M& m, uint32_t command, R& r) {
    const auto one = [&m](auto& record) { return m.record([&record](auto& v) { fields(v, record); }); };
    const auto word = [&m](auto& field) { return m.record([&field](auto& v) { v.word(4, field); }); };
    const auto words = [&m](auto& field) { return m.record([&field](auto& v) { v.words(4, field); }); };
    switch (command) {
    case CLP_COMMAND_ENUM_CONNECT: return one(r.connect);
    case CLP_COMMAND_ENUM_CUSTOM_COMMAND: return one(r.custom_command);
    case CLP_COMMAND_ENUM_STREAM_START:
    case CLP_COMMAND_ENUM_STREAM_STOP: return word(r.stream);
    case CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START:
    case CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_STOP: return word(r.property);
    case CLP_COMMAND_ENUM_CUSTOM_STREAM_START:
    case CLP_COMMAND_ENUM_CUSTOM_STREAM_STOP: return word(r.custom_stream);
    case CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_2D:
    case CLP_COMMAND_ENUM_CALIBRATION_DISCARD_DATA_2D: return words(r.point_2d);
    case CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_3D:
    case CLP_COMMAND_ENUM_CALIBRATION_DISCARD_DATA_3D: return words(r.point_3d);
    case CLP_COMMAND_ENUM_CALIBRATION_APPLY: return m.record([&r](auto& v) { v.blob(4, r.calibration); });
    case CLP_COMMAND_ENUM_COMPOUND_STREAM_START:
    case CLP_COMMAND_ENUM_COMPOUND_STREAM_STOP: return word(r.compound_stream);
    case CLP_COMMAND_ENUM_FACE_ID_ENROLL_CLEAR:
    case CLP_COMMAND_ENUM_FACE_ID_ENROLL: return word(r.face_id);
    default:
        if (command <= clp_command_last) return m.record([](auto&) {});
        return m.no_record(CLP_LOG_SITE("serialize_command_request"));
    }
}

template <typename M, typename R>
bool command_response_record(M& m, uint32_t command, R& r) {
    const auto one = [&m](auto& record) { return m.record([&record](auto& v) { fields(v, record); }); };
    switch (command) {
    case CLP_COMMAND_ENUM_CONNECT: return one(r.connect);
    case CLP_COMMAND_ENUM_CUSTOM_COMMAND: return one(r.custom_command);
    case CLP_COMMAND_ENUM_STREAM_START:
    case CLP_COMMAND_ENUM_STREAM_STOP:
    case CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_STOP:
    case CLP_COMMAND_ENUM_CUSTOM_STREAM_START:
    case CLP_COMMAND_ENUM_CUSTOM_STREAM_STOP:
    case CLP_COMMAND_ENUM_COMPOUND_STREAM_START:
    case CLP_COMMAND_ENUM_COMPOUND_STREAM_STOP: return m.record([&r](auto& v) { v.word(4, r.echoed_id); });
    case CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START: {
        // The current value follows as a property record of its own.
        auto& start = r.notification_start;
        return m.record([&start](auto& v) { v.word(4, start.property); }) &&
               clp_property_record(m, start.property, start.value);
    }
    case CLP_COMMAND_ENUM_CALIBRATION_RETRIEVE: return m.record([&r](auto& v) { v.blob(4, r.calibration); });
    case CLP_COMMAND_ENUM_DIAGNOSTIC_IMAGES_RETRIEVE: {
        auto& list = r.diagnostic_images;
        return m.record([&list](auto& v) {
            v.array(4, list.count, list.images, 12, [](auto& e, auto& image) { fields(e, image); });
        });
    }
    case CLP_COMMAND_ENUM_TIMESYNC: return m.record([&r](auto& v) { v.wide(4, r.tracker_time_us); });
    case CLP_COMMAND_ENUM_LOGS_RETRIEVE: {
        auto& list = r.logs;
        return m.record(
            [&list](auto& v) { v.array(4, list.count, list.files, 12, [](auto& e, auto& file) { fields(e, file); }); });
    }
    case CLP_COMMAND_ENUM_FACE_ID_ENROLL: return m.record([&r](auto& v) { v.word(4, r.enrolment_result); });
    default:
        if (command <= clp_command_last) return m.record([](auto&) {});
        return m.no_record(CLP_LOG_SITE("serialize_command_response"));
    }
}

} // namespace

bool clp_command_request_record(message_reader& m, uint32_t command, clp_command_request& request) {
    return command_request_record(m, command, request);
}

bool clp_command_request_record(message_writer& m, uint32_t command, const clp_command_request& request) {
    return command_request_record(m, command, request);
}

bool clp_command_response_record(message_reader& m, uint32_t command, clp_command_response& response) {
    return command_response_record(m, command, response);
}

bool clp_command_response_record(message_writer& m, uint32_t command, const clp_command_response& response) {
    return command_response_record(m, command, response);
}
