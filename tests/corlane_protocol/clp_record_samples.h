#pragma once
// One sample packet of every record the protocol has, each field given a value of its own, so that a field lost or
// moved on the way through the codec shows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "corlane_protocol/clp_packet.h"

// Keeps the bytes the samples' blobs point to, and where in the packet each blob stands.
class sample_blobs {
public:
    void attach(const clp_packet& packet, clp_blob& field, std::size_t size, uint8_t seed) {
        auto& data = *storage_.emplace_back(std::make_unique<std::vector<uint8_t>>(size));
        for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(seed + 3 * i);
        field = {data.data(), size};
        offsets_.push_back(
            static_cast<std::size_t>(reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&packet)));
    }
    [[nodiscard]] const std::vector<std::size_t>& offsets() const { return offsets_; }

private:
    std::vector<std::unique_ptr<std::vector<uint8_t>>> storage_;
    std::vector<std::size_t> offsets_;
};

// Distinct values for every element; 64-bit ones have both words set, so that word order shows.
template <typename T, std::size_t N>
void fill(T (&values)[N], uint32_t seed) {
    for (std::size_t i = 0; i < N; ++i) {
        if constexpr (std::is_array_v<T>) {
            fill(values[i], seed + static_cast<uint32_t>(100 * i));
        } else if constexpr (std::is_floating_point_v<T>) {
            values[i] = static_cast<float>(seed) + 0.25f * static_cast<float>(i + 1);
        } else if constexpr (sizeof(T) == 8) {
            values[i] = static_cast<T>(uint64_t{seed + 1} << 40 | (0x0102030405ull + i));
        } else {
            values[i] = static_cast<T>(seed * 0x10001u + i + 1);
        }
    }
}

// Fields start zeroed, so the NUL is already there.
template <std::size_t N>
void set_text(char (&field)[N], const char* text) {
    std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

struct record_sample {
    const char* name;
    uint32_t operation;
    uint32_t id;          // the first word: id of a request or package, status of a response
    uint32_t response_id; // responses only
    void (*fill)(clp_packet& packet, sample_blobs& blobs);
};

namespace samples {

inline void nothing(clp_packet&, sample_blobs&) {}

inline void custom_stream(clp_packet& p, sample_blobs& b) {
    p.record.stream.custom.custom_stream_id = 0xC0FFEE;
    b.attach(p, p.record.stream.custom.data, 5, 0x10);
}

inline void headpose(clp_packet& p, sample_blobs&) {
    auto& r = p.record.stream.headpose;
    r.timestamp_us = 0x0000000100000002;
    r.position_valid = 1;
    fill(r.position, 10);
    r.rotation_valid[0] = 1;
    r.rotation_valid[2] = 1;
    fill(r.rotation, 20);
}

inline void gaze_point(clp_packet& p, sample_blobs&) {
    auto& r = p.record.stream.gaze_point;
    r.timestamp_us = -5;
    r.valid = 1;
    fill(r.point, 3);
}

inline void eye_pair(clp_eye_pair_record& r) {
    r.timestamp_us = 0x123456789A;
    r.left_valid = 1;
    fill(r.left, 4);
    r.right_valid = 1;
    fill(r.right, 8);
}

inline void gaze_origin(clp_packet& p, sample_blobs&) {
    eye_pair(p.record.stream.gaze_origin);
}
inline void eye_position(clp_packet& p, sample_blobs&) {
    eye_pair(p.record.stream.eye_position_normalized);
}

inline void advanced_gaze(clp_packet& p, sample_blobs&) {
    auto& r = p.record.stream.advanced_gaze;
    r.timestamp_us = 77;
    for (auto* eye : {&r.left, &r.right}) {
        const uint32_t seed = eye == &r.left ? 1 : 50;
        eye->origin_valid = 1;
        fill(eye->origin_and_position, seed);
        eye->gaze_point_valid = 1;
        fill(eye->gaze_points, seed + 10);
        eye->eyeball_centre_valid = 1;
        fill(eye->eyeball_centre, seed + 20);
        eye->pupil_diameter_valid = 1;
        eye->pupil_diameter = static_cast<float>(seed) + 0.5f;
    }
}

inline void image_collection(clp_packet& p, sample_blobs& b) {
    auto& r = p.record.stream.image_collection;
    r.timestamp_us = 0x7FFFFFFF00000001;
    fill(r.header, 1);
    r.image_count = 3;
    for (int i = 0; i < 3; ++i) fill(r.images[i], 10 + static_cast<uint32_t>(i));
    fill(r.info, 2);
    r.region_count = 2;
    for (int i = 0; i < 2; ++i) fill(r.regions[i], 30 + static_cast<uint32_t>(i));
    b.attach(p, r.pixels, 13, 0x40);
}

inline void low_frequency(clp_low_frequency_head_record& r) {
    r.timestamp_us = 99;
    r.valid = 1;
    fill(r.value, 6);
}

inline void head_position(clp_packet& p, sample_blobs&) {
    low_frequency(p.record.stream.low_frequency_head_position);
}
inline void head_rotation(clp_packet& p, sample_blobs&) {
    low_frequency(p.record.stream.low_frequency_head_rotation);
}

inline void multiple_faces(clp_packet& p, sample_blobs&) {
    auto& r = p.record.stream.multiple_faces_position;
    r.timestamp_us = 4;
    r.count = 2;
    fill(r.positions[0], 1);
    fill(r.positions[1], 2);
}

inline void limited_image(clp_packet& p, sample_blobs& b) {
    auto& r = p.record.stream.wearable_limited_image;
    r.timestamp_us = 8;
    r.word = 0xABCD;
    fill(r.images[0].words, 1);
    b.attach(p, r.images[0].data, 6, 0x50);
    fill(r.images[1].words, 2);
    b.attach(p, r.images[1].data, 9, 0x60);
}

inline void foveated(clp_packet& p, sample_blobs&) {
    auto& r = p.record.stream.wearable_foveated;
    r.timestamp_us = 12;
    fill(r.values, 5);
}

inline void diagnostics_image(clp_packet& p, sample_blobs& b) {
    auto& r = p.record.stream.diagnostics_image;
    r.timestamp_us = 13;
    r.first_word = 0x11;
    r.second_word = 0x22;
    r.region_count = 3;
    for (int i = 0; i < 3; ++i) fill(r.regions[i], 40 + static_cast<uint32_t>(i));
    r.image_type = 2;
    b.attach(p, r.image, 11, 0x70);
}

inline void secondary_camera(clp_packet& p, sample_blobs& b) {
    auto& r = p.record.stream.secondary_camera_image;
    r.timestamp_us = 14;
    fill(r.values, 7);
    b.attach(p, r.image, 4, 0x80);
}

inline void wearable_eye(clp_wearable_eye& eye, uint32_t seed) {
    eye.origin_valid = 1;
    fill(eye.origin, seed);
    eye.direction_valid = 1;
    fill(eye.direction, seed + 1);
    eye.pupil_diameter_valid = 1;
    eye.pupil_diameter = static_cast<float>(seed) + 0.125f;
    eye.eye_openness_valid = 1;
    eye.eye_openness = static_cast<float>(seed) + 0.375f;
    eye.pupil_position_valid = 1;
    fill(eye.pupil_position, seed + 2);
    eye.position_guide_valid = 1;
    fill(eye.position_guide, seed + 3);
}

inline void wearable(clp_packet& p, sample_blobs&) {
    auto& r = p.record.compound_stream.wearable;
    r.timestamp_us = 0x0000000A0000000B;
    fill(r.header, 1);
    wearable_eye(r.left, 10);
    wearable_eye(r.right, 20);
    r.combined_origin_valid = 1;
    fill(r.combined_origin, 30);
    r.combined_direction_valid = 1;
    fill(r.combined_direction, 31);
    r.tracking_improvement_count = 3;
    r.tracking_improvements[0] = 5;
    r.tracking_improvements[1] = 6;
    r.tracking_improvements[2] = 7;
    r.convergence_distance_valid = 1;
    r.convergence_distance = 0.75f;
    r.improve_user_position = 1;
    r.increase_eye_relief = 1;
}

inline void user_position_guide(clp_packet& p, sample_blobs&) {
    eye_pair(p.record.compound_stream.user_position_guide_xyz);
}

template <typename R>
void combined(R& r) {
    r.combined_origin_valid = 1;
    fill(r.combined_origin, 60);
    r.combined_direction_valid = 1;
    fill(r.combined_direction, 61);
    r.convergence_distance_valid = 1;
    r.convergence_distance = 1.5f;
    r.improve_user_position = 1;
    r.increase_eye_relief = 1;
}

inline void wearable_consumer(clp_packet& p, sample_blobs&) {
    auto& r = p.record.compound_stream.wearable_consumer;
    r.timestamp_us = 21;
    for (auto* eye : {&r.left, &r.right}) {
        const uint32_t seed = eye == &r.left ? 1 : 2;
        eye->pupil_position_valid = 1;
        fill(eye->pupil_position, seed);
        eye->position_guide_valid = 1;
        fill(eye->position_guide, seed + 10);
        eye->eye_openness_valid = 1;
        eye->eye_closed = 1;
    }
    combined(r);
}

inline void wearable_advanced(clp_packet& p, sample_blobs&) {
    auto& r = p.record.compound_stream.wearable_advanced;
    r.timestamp_us = 22;
    for (auto* eye : {&r.left, &r.right}) {
        const uint32_t seed = eye == &r.left ? 1 : 2;
        eye->origin_valid = 1;
        fill(eye->origin, seed);
        eye->direction_valid = 1;
        fill(eye->direction, seed + 10);
        eye->pupil_diameter_valid = 1;
        eye->pupil_diameter = 2.5f;
        eye->pupil_position_valid = 1;
        fill(eye->pupil_position, seed + 20);
        eye->position_guide_valid = 1;
        fill(eye->position_guide, seed + 30);
        eye->eye_openness_valid = 1;
        eye->eye_closed = 1;
    }
    combined(r);
}

// Property values, for whichever operation carries them.
inline void property_value(uint32_t property, clp_property_value& v) {
    switch (property) {
    case CLP_PROPERTY_ENUM_DISPLAY_AREA: fill(v.display_area, 1); break;
    case CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE: v.power_save_active = 1; break;
    case CLP_PROPERTY_ENUM_REMOTE_WAKE_ACTIVE: v.remote_wake_active = 1; break;
    case CLP_PROPERTY_ENUM_DEVICE_PAUSED: v.device_paused = 1; break;
    case CLP_PROPERTY_ENUM_EXCLUSIVE_MODE: v.exclusive_mode = 1; break;
    case CLP_PROPERTY_ENUM_CALIBRATION_ID: v.calibration_id = 0xCA11; break;
    case CLP_PROPERTY_ENUM_CALIBRATION_ACTIVE: v.calibration_active = 1; break;
    case CLP_PROPERTY_ENUM_DEVICE_NAME: set_text(v.device_name, "Tracker in the lab"); break;
    case CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY: v.advanced_gaze_output_frequency = 120.0f; break;
    case CLP_PROPERTY_ENUM_LENS_CONFIGURATION: fill(v.lens_configuration, 2); break;
    case CLP_PROPERTY_ENUM_USER_PRESENCE:
        // Field by field: a copied temporary would bring its padding along.
        v.user_presence.timestamp_us = 0x0000000300000004;
        v.user_presence.status = 2;
        break;
    case CLP_PROPERTY_ENUM_HARDWARE_CONFIGURATION: {
        auto& h = v.hardware_configuration;
        h.camera_count = 2;
        for (uint32_t c = 0; c < 2; ++c) {
            auto& camera = h.cameras[c];
            fill(camera.words_1, 10 * c + 1);
            fill(camera.values_1, 10 * c + 2);
            fill(camera.words_2, 10 * c + 3);
            camera.value_count = 3 + static_cast<int32_t>(c);
            for (int32_t i = 0; i < camera.value_count; ++i) camera.values[i] = 0x0100000000ull * (c + 1) + 7u * i;
            fill(camera.values_2, 10 * c + 4);
        }
        h.list_count = 4;
        for (int i = 0; i < 4; ++i) fill(h.list[i], 50 + static_cast<uint32_t>(i));
        h.trailing_value = 3;
        break;
    }
    case CLP_PROPERTY_ENUM_FACE_ID_STATE:
        v.face_id_state.state = 4;
        v.face_id_state.value = 5;
        break;
    case CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS: v.face_id_parameters = 6; break;
    case CLP_PROPERTY_ENUM_TRACK_BOX_COMBINED_GAZE: fill(v.track_box_combined_gaze, 3); break;
    case CLP_PROPERTY_ENUM_ENABLED_EYE: v.enabled_eye = 2; break;
    case CLP_PROPERTY_ENUM_FIELD_OF_USE: v.field_of_use = 1; break;
    case CLP_PROPERTY_ENUM_DISPLAY_ID: set_text(v.display_id, "\\\\.\\DISPLAY1"); break;
    case CLP_PROPERTY_ENUM_CALIBRATION_STIMULUS_POINTS: {
        auto& s = v.calibration_stimulus_points;
        s.count = 3;
        for (int i = 0; i < 3; ++i) fill(s.points[i], 70 + static_cast<uint32_t>(i));
        break;
    }
    default: break;
    }
}

inline void notification(clp_packet& p, sample_blobs&) {
    property_value(p.id, p.record.property);
}
inline void get_response(clp_packet& p, sample_blobs&) {
    property_value(p.response_id, p.record.property);
}

inline void frequencies(clp_packet& p, sample_blobs&) {
    auto& e = p.record.enumeration;
    e.count = 3;
    e.values[0] = 0x42F00000; // 120.0f
    e.values[1] = 0x43700000; // 240.0f
    e.values[2] = 0x42700000; // 60.0f
}

inline void invalid_elements(clp_packet& p, sample_blobs&) {
    p.record.enumeration.count = 2;
}

inline void connect_request(clp_packet& p, sample_blobs& b) {
    auto& r = p.record.command_request.connect;
    r.subscription_client_id = 3;
    r.client_version[0] = 4;
    r.client_version[1] = 1;
    r.client_version[2] = 0;
    r.client_version[3] = 3;
    b.attach(p, r.executable_directory, 22, 0x20);
    b.attach(p, r.executable_name, 10, 0x30);
    r.process_id = 4242;
    r.field_of_use = 2;
}

inline void command_request(clp_packet& p, sample_blobs& b) {
    auto& r = p.record.command_request;
    switch (p.id) {
    case CLP_COMMAND_ENUM_CONNECT: connect_request(p, b); break;
    case CLP_COMMAND_ENUM_CUSTOM_COMMAND:
        r.custom_command.id = 17;
        b.attach(p, r.custom_command.data, 7, 0x90);
        break;
    case CLP_COMMAND_ENUM_STREAM_START:
    case CLP_COMMAND_ENUM_STREAM_STOP: r.stream = CLP_STREAM_ENUM_GAZE_POINT; break;
    case CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START:
    case CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_STOP: r.property = CLP_PROPERTY_ENUM_DEVICE_NAME; break;
    case CLP_COMMAND_ENUM_CUSTOM_STREAM_START:
    case CLP_COMMAND_ENUM_CUSTOM_STREAM_STOP: r.custom_stream = 0xBEEF; break;
    case CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_2D:
    case CLP_COMMAND_ENUM_CALIBRATION_DISCARD_DATA_2D: fill(r.point_2d, 1); break;
    case CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_3D:
    case CLP_COMMAND_ENUM_CALIBRATION_DISCARD_DATA_3D: fill(r.point_3d, 2); break;
    case CLP_COMMAND_ENUM_CALIBRATION_APPLY: b.attach(p, r.calibration, 40, 0xA0); break;
    case CLP_COMMAND_ENUM_COMPOUND_STREAM_START:
    case CLP_COMMAND_ENUM_COMPOUND_STREAM_STOP: r.compound_stream = CLP_COMPOUND_STREAM_ENUM_WEARABLE; break;
    case CLP_COMMAND_ENUM_FACE_ID_ENROLL_CLEAR:
    case CLP_COMMAND_ENUM_FACE_ID_ENROLL: r.face_id = 9; break;
    default: break;
    }
}

inline void connect_response(clp_connect_response& r) {
    set_text(r.build_version, "4.1.0.3");
    r.firmware_upgrade_in_progress = 1;
    const auto list = [](uint32_t* ids, int32_t& count, std::initializer_list<uint32_t> values) {
        for (uint32_t id : values) ids[count++] = id;
    };
    list(r.gettable_properties, r.gettable_property_count, {1, 2, 8, 19});
    list(r.settable_properties, r.settable_property_count, {1});
    list(r.notification_properties, r.notification_property_count, {8, 11});
    list(r.enumerable_properties, r.enumerable_property_count, {9});
    list(r.streams, r.stream_count, {3, 4, 22, 25});
    list(r.commands, r.command_count, {1, 3, 4, 22, 27});
    r.compound_stream_count = 2;
    r.compound_streams[0].id = CLP_COMPOUND_STREAM_ENUM_WEARABLE;
    list(r.compound_streams[0].streams, r.compound_streams[0].stream_count, {12, 13, 14});
    r.compound_streams[1].id = CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER;
    set_text(r.device_info_text_1, "serial");
    set_text(r.device_info_text_2, "model");
    set_text(r.device_info_text_3, "generation");
    set_text(r.device_info_text_4, "firmware");
    set_text(r.device_info_text_9, "ninth");
    set_text(r.internal_info_text_1, "internal one");
    set_text(r.internal_info_text_2, "");
    fill(r.geometry_mounting, 8);
    set_text(r.device_info_text_5, "fifth");
    set_text(r.device_info_text_6, "sixth");
    set_text(r.device_info_text_7, "seventh");
    set_text(r.device_info_text_8, "eighth");
}

inline void command_response(clp_packet& p, sample_blobs& b) {
    auto& r = p.record.command_response;
    switch (p.response_id) {
    case CLP_COMMAND_ENUM_CONNECT: connect_response(r.connect); break;
    case CLP_COMMAND_ENUM_CUSTOM_COMMAND:
        r.custom_command.id = 17;
        b.attach(p, r.custom_command.data, 3, 0xB0);
        break;
    case CLP_COMMAND_ENUM_STREAM_START:
    case CLP_COMMAND_ENUM_STREAM_STOP:
    case CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_STOP:
    case CLP_COMMAND_ENUM_CUSTOM_STREAM_START:
    case CLP_COMMAND_ENUM_CUSTOM_STREAM_STOP:
    case CLP_COMMAND_ENUM_COMPOUND_STREAM_START:
    case CLP_COMMAND_ENUM_COMPOUND_STREAM_STOP: r.echoed_id = 0x5151; break;
    case CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START:
        r.notification_start.property = CLP_PROPERTY_ENUM_USER_PRESENCE;
        property_value(CLP_PROPERTY_ENUM_USER_PRESENCE, r.notification_start.value);
        break;
    case CLP_COMMAND_ENUM_CALIBRATION_RETRIEVE: b.attach(p, r.calibration, 33, 0xC0); break;
    case CLP_COMMAND_ENUM_DIAGNOSTIC_IMAGES_RETRIEVE:
        r.diagnostic_images.count = 2;
        set_text(r.diagnostic_images.images[0].name, "left");
        b.attach(p, r.diagnostic_images.images[0].image, 8, 0xD0);
        set_text(r.diagnostic_images.images[1].name, "right-cam");
        b.attach(p, r.diagnostic_images.images[1].image, 1, 0xD8);
        break;
    case CLP_COMMAND_ENUM_TIMESYNC: r.tracker_time_us = 0x0000000100000002; break;
    case CLP_COMMAND_ENUM_LOGS_RETRIEVE:
        r.logs.count = 2;
        set_text(r.logs.files[0].name, "service.log");
        b.attach(p, r.logs.files[0].contents, 17, 0xE0);
        set_text(r.logs.files[1].name, "firmware.log");
        b.attach(p, r.logs.files[1].contents, 2, 0xF0);
        break;
    case CLP_COMMAND_ENUM_FACE_ID_ENROLL: r.enrolment_result = 3; break;
    default: break;
    }
}

} // namespace samples

// Every operation, and every id of every family that has a record.
inline std::vector<record_sample> all_record_samples() {
    std::vector<record_sample> all = {
        {"invalid operation", CLP_OPERATION_ENUM_INVALID_OPERATION, 5, 0, samples::nothing},
        {"property set response", CLP_OPERATION_ENUM_PROPERTY_SET_RESPONSE, CLP_ERROR_ENUM_OPERATION_FAILED, 3,
         samples::nothing},
        {"property get request", CLP_OPERATION_ENUM_PROPERTY_GET_REQUEST, 8, 0, samples::nothing},
        {"enumeration request", CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_REQUEST, 9, 0, samples::nothing},
        {"enumeration of frequencies", CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_RESPONSE, 0,
         CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY, samples::frequencies},
        {"enumeration of the invalid property", CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_RESPONSE, 0,
         CLP_PROPERTY_ENUM_INVALID, samples::invalid_elements},
        {"enumeration refused", CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_RESPONSE, CLP_ERROR_ENUM_NOT_SUPPORTED,
         CLP_PROPERTY_ENUM_DEVICE_NAME, samples::nothing},
        {"property set request", CLP_OPERATION_ENUM_PROPERTY_SET_REQUEST, CLP_PROPERTY_ENUM_DISPLAY_AREA, 0,
         samples::notification},
        {"property get response", CLP_OPERATION_ENUM_PROPERTY_GET_RESPONSE, 0, CLP_PROPERTY_ENUM_DEVICE_NAME,
         samples::get_response},
        {"stream invalid", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_INVALID, 0, samples::nothing},
        {"stream custom", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_CUSTOM, 0, samples::custom_stream},
        {"stream headpose", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_HEADPOSE, 0, samples::headpose},
        {"stream gaze point", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_GAZE_POINT, 0, samples::gaze_point},
        {"stream gaze origin", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_GAZE_ORIGIN, 0, samples::gaze_origin},
        {"stream eye position", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_EYE_POSITION_NORMALIZED, 0,
         samples::eye_position},
        {"stream advanced gaze", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_ADVANCED_GAZE, 0,
         samples::advanced_gaze},
        {"stream image collection", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_IMAGE_COLLECTION, 0,
         samples::image_collection},
        {"stream head position", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_POSITION, 0,
         samples::head_position},
        {"stream head rotation", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_ROTATION, 0,
         samples::head_rotation},
        {"stream multiple faces", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION, 0,
         samples::multiple_faces},
        {"stream limited image", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE, 0,
         samples::limited_image},
        {"stream foveated", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_WEARABLE_FOVEATED, 0, samples::foveated},
        {"stream diagnostics image", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE, 0,
         samples::diagnostics_image},
        {"stream secondary camera", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE, 0,
         samples::secondary_camera},
        {"compound invalid", CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE, CLP_COMPOUND_STREAM_ENUM_INVALID, 0,
         samples::nothing},
        {"compound wearable", CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE, CLP_COMPOUND_STREAM_ENUM_WEARABLE, 0,
         samples::wearable},
        {"compound user position guide", CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE,
         CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ, 0, samples::user_position_guide},
        {"compound wearable consumer", CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE,
         CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER, 0, samples::wearable_consumer},
        {"compound wearable advanced", CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE,
         CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED, 0, samples::wearable_advanced},
    };
    for (uint32_t property = 0; property < CLP_PROPERTYCOUNT; ++property) {
        all.push_back(
            {"property notification", CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, property, 0, samples::notification});
    }
    for (uint32_t command = 0; command <= clp_command_last; ++command) {
        all.push_back({"command request", CLP_OPERATION_ENUM_COMMAND_REQUEST, command, 0, samples::command_request});
        all.push_back({"command response", CLP_OPERATION_ENUM_COMMAND_RESPONSE, 0, command, samples::command_response});
    }
    return all;
}

// The sample as a packet; its blobs live in `blobs`.
inline clp_packet make_sample(const record_sample& sample, sample_blobs& blobs) {
    clp_packet packet;
    (void)clp_packet_init(&packet);
    packet.transaction_id = 0x00A1B2C3;
    packet.operation = sample.operation;
    packet.id = sample.id;
    packet.response_id = sample.response_id;
    sample.fill(packet, blobs);
    return packet;
}
