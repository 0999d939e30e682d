// Who the tracker is, what state it is in, and where its display, mounting and track box lie.
#include <cstdlib>
#include <cstring>

#include "legacy_ztp/tracker/requests_common.h"
#include "legacy_ztp/wire/key_values.h"

namespace {

// Each public function here checks its pointers and hands tracker_request a constant spec naming
// the request and, for getters, the number and types of the answer's values. Getters add a small
// reader lambda that copies the typed values out. Key/value answers for properties and status run
// through read_keyed, driven by tables that tie a key to byte offsets in the record, while
// capabilities fill a plain array. Points travel as runs of three floats. A spec and its reader
// must change together, since the readers pick values by position without testing their types.
constexpr uint32_t logged = TRACKER_REQUEST_LOG_FAILURE;
// Keeps the type lists of the point answers short; track_box needs eight of them in a row.
constexpr ztp_value_type P3 = ZTP_VALUE_POINT3;

// The types stand in answer order and the reader takes params[0] to params[3] by the same
// positions. param_count must equal the number of types listed.
constexpr tracker_request_spec device_info{
    .name = "tracker_get_device_info",
    .request = &ztp_request_get_device_info,
    .flags = logged,
    .param_count = 4,
    .types = {ZTP_VALUE_STRING, ZTP_VALUE_STRING, ZTP_VALUE_STRING, ZTP_VALUE_STRING}};
// The getter tests min_version itself before it calls tracker_request, which receives the same
// spec.
constexpr tracker_request_spec properties{.name = "tracker_get_properties",
                                          .request = &ztp_request_get_properties,
                                          .min_version = TRACKER_PROTOCOL_4,
                                          .flags = logged,
                                          .param_count = 1,
                                          .types = {ZTP_VALUE_KEY_VALUE_LIST}};
constexpr tracker_request_spec status{.name = "tracker_get_status",
                                      .request = &ztp_request_get_status,
                                      .flags = logged,
                                      .param_count = 1,
                                      .types = {ZTP_VALUE_KEY_VALUE_LIST}};
// The list kind differs from the one used by properties and status, yet the reader walks it with
// the same ztp_for_each_key_value.
constexpr tracker_request_spec capabilities{.name = "tracker_get_capabilities",
                                            .request = &ztp_request_get_capabilities,
                                            .min_version = TRACKER_PROTOCOL_7,
                                            .flags = logged,
                                            .param_count = 1,
                                            .types = {ZTP_VALUE_COUNTED_KEY_VALUE_LIST}};
constexpr tracker_request_spec get_name{.name = "tracker_get_device_name",
                                        .request = &ztp_request_get_device_name,
                                        .flags = logged,
                                        .param_count = 1,
                                        .types = {ZTP_VALUE_STRING}};
// No answer values are named, so param_count and types keep their defaults, in step with a setter
// that passes no reader.
constexpr tracker_request_spec set_name{.name = "tracker_set_device_name", .request = &ztp_request_set_device_name};
constexpr tracker_request_spec get_area{.name = "tracker_get_display_area",
                                        .request = &ztp_request_get_display_area,
                                        .flags = logged,
                                        .param_count = 3,
                                        .types = {P3, P3, P3}};
constexpr tracker_request_spec set_area{.name = "tracker_set_display_area", .request = &ztp_request_set_display_area};
constexpr tracker_request_spec area_writable{.name = "tracker_display_area_writable",
                                             .request = &ztp_request_display_area_writable,
                                             .flags = logged,
                                             .param_count = 1,
                                             .types = {ZTP_VALUE_U32}};
// The reader relies on this order: one u32, two floats, then two points.
constexpr tracker_request_spec mounting{.name = "tracker_get_geometry_mounting",
                                        .request = &ztp_request_get_geometry_mounting,
                                        .min_version = TRACKER_PROTOCOL_2,
                                        .flags = logged,
                                        .param_count = 5,
                                        .types = {ZTP_VALUE_U32, ZTP_VALUE_FLOAT, ZTP_VALUE_FLOAT, P3, P3}};
constexpr tracker_request_spec track_box{.name = "tracker_get_track_box",
                                         .request = &ztp_request_get_track_box,
                                         .flags = logged,
                                         .param_count = 8,
                                         .types = {P3, P3, P3, P3, P3, P3, P3, P3}};

// Where one key of a key/value list goes in a record: a text of `capacity` bytes, or a flag.
struct keyed_field {
    uint32_t key;
    // The offsets come from offsetof and are brace-initialised, so a constant offset or size above
    // 65535 fails to compile instead of being cut.
    uint16_t value_offset;
    uint16_t present_offset;
    uint16_t capacity; // 0: a flag
};

// The offset must be that of a uint32_t member, because the bytes there are used as one whole
// word. Flag values and present words both go through here.
template <typename Record>
uint32_t& word_at(Record& record, std::size_t offset) {
    return *reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(&record) + offset);
}

// Gives only the start of a char array inside the record; its length has to travel separately, as
// keyed_field::capacity.
template <typename Record>
char* text_at(Record& record, std::size_t offset) {
    return reinterpret_cast<char*>(&record) + offset;
}

// Pastes _present onto the field name, so a field can be listed only if the record has that
// partner: fault needs fault_present. sizeof supplies the capacity, which is right for a char
// array member but would be the pointer's size for a char pointer.
#define TRACKER_TEXT_KEY(record, key, field)                                                   \
    keyed_field {                                                                              \
        key, offsetof(record, field), offsetof(record, field##_present), sizeof(record::field) \
    }
// Capacity 0 is what sends read_keyed down its flag branch, so the field named here must be a
// uint32_t.
#define TRACKER_FLAG_KEY(record, key, field)                               \
    keyed_field {                                                          \
        key, offsetof(record, field), offsetof(record, field##_present), 0 \
    }

using PR = tracker_properties;
// Keys 2 and 6 have no entry, so records under them are passed over. A text under key 3 lands in
// property_3 and sets property_3_present.
constexpr keyed_field property_fields[] = {
    TRACKER_TEXT_KEY(PR, 0, property_0),   TRACKER_FLAG_KEY(PR, 1, property_1), TRACKER_TEXT_KEY(PR, 3, property_3),
    TRACKER_TEXT_KEY(PR, 4, property_4),   TRACKER_FLAG_KEY(PR, 5, property_5), TRACKER_FLAG_KEY(PR, 7, property_7),
    TRACKER_TEXT_KEY(PR, 8, property_8),   TRACKER_TEXT_KEY(PR, 9, property_9), TRACKER_TEXT_KEY(PR, 10, property_10),
    TRACKER_TEXT_KEY(PR, 11, property_11),
};

using ST = tracker_status;
// Kept out of status_fields because its text becomes a number, while a table entry can only
// describe a text or a flag.
constexpr uint32_t calibration_id_key = 7;
// Entries are found by comparing keys, so their order carries no meaning.
constexpr keyed_field status_fields[] = {
    TRACKER_FLAG_KEY(ST, 1, power_save_active),
    TRACKER_FLAG_KEY(ST, 0, remote_wake_active),
    TRACKER_FLAG_KEY(ST, 3, device_paused),
    TRACKER_FLAG_KEY(ST, 2, exclusive_mode),
    TRACKER_FLAG_KEY(ST, 8, calibration_active),
    TRACKER_TEXT_KEY(ST, 5, fault),
    TRACKER_TEXT_KEY(ST, 6, warning),
};

// The records of a key/value list into a record by its table. 1 at the first flag key with another text.
template <typename Record>
tracker_error read_keyed(tracker_t* tracker, const char* name, const ztp_param& list,
                         std::span<const keyed_field> fields, Record& out,
                         bool (*special)(const ztp_key_value_record&, Record&) = nullptr) {
    // Clearing the present words first makes a key that the answer lacks read as absent, even when
    // the caller reuses a record. The values themselves are not cleared, so a caller must test the
    // present word before using a value.
    for (const keyed_field& field : fields) word_at(out, field.present_offset) = 0;
    // Carries the error out of the callback, since the walk's own return value is dropped. An
    // empty list leaves it at no error.
    tracker_error result = TRACKER_ERROR_NO_ERROR;
    (void)ztp_for_each_key_value(list, [&](const ztp_key_value_record& record) {
        // The special handler sees a record before the table does; when it returns true, the table
        // is skipped and the walk goes on.
        if (special != nullptr && special(record, out)) return true;
        // A key without an entry falls through without an error. If the answer repeats a key, the
        // later record overwrites the earlier value.
        for (const keyed_field& field : fields) {
            if (field.key != record.key) continue;
            if (field.capacity != 0) {
                copy_string(text_at(out, field.value_offset), record.text, field.capacity);
            } else {
                const ztp_flag flag = ztp_parse_flag(record.text);
                // A bad flag ends the walk, but fields filled from earlier records stay filled, so
                // after an error the record may be partly written.
                if (flag == ZTP_FLAG_NOT_A_FLAG) {
                    result = TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, name);
                    return false;
                }
                // Stored as exactly 1 or 0 rather than as the enum's own value.
                word_at(out, field.value_offset) = flag == ZTP_FLAG_TRUE ? 1 : 0;
            }
            // Comes after the value is stored, so a flag that fails to parse does not mark its
            // field present.
            word_at(out, field.present_offset) = 1;
        }
        return true;
    });
    return result;
}

// A number written as text, with the base its prefix gives; the whole u32 range is kept, so that the id agrees
// with the one the tracker notifies.
uint32_t text_to_u32(const char* text) {
    // Base 0 reads "0x10" as 16, "010" as 8 and "10" as 10. Text without a leading number gives 0,
    // and characters after the number are ignored. long long is needed because long has only 32
    // bits on some platforms.
    const long long value = std::strtoll(text, nullptr, 0);
    // 4294967296 becomes 4294967295. Still longer numbers end here too, as strtoll stops at the
    // largest long long.
    if (value > static_cast<long long>(UINT32_MAX)) return UINT32_MAX;
    // Anything below -2147483648 comes out as 2147483648, the unsigned form of that limit.
    if (value < INT32_MIN) return static_cast<uint32_t>(INT32_MIN);
    // Negative values in range wrap modulo 2^32, so "-1" gives 4294967295.
    return static_cast<uint32_t>(value);
}

// Passed to read_keyed as its special handler: false leaves the record to the table, true means it
// has been dealt with.
bool read_calibration_id(const ztp_key_value_record& record, tracker_status& out) {
    if (record.key != calibration_id_key) return false;
    out.calibration_id = text_to_u32(record.text);
    out.calibration_id_present = 1;
    return true;
}

// The size is taken from the source array, so out needs room for one whole point.
void copy_point(const ztp_param& param, float* out) {
    std::memcpy(out, param.value.point3, sizeof param.value.point3);
}

// Point i starts at out[3 * i], so point 2 fills out[6] to out[8]. The loop follows the answer's
// param_count, and the caller's buffer has to match it: 9 floats for three points, 24 for eight.
void copy_points(const ztp_message& response, float* out) {
    for (int32_t i = 0; i < response.param_count; ++i) copy_point(response.params[i], out + 3 * i);
}

} // namespace

tracker_error tracker_get_device_info(tracker_t* tracker, tracker_device_info* out) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (out == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, device_info.name);
    // The lambda captures by reference, so tracker_request has to finish with it before this
    // function returns.
    auto read = [&](const ztp_message& response) {
        copy_string(out->identity_1, response.params[0].value.string, sizeof out->identity_1);
        copy_string(out->identity_2, response.params[1].value.string, sizeof out->identity_2);
        copy_string(out->generation, response.params[2].value.string, sizeof out->generation);
        copy_string(out->identity_4, response.params[3].value.string, sizeof out->identity_4);
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, device_info, {}, tracker_read(read));
}

tracker_error tracker_get_properties(tracker_t* tracker, tracker_properties* out) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    // Tested ahead of out, so a tracker below this protocol gives not supported even for a null
    // out, and that result does not go through TRACKER_FAIL.
    if (!tracker_supports(tracker, properties.min_version)) return TRACKER_ERROR_NOT_SUPPORTED;
    if (out == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, properties.name);
    auto read = [&](const ztp_message& response) {
        return read_keyed<tracker_properties>(tracker, properties.name, response.params[0], property_fields, *out);
    };
    return tracker_request(tracker, properties, {}, tracker_read(read));
}

tracker_error tracker_get_status(tracker_t* tracker, tracker_status* out) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (out == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, status.name);
    auto read = [&](const ztp_message& response) {
        // read_keyed clears only the present words named in its table, and this one is not among
        // them. Without this line a reused record could show an id from an earlier call.
        out->calibration_id_present = 0;
        // Key 4 has no field; a flag under it is skipped like every other key without one.
        return read_keyed<tracker_status>(tracker, status.name, response.params[0], status_fields, *out,
                                          read_calibration_id);
    };
    return tracker_request(tracker, status, {}, tracker_read(read));
}

tracker_error tracker_get_capabilities(tracker_t* tracker, uint32_t flags[tracker_capability_count]) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (!tracker_supports(tracker, capabilities.min_version)) return TRACKER_ERROR_NOT_SUPPORTED;
    if (flags == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, capabilities.name);
    auto read = [&](const ztp_message& response) {
        // Starts at all zeros, so a capability the answer does not mention reads as 0.
        uint32_t found[tracker_capability_count] = {};
        (void)ztp_for_each_key_value(response.params[0], [&](const ztp_key_value_record& record) {
            // The key is the array index, and keys beyond the array are ignored. Unlike in
            // read_keyed, text that is not a flag counts as 0 and raises no error.
            if (record.key < tracker_capability_count) found[record.key] = ztp_parse_flag(record.text) == ZTP_FLAG_TRUE;
            return true;
        });
        // The caller's array is replaced as a whole once the walk is done. The size must come from
        // found, because flags is only a pointer here.
        std::memcpy(flags, found, sizeof found);
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, capabilities, {}, tracker_read(read));
}

tracker_error tracker_get_device_name(tracker_t* tracker, char name[tracker_name_bytes]) {
    return tracker_text_get(tracker, get_name, name);
}

tracker_error tracker_set_device_name(tracker_t* tracker, const char* name) {
    return tracker_text_set(tracker, set_name, name);
}

tracker_error tracker_get_display_area(tracker_t* tracker, float area[9]) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (area == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, get_area.name);
    auto read = [&](const ztp_message& response) {
        // Three points fill area[0] to area[8], the same layout that tracker_set_display_area
        // reads.
        copy_points(response, area);
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, get_area, {}, tracker_read(read));
}

tracker_error tracker_set_display_area(tracker_t* tracker, const float area[9]) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (area == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, set_area.name);
    // Corner i reads area[3 * i] to area[3 * i + 2], so corner(1) takes elements 3, 4 and 5. The
    // floats are widened to double for the argument, which loses nothing.
    const auto corner = [&](int i) {
        return ztp_arg_point3(static_cast<double>(area[3 * i]), static_cast<double>(area[3 * i + 1]),
                              static_cast<double>(area[3 * i + 2]));
    };
    return tracker_request(tracker, set_area, {corner(0), corner(1), corner(2)});
}

tracker_error tracker_display_area_writable(tracker_t* tracker, uint32_t* writable) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (writable == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, area_writable.name);
    auto read = [&](const ztp_message& response) {
        *writable = response.params[0].value.u32;
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, area_writable, {}, tracker_read(read));
}

tracker_error tracker_get_geometry_mounting(tracker_t* tracker, tracker_geometry_mounting* out) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (!tracker_supports(tracker, mounting.min_version)) return TRACKER_ERROR_NOT_SUPPORTED;
    if (out == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, mounting.name);
    auto read = [&](const ztp_message& response) {
        // Filled as a local first and copied out in one assignment, so any member not set below
        // reaches the caller as zero.
        tracker_geometry_mounting record{};
        record.value_1 = response.params[0].value.u32;
        record.value_2 = response.params[1].value.f32;
        record.angle = response.params[2].value.f32;
        copy_point(response.params[3], record.offset_1);
        copy_point(response.params[4], record.offset_2);
        *out = record;
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, mounting, {}, tracker_read(read));
}

tracker_error tracker_get_track_box(tracker_t* tracker, float box[24]) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (box == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, track_box.name);
    auto read = [&](const ztp_message& response) {
        // Eight points of three floats fill all 24 elements, in the order the answer gives them.
        copy_points(response, box);
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, track_box, {}, tracker_read(read));
}
