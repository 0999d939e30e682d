// Property value records and the elements of an enumeration response.

#include "corlane_protocol/clp_layouts.h"

namespace {

// 232 bytes; its value array lies behind the camera elements in the variable part.
void fields(auto& v, record_of<clp_hardware_camera> auto& camera) {
    // A camera is an array element, not a record, so its offsets start at 0 with no size word in
    // front. The fields fill it without gaps: 3 words end at 12, 18 wides at 156, 3 more words at
    // 168, the value array's count and offset at 176, and 7 wides at 232. That end is the element
    // size the hardware configuration passes for its cameras, so the two must change together.
    v.words(0, camera.words_1);
    v.wides(12, camera.values_1);
    v.words(156, camera.words_2);
    v.array(168, camera.value_count, camera.values, 8, [](auto& e, auto& value) { e.wide(0, value); });
    v.wides(176, camera.values_2);
}

void fields(auto& v, record_of<clp_hardware_configuration> auto& r) {
    // Offset 0 belongs to the record's own size word. An array takes 8 bytes of the fixed part,
    // its count and its offset, so the references at 4 and 12 put the trailing value at 20. A list
    // entry is three 64-bit values, hence 24 bytes.
    v.array(4, r.camera_count, r.cameras, 232, [](auto& e, auto& camera) { fields(e, camera); });
    v.array(12, r.list_count, r.list, 24, [](auto& e, auto& entry) { e.wides(0, entry); });
    v.word(20, r.trailing_value);
}

void fields(auto& v, record_of<clp_user_presence> auto& r) {
    // The timestamp fills bytes 4 to 11, so it is not 8-aligned and the status follows it without
    // padding.
    v.wide(4, r.timestamp_us);
    v.word(12, r.status);
}

void fields(auto& v, record_of<clp_face_id_state> auto& r) {
    v.word(4, r.state);
    v.word(8, r.value);
}

// The points lie in the fixed part, which has room for all of them whatever the count.
void fields(auto& v, record_of<clp_stimulus_points> auto& r) {
    // Point i starts at 8 + 36 * i, nine 32-bit values each. The last one, i = 31, starts at 1124
    // and ends at 1160, exactly where the 1152 reserved bytes end.
    constexpr uint32_t first_point = 8;
    constexpr uint32_t point_size = 36;
    v.count(4, r.count, clp_stimulus_points_max);
    v.reserved(first_point, sizeof r.points);
    // Only reading may store the clamped count, because a record being written is const. A
    // received 40 becomes 32 and a -1 becomes 0, so users of the decoded record can loop up to the
    // count.
    if constexpr (reads<decltype(v)>) r.count = std::clamp(r.count, 0, clp_stimulus_points_max);
    // Writing relies on this local copy: the caller's count stays as it is, but the loop cannot
    // index past the 32 points.
    const int32_t points = std::clamp(r.count, 0, clp_stimulus_points_max);
    for (int32_t i = 0; i < points; ++i) v.words(first_point + point_size * static_cast<uint32_t>(i), r.points[i]);
}

// One body serves both directions, with a mutable value for the reader and a const one for the
// writer, so the two layouts cannot drift apart. The id alone picks the union member. A new
// `fields` overload must be declared above this template, since argument-dependent lookup does not
// search the unnamed namespace.
template <typename M, typename R>
bool property_record(M& m, uint32_t property, R& value) {
    const auto one = [&m](auto& record) { return m.record([&record](auto& v) { fields(v, record); }); };
    // Single values sit at 4, right behind the size word. The lambdas are generic, so this one
    // carries uint32_t and float members alike.
    const auto word = [&m](auto& field) { return m.record([&field](auto& v) { v.word(4, field); }); };
    const auto flag = [&m](auto& field) { return m.record([&field](auto& v) { v.boolean(4, field); }); };
    const auto words = [&m](auto& field) { return m.record([&field](auto& v) { v.words(4, field); }); };
    const auto text = [&m](auto& field) { return m.record([&field](auto& v) { v.text(4, field); }); };
    switch (property) {
    // The invalid property still has a record, one without fields, and so does not end in the
    // default branch.
    case CLP_PROPERTY_ENUM_INVALID: return m.record([](auto&) {});
    case CLP_PROPERTY_ENUM_DISPLAY_AREA: return words(value.display_area);
    case CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE: return flag(value.power_save_active);
    case CLP_PROPERTY_ENUM_REMOTE_WAKE_ACTIVE: return flag(value.remote_wake_active);
    case CLP_PROPERTY_ENUM_DEVICE_PAUSED: return flag(value.device_paused);
    case CLP_PROPERTY_ENUM_EXCLUSIVE_MODE: return flag(value.exclusive_mode);
    case CLP_PROPERTY_ENUM_CALIBRATION_ID: return word(value.calibration_id);
    case CLP_PROPERTY_ENUM_CALIBRATION_ACTIVE: return flag(value.calibration_active);
    case CLP_PROPERTY_ENUM_DEVICE_NAME: return text(value.device_name);
    case CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY: return word(value.advanced_gaze_output_frequency);
    case CLP_PROPERTY_ENUM_LENS_CONFIGURATION: return words(value.lens_configuration);
    case CLP_PROPERTY_ENUM_USER_PRESENCE: return one(value.user_presence);
    case CLP_PROPERTY_ENUM_HARDWARE_CONFIGURATION: return one(value.hardware_configuration);
    case CLP_PROPERTY_ENUM_FACE_ID_STATE: return one(value.face_id_state);
    case CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS: return word(value.face_id_parameters);
    case CLP_PROPERTY_ENUM_TRACK_BOX_COMBINED_GAZE: return words(value.track_box_combined_gaze);
    case CLP_PROPERTY_ENUM_ENABLED_EYE: return word(value.enabled_eye);
    case CLP_PROPERTY_ENUM_FIELD_OF_USE: return word(value.field_of_use);
    case CLP_PROPERTY_ENUM_DISPLAY_ID: return text(value.display_id);
    case CLP_PROPERTY_ENUM_CALIBRATION_STIMULUS_POINTS: return one(value.calibration_stimulus_points);
    default: return m.no_record(CLP_LOG_SITE("serialize_property"));
    }
}

// Only the output frequency is enumerable; an element of the invalid property carries no value.
template <typename M, typename R>
bool enumeration_records(M& m, uint32_t property, R& values) {
    switch (property) {
    case CLP_PROPERTY_ENUM_INVALID: return m.records(values.count, values.values, [](auto&, auto&) {});
    case CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY:
        // The elements are uint32_t holding float bits, so 60.0 stands here as 0x42700000; it must
        // not be converted as a number.
        return m.records(values.count, values.values, [](auto& v, auto& frequency) { v.word(4, frequency); });
    default:
        // An empty list needs no element layout, so any property may answer with one.
        if (values.count <= 0) {
            // A negative count reads back as 0. The writer's list is const, so its count is left
            // alone, and nothing is written for it.
            if constexpr (reads<M>) values.count = 0;
            return true;
        }
        return m.no_record(CLP_LOG_SITE("serialize_enumerable_property"));
    }
}

} // namespace

bool clp_property_record(message_reader& m, uint32_t property, clp_property_value& value) {
    return property_record(m, property, value);
}

// The const value makes R const, so a direct assignment to the record in the shared code compiles
// only behind `if constexpr (reads<...>)`.
bool clp_property_record(message_writer& m, uint32_t property, const clp_property_value& value) {
    return property_record(m, property, value);
}

bool clp_enumeration_records(message_reader& m, uint32_t property, clp_enumeration_values& values) {
    return enumeration_records(m, property, values);
}

bool clp_enumeration_records(message_writer& m, uint32_t property, const clp_enumeration_values& values) {
    return enumeration_records(m, property, values);
}
