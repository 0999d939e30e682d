// Answering requests: each opcode's payload is read by the codec's own request descriptor, and one handler per
// opcode answers from the state.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "legacy_ztp/wire/md5.h"
#include "legacy_ztp/wire/requests.h"
#include "simulator/tracker/sim_internal.h"
#include "simulator/tracker/sim_wire.h"

namespace {

constexpr uint32_t offered_versions_max = 32;

// A request's payload values, in descriptor order; texts and blobs point into the received payload.
struct sim_args {
    ztp_arg values[ztp_request_fields_max];
    uint32_t count = 0;
    uint32_t array[offered_versions_max] = {};
    uint32_t array_count = 0;
};

using sim_handler = uint32_t (*)(sim_tracker& sim, sim_link& link, const sim_args& args, sim_out& out);

int read_arg(ztp_cursor& cursor, ztp_arg_kind kind, ztp_arg* arg, sim_args& args) {
    arg->kind = kind;
    switch (kind) {
    case ZTP_ARG_U32: return ztp_field_read_u32(cursor, &arg->u32);
    case ZTP_ARG_FIXED_FLOAT: return ztp_field_read_fixed_float(cursor, &arg->f32);
    case ZTP_ARG_FIXED_DOUBLE: return ztp_field_read_fixed_double(cursor, &arg->f64);
    case ZTP_ARG_STRING: return ztp_field_read_string(cursor, &arg->text);
    case ZTP_ARG_BLOB: {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (ztp_field_read_blob(cursor, &data, &size) != 0) return -1;
        arg->bytes = {data, size};
        return 0;
    }
    case ZTP_ARG_U32_ARRAY: {
        if (sim_read_u32_array(cursor, args.array, &args.array_count) != 0) return -1;
        args.array_count = std::min(args.array_count, offered_versions_max);
        arg->u32s = {args.array, args.array_count};
        return 0;
    }
    case ZTP_ARG_POINT3: {
        ztp_point3d point{};
        if (ztp_struct_read(cursor, ztp_point3d_layout, &point) != 0) return -1;
        arg->point[0] = point.x, arg->point[1] = point.y, arg->point[2] = point.z;
        return 0;
    }
    case ZTP_ARG_U32_PAIR: {
        ztp_u32_pair pair{};
        if (ztp_struct_read(cursor, ztp_u32_pair_layout, &pair) != 0) return -1;
        arg->pair[0] = pair.first, arg->pair[1] = pair.second;
        return 0;
    }
    case ZTP_ARG_LIST_HEADER: return ztp_field_read_list_header(cursor, &arg->list.count, &arg->list.item_type);
    case ZTP_ARG_STREAM: {
        uint32_t opcode = 0;
        if (ztp_field_read_u32(cursor, &opcode) != 0) return -1;
        arg->stream = ztp_stream_type_from_opcode(opcode);
        return 0;
    }
    }
    return -1;
}

// Reads every field the descriptor names, fixed ones included, and nothing more may follow.
bool read_args(ztp_cursor& cursor, const ztp_request& request, sim_args& args) {
    for (uint32_t i = 0; i < request.field_count; ++i) {
        if (read_arg(cursor, request.fields[i].kind, &args.values[i], args) != 0) return false;
    }
    args.count = request.field_count;
    return cursor.readable == 0;
}

bool offered(const sim_tracker_state& state, tracker_stream_type stream) {
    return std::find(state.stream_types.begin(), state.stream_types.end(), stream) != state.stream_types.end();
}

const char* flag_text(bool value) {
    return value ? "true" : "false";
}

void write_key_value(sim_out& out, uint32_t key, const std::string& text) {
    ztp_key_value_record record{key, {}};
    std::snprintf(record.text, sizeof record.text, "%s", text.c_str());
    out.record(ztp_key_value_layout, record);
}

void write_points(sim_out& out, const float* values, std::size_t points) {
    for (std::size_t i = 0; i < points; ++i) out.point3d(values + 3 * i);
}

uint32_t answer_nothing(sim_tracker&, sim_link&, const sim_args&, sim_out&) {
    return SIM_STATUS_OK;
}

// The newest version both sides speak; a tracker newer than every offered one still answers the newest offered.
uint32_t hello(sim_tracker& sim, sim_link& link, const sim_args& args, sim_out& out) {
    uint32_t chosen = 0;
    for (uint32_t i = 0; i < args.array_count; ++i) {
        if (args.array[i] <= sim.protocol_version) chosen = std::max(chosen, args.array[i]);
    }
    if (chosen == 0) return SIM_STATUS_NOT_SUPPORTED;
    link.version = chosen;
    out.u32(sim.faults.hello_version != 0 ? sim.faults.hello_version : chosen);
    return SIM_STATUS_OK;
}

uint32_t realm_state(sim_tracker& sim, sim_link& link, const sim_args&, sim_out& out) {
    out.u32(sim.realm.announced ? 1 : 0);
    out.u32(sim.realm.realm_id);
    out.u32(link.realm_open ? 1 : 0);
    return SIM_STATUS_OK;
}

uint32_t open_realm(sim_tracker& sim, sim_link&, const sim_args& args, sim_out& out) {
    if (!sim.realm.announced || args.values[0].u32 != sim.realm.realm_id) return SIM_STATUS_INVALID_PARAMETER;
    out.u32(sim.realm.challenge_words[0]);
    out.u32(sim.realm.challenge_words[1]);
    out.blob({reinterpret_cast<const uint8_t*>(sim.realm.challenge.data()), sim.realm.challenge.size()});
    return SIM_STATUS_OK;
}

// A wrong digest or words that are not those of the challenge refuse the answer as an invalid parameter.
uint32_t realm_response(sim_tracker& sim, sim_link& link, const sim_args& args, sim_out&) {
    uint8_t expected[md5_digest_bytes];
    hmac_md5({reinterpret_cast<const uint8_t*>(sim.realm.challenge.data()), sim.realm.challenge.size()}, sim.realm.key,
             expected);
    const ztp_bytes_arg& digest = args.values[2].bytes;
    const bool words_match =
        args.values[0].u32 == sim.realm.challenge_words[0] && args.values[1].u32 == sim.realm.challenge_words[1];
    if (!sim.realm.announced || !words_match || digest.size != md5_digest_bytes ||
        std::memcmp(digest.data, expected, md5_digest_bytes) != 0) {
        return SIM_STATUS_INVALID_PARAMETER;
    }
    link.realm_open = true;
    ++sim.realm_openings;
    return SIM_STATUS_OK;
}

// Calibration.

uint32_t calibration_start(sim_tracker& sim, sim_link&, const sim_args&, sim_out&) {
    if (sim.state.calibration_active) return SIM_STATUS_BAD_STATE;
    sim.state.calibration_active = true;
    sim.state.calibration_points.clear();
    sim.pending_notifications.push_back(ZTP_OPCODE_NOTIFY_CALIBRATION_STARTED);
    return SIM_STATUS_OK;
}

uint32_t calibration_stop(sim_tracker& sim, sim_link&, const sim_args&, sim_out&) {
    if (!sim.state.calibration_active) return SIM_STATUS_BAD_STATE;
    sim.state.calibration_active = false;
    sim.pending_notifications.push_back(ZTP_OPCODE_NOTIFY_CALIBRATION_STOPPED);
    return SIM_STATUS_OK;
}

uint32_t eye_of(uint32_t eye) {
    return eye == 1 || eye == 2 ? eye : ztp_eye_both;
}

uint32_t add_point(sim_tracker& sim, sim_tracker_calibration_point point) {
    if (!sim.state.calibration_active) return SIM_STATUS_BAD_STATE;
    const bool on_display = point.x >= 0 && point.x <= 1 && point.y >= 0 && point.y <= 1;
    if (!point.three_d && !on_display) return SIM_STATUS_INVALID_PARAMETER;
    sim.state.calibration_points.push_back(point);
    return SIM_STATUS_OK;
}

uint32_t add_point_2d(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    return add_point(sim, {args.values[0].f64, args.values[1].f64, 0, ztp_eye_both, false});
}

uint32_t add_point_3d(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    return add_point(sim, {args.values[0].f64, args.values[1].f64, args.values[2].f64, ztp_eye_both, true});
}

uint32_t add_point_per_eye(sim_tracker& sim, sim_link&, const sim_args& args, sim_out& out) {
    const uint32_t eye = eye_of(args.values[2].u32);
    const uint32_t status = add_point(sim, {args.values[0].f64, args.values[1].f64, 0, eye, false});
    if (status == SIM_STATUS_OK) out.u32(eye);
    return status;
}

// Removes the points at a place; a point of both eyes goes with any eye's removal.
uint32_t remove_points(sim_tracker& sim, double x, double y, double z, uint32_t eye, bool three_d) {
    if (!sim.state.calibration_active) return SIM_STATUS_BAD_STATE;
    std::erase_if(sim.state.calibration_points, [&](const sim_tracker_calibration_point& point) {
        return point.three_d == three_d && point.x == x && point.y == y && point.z == z &&
               (eye == ztp_eye_both || point.eye == eye || point.eye == ztp_eye_both);
    });
    return SIM_STATUS_OK;
}

uint32_t remove_point_2d(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    return remove_points(sim, args.values[0].f64, args.values[1].f64, 0, eye_of(args.values[2].u32), false);
}

uint32_t remove_point_3d(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    return remove_points(sim, args.values[0].f64, args.values[1].f64, args.values[2].f64, ztp_eye_both, true);
}

uint32_t calibration_clear(sim_tracker& sim, sim_link&, const sim_args&, sim_out&) {
    sim.state.calibration_points.clear();
    sim.state.calibration_data.clear();
    return SIM_STATUS_OK;
}

// The calibration blob: a magic word, the point count and each point's coordinates and eye.
constexpr uint8_t calibration_magic[4] = {'Z', 'S', 'C', 'B'};

void put_le(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> calibration_blob(const std::vector<sim_tracker_calibration_point>& points) {
    std::vector<uint8_t> blob(calibration_magic, calibration_magic + sizeof calibration_magic);
    put_le(blob, points.size(), 4);
    for (const sim_tracker_calibration_point& point : points) {
        for (double value : {point.x, point.y, point.z}) {
            uint64_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            put_le(blob, bits, 8);
        }
        put_le(blob, point.eye | (point.three_d ? 0x100u : 0u), 4);
    }
    return blob;
}

constexpr std::size_t calibration_point_bytes = 28;

bool calibration_blob_valid(const uint8_t* data, std::size_t size) {
    if (size < 8 || std::memcmp(data, calibration_magic, sizeof calibration_magic) != 0) return false;
    const uint32_t count =
        uint32_t{data[4]} | uint32_t{data[5]} << 8 | uint32_t{data[6]} << 16 | uint32_t{data[7]} << 24;
    return size == 8 + uint64_t{count} * calibration_point_bytes;
}

uint32_t compute(sim_tracker& sim) {
    if (!sim.state.calibration_active) return SIM_STATUS_BAD_STATE;
    if (sim.state.calibration_points.empty()) return SIM_STATUS_OPERATION_FAILED;
    sim.state.calibration_data = calibration_blob(sim.state.calibration_points);
    ++sim.state.calibration_id;
    sim.pending_notifications.push_back(ZTP_OPCODE_NOTIFY_CALIBRATION_ID);
    return SIM_STATUS_OK;
}

uint32_t compute_and_apply(sim_tracker& sim, sim_link&, const sim_args&, sim_out&) {
    return compute(sim);
}

uint32_t compute_and_apply_per_eye(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    const uint32_t status = compute(sim);
    if (status == SIM_STATUS_OK) out.u32(ztp_eye_both);
    return status;
}

uint32_t calibration_retrieve(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    if (sim.state.calibration_data.empty()) return SIM_STATUS_OPERATION_FAILED;
    out.blob(sim.state.calibration_data);
    return SIM_STATUS_OK;
}

uint32_t calibration_apply(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    const auto* data = static_cast<const uint8_t*>(args.values[0].bytes.data);
    const std::size_t size = args.values[0].bytes.size;
    if (!calibration_blob_valid(data, size)) return SIM_STATUS_INVALID_PARAMETER;
    sim.state.calibration_data.assign(data, data + size);
    ++sim.state.calibration_id;
    sim.pending_notifications.push_back(ZTP_OPCODE_NOTIFY_CALIBRATION_ID);
    return SIM_STATUS_OK;
}

// Streams.

uint32_t enumerate_stream_types(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.list_header(static_cast<uint32_t>(sim.state.stream_types.size()), ZTP_STRUCT_STREAM_TYPE_DESCRIPTION);
    for (tracker_stream_type stream : sim.state.stream_types) {
        ztp_stream_type_record record{};
        // The wire carries the stream's data opcode where the parsed record keeps its stream type.
        record.stream_type = static_cast<tracker_stream_type>(ztp_stream_type_to_opcode(stream));
        record.word = 1;
        std::snprintf(record.text_1, sizeof record.text_1, "stream-%u", static_cast<unsigned>(stream));
        std::snprintf(record.text_2, sizeof record.text_2, "simulated stream %u", static_cast<unsigned>(stream));
        out.record(ztp_stream_type_layout, record);
    }
    return SIM_STATUS_OK;
}

uint32_t enumerate_columns(sim_tracker& sim, sim_link&, const sim_args& args, sim_out& out) {
    const tracker_stream_type stream = args.values[0].stream;
    if (stream == TRACKER_STREAM_NONE || !offered(sim.state, stream)) return SIM_STATUS_INVALID_PARAMETER;
    const std::vector<sim_column_description> columns = sim_stream_columns(sim.state, stream);
    out.list_header(static_cast<uint32_t>(columns.size()), ZTP_STRUCT_COLUMN_DESCRIPTION);
    for (const sim_column_description& column : columns) {
        ztp_stream_column_record record{column.id, 0, 1, {}, {}};
        std::snprintf(record.text_1, sizeof record.text_1, "%s", column.name);
        std::snprintf(record.text_2, sizeof record.text_2, "%s", column.type);
        out.record(ztp_stream_column_layout, record);
    }
    return SIM_STATUS_OK;
}

uint32_t subscribe(sim_tracker& sim, sim_link& link, const sim_args& args, sim_out&) {
    const tracker_stream_type stream = args.values[0].stream;
    if (stream == TRACKER_STREAM_NONE || !offered(sim.state, stream)) return SIM_STATUS_NOT_SUPPORTED;
    link.subscriptions.insert(stream);
    return SIM_STATUS_OK;
}

uint32_t unsubscribe(sim_tracker&, sim_link& link, const sim_args& args, sim_out&) {
    link.subscriptions.erase(args.values[0].stream);
    return SIM_STATUS_OK;
}

// Identity and status.

uint32_t device_info(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    for (const std::string* text : {&sim.state.model, &sim.state.serial, &sim.state.generation, &sim.state.firmware}) {
        out.string(*text);
    }
    return SIM_STATUS_OK;
}

uint32_t properties(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    for (const auto& [key, text] : sim.state.properties) write_key_value(out, key, text);
    return SIM_STATUS_OK;
}

uint32_t capabilities(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.list_header(static_cast<uint32_t>(sim.state.capabilities.size()), ZTP_STRUCT_KEY_VALUE);
    for (uint32_t key = 0; key < sim.state.capabilities.size(); ++key) {
        write_key_value(out, key, flag_text(sim.state.capabilities[key]));
    }
    return SIM_STATUS_OK;
}

enum status_key : uint32_t {
    STATUS_REMOTE_WAKE = 0,
    STATUS_POWER_SAVE = 1,
    STATUS_EXCLUSIVE_MODE = 2,
    STATUS_PAUSED = 3,
    STATUS_FAULT = 5,
    STATUS_WARNING = 6,
    STATUS_CALIBRATION_ID = 7,
    STATUS_CALIBRATION_ACTIVE = 8,
};

uint32_t status(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    const sim_tracker_state& s = sim.state;
    write_key_value(out, STATUS_REMOTE_WAKE, flag_text(s.remote_wake));
    write_key_value(out, STATUS_POWER_SAVE, flag_text(s.power_save));
    write_key_value(out, STATUS_EXCLUSIVE_MODE, flag_text(s.exclusive_mode));
    write_key_value(out, STATUS_PAUSED, flag_text(s.paused));
    if (!s.fault.empty()) write_key_value(out, STATUS_FAULT, s.fault);
    if (!s.warning.empty()) write_key_value(out, STATUS_WARNING, s.warning);
    write_key_value(out, STATUS_CALIBRATION_ID, std::to_string(s.calibration_id));
    write_key_value(out, STATUS_CALIBRATION_ACTIVE, flag_text(s.calibration_active));
    return SIM_STATUS_OK;
}

uint32_t get_device_name(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.string(sim.state.device_name);
    return SIM_STATUS_OK;
}

uint32_t set_device_name(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    sim.state.device_name = args.values[0].text;
    return SIM_STATUS_OK;
}

// Geometry.

uint32_t get_display_area(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    write_points(out, sim.state.display_area.data(), 3);
    return SIM_STATUS_OK;
}

uint32_t set_display_area(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    if (sim.state.display_area_writable == 0) return SIM_STATUS_NOT_SUPPORTED;
    if (args.values[3].list.count != 0) return SIM_STATUS_INVALID_PARAMETER;
    for (int corner = 0; corner < 3; ++corner) {
        for (int axis = 0; axis < 3; ++axis) {
            sim.state.display_area[3 * corner + axis] = static_cast<float>(args.values[corner].point[axis]);
        }
    }
    sim.pending_notifications.push_back(ZTP_OPCODE_NOTIFY_DISPLAY_AREA);
    return SIM_STATUS_OK;
}

uint32_t display_area_writable(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.u32(sim.state.display_area_writable);
    return SIM_STATUS_OK;
}

uint32_t track_box(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    write_points(out, sim.state.track_box.data(), 8);
    return SIM_STATUS_OK;
}

uint32_t geometry_mounting(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    const sim_tracker_mounting& m = sim.state.mounting;
    out.u32(m.value_1);
    out.fixed_float(m.value_2);
    out.fixed_float(m.angle_degrees);
    out.point3d(m.offset_1);
    out.point3d(m.offset_2);
    return SIM_STATUS_OK;
}

uint32_t get_lens_configuration(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    write_points(out, sim.state.lens_configuration.data(), 2);
    return SIM_STATUS_OK;
}

uint32_t set_lens_configuration(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    for (int lens = 0; lens < 2; ++lens) {
        for (int axis = 0; axis < 3; ++axis) {
            sim.state.lens_configuration[3 * lens + axis] = static_cast<float>(args.values[lens].point[axis]);
        }
    }
    return SIM_STATUS_OK;
}

// Frequencies.

uint32_t get_output_frequency(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.fixed_float(sim.state.output_frequency);
    return SIM_STATUS_OK;
}

// The fixed-point form carries a frequency to within 1/65536 Hz.
constexpr float frequency_tolerance_hz = 0.001F;

uint32_t set_output_frequency(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    const float wanted = args.values[0].f32;
    const auto& offered_frequencies = sim.state.output_frequencies;
    const auto match = std::find_if(offered_frequencies.begin(), offered_frequencies.end(),
                                    [&](float f) { return std::fabs(f - wanted) < frequency_tolerance_hz; });
    if (match == offered_frequencies.end()) return SIM_STATUS_INVALID_PARAMETER;
    sim.state.output_frequency = *match;
    sim.pending_notifications.push_back(ZTP_OPCODE_NOTIFY_OUTPUT_FREQUENCY);
    return SIM_STATUS_OK;
}

uint32_t enumerate_output_frequencies(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.fixed_float_array(sim.state.output_frequencies);
    return SIM_STATUS_OK;
}

uint32_t get_frequencies(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.record(ztp_u32_pair_layout, sim.state.frequency);
    return SIM_STATUS_OK;
}

uint32_t set_frequencies(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    const ztp_u32_pair wanted{args.values[0].pair[0], args.values[0].pair[1]};
    const auto& pairs = sim.state.frequencies;
    if (std::none_of(pairs.begin(), pairs.end(),
                     [&](const ztp_u32_pair& p) { return p.first == wanted.first && p.second == wanted.second; })) {
        return SIM_STATUS_INVALID_PARAMETER;
    }
    sim.state.frequency = wanted;
    sim.pending_notifications.push_back(ZTP_OPCODE_NOTIFY_FREQUENCIES);
    return SIM_STATUS_OK;
}

uint32_t enumerate_frequencies(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.list_header(static_cast<uint32_t>(sim.state.frequencies.size()), ZTP_STRUCT_U32_PAIR);
    for (const ztp_u32_pair& pair : sim.state.frequencies) out.record(ztp_u32_pair_layout, pair);
    return SIM_STATUS_OK;
}

// Extensions and configuration keys.

uint32_t enable_extension(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    const uint32_t id = args.values[0].u32;
    const auto& all = sim.state.extensions;
    if (std::none_of(all.begin(), all.end(), [&](const ztp_extension_record& e) { return e.word_1 == id; })) {
        return SIM_STATUS_INVALID_PARAMETER;
    }
    sim.state.enabled_extensions.insert(id);
    return SIM_STATUS_OK;
}

void write_extensions(sim_out& out, const std::vector<ztp_extension_record>& extensions) {
    out.list_header(static_cast<uint32_t>(extensions.size()), ZTP_STRUCT_EXTENSION);
    for (const ztp_extension_record& extension : extensions) out.record(ztp_extension_layout, extension);
}

uint32_t enumerate_extensions(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    write_extensions(out, sim.state.extensions);
    return SIM_STATUS_OK;
}

uint32_t enumerate_enabled_extensions(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    std::vector<ztp_extension_record> enabled;
    for (const ztp_extension_record& extension : sim.state.extensions) {
        if (sim.state.enabled_extensions.count(extension.word_1) != 0) enabled.push_back(extension);
    }
    write_extensions(out, enabled);
    return SIM_STATUS_OK;
}

uint32_t configuration_key(sim_tracker& sim, sim_link&, const sim_args& args, sim_out& out) {
    const auto found = sim.state.configuration_keys.find(args.values[0].text);
    if (found == sim.state.configuration_keys.end()) return SIM_STATUS_INVALID_PARAMETER;
    const sim_tracker_config_value& value = found->second;
    constexpr uint32_t fixed_members = 4;
    const bool has_value = value.kind != ZTP_CONFIGURATION_NONE;
    out.struct_header(ztp_struct_word(ZTP_STRUCT_CONFIGURATION, fixed_members + (has_value ? 1 : 0)));
    out.string(found->first);
    for (uint32_t word : {1u, 0u, 0u}) out.u32(word);
    switch (value.kind) {
    case ZTP_CONFIGURATION_NONE: break;
    case ZTP_CONFIGURATION_U32: out.u32(value.u32); break;
    case ZTP_CONFIGURATION_S32: out.s32(value.s32); break;
    case ZTP_CONFIGURATION_DOUBLE: out.fixed_double(value.f64); break;
    case ZTP_CONFIGURATION_TEXT: out.string(value.text); break;
    }
    return SIM_STATUS_OK;
}

// Illumination, low blink and face type.

constexpr uint32_t lowblink_extension = 1;

uint32_t get_lowblink(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    if (sim.state.enabled_extensions.count(lowblink_extension) == 0) return SIM_STATUS_NOT_SUPPORTED;
    out.u32(sim.state.lowblink_mode);
    return SIM_STATUS_OK;
}

uint32_t set_lowblink(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    if (sim.state.enabled_extensions.count(lowblink_extension) == 0) return SIM_STATUS_NOT_SUPPORTED;
    if (args.values[0].u32 > 1) return SIM_STATUS_INVALID_PARAMETER;
    sim.state.lowblink_mode = args.values[0].u32;
    return SIM_STATUS_OK;
}

bool listed(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

uint32_t get_illumination_mode(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.string(sim.state.illumination_mode);
    return SIM_STATUS_OK;
}

uint32_t set_illumination_mode(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    if (!listed(sim.state.illumination_modes, args.values[0].text)) return SIM_STATUS_INVALID_PARAMETER;
    sim.state.illumination_mode = args.values[0].text;
    return SIM_STATUS_OK;
}

uint32_t enumerate_illumination_modes(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.string_array(sim.state.illumination_modes);
    return SIM_STATUS_OK;
}

uint32_t get_face_type(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.string(sim.state.face_type);
    return SIM_STATUS_OK;
}

// A face type cannot change under a running calibration.
uint32_t set_face_type(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    if (sim.state.calibration_active) return SIM_STATUS_BAD_STATE;
    if (!listed(sim.state.face_types, args.values[0].text)) return SIM_STATUS_INVALID_PARAMETER;
    sim.state.face_type = args.values[0].text;
    sim.pending_notifications.push_back(ZTP_OPCODE_NOTIFY_FACE_TYPE);
    return SIM_STATUS_OK;
}

uint32_t enumerate_face_types(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.string_array(sim.state.face_types);
    return SIM_STATUS_OK;
}

// Switches.

uint32_t switch_to(sim_tracker& sim, bool* flag, bool value, ztp_opcode notification) {
    *flag = value;
    if (notification != ZTP_OPCODE_NONE) sim.pending_notifications.push_back(notification);
    return SIM_STATUS_OK;
}

uint32_t power_save_on(sim_tracker& sim, sim_link&, const sim_args&, sim_out&) {
    return switch_to(sim, &sim.state.power_save, true, ZTP_OPCODE_NOTIFY_POWER_SAVE_ON);
}
uint32_t power_save_off(sim_tracker& sim, sim_link&, const sim_args&, sim_out&) {
    return switch_to(sim, &sim.state.power_save, false, ZTP_OPCODE_NOTIFY_POWER_SAVE_OFF);
}
uint32_t remote_wake_on(sim_tracker& sim, sim_link&, const sim_args&, sim_out&) {
    return switch_to(sim, &sim.state.remote_wake, true, ZTP_OPCODE_NONE);
}
uint32_t remote_wake_off(sim_tracker& sim, sim_link&, const sim_args&, sim_out&) {
    return switch_to(sim, &sim.state.remote_wake, false, ZTP_OPCODE_NONE);
}

uint32_t set_paused(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    if (args.values[0].u32 > 1) return SIM_STATUS_INVALID_PARAMETER;
    return switch_to(sim, &sim.state.paused, args.values[0].u32 == 1, ZTP_OPCODE_NOTIFY_DEVICE_PAUSED);
}

uint32_t get_enabled_eye(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.u32(sim.state.enabled_eye);
    return SIM_STATUS_OK;
}

uint32_t set_enabled_eye(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    const uint32_t eye = args.values[0].u32;
    if (eye < 1 || eye > 3) return SIM_STATUS_INVALID_PARAMETER;
    sim.state.enabled_eye = eye;
    sim.pending_notifications.push_back(ZTP_OPCODE_NOTIFY_ENABLED_EYE);
    return SIM_STATUS_OK;
}

// Pass-through requests.

uint32_t diagnostics_get_data(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.blob(sim.state.diagnostics_data);
    return SIM_STATUS_OK;
}

// A custom command is answered with its own bytes.
uint32_t custom_command(sim_tracker&, sim_link&, const sim_args& args, sim_out& out) {
    out.blob({static_cast<const uint8_t*>(args.values[0].bytes.data), args.values[0].bytes.size});
    return SIM_STATUS_OK;
}

struct sim_request_rule {
    const ztp_request* request;
    uint32_t min_version; // answered SIM_STATUS_NOT_SUPPORTED below it
    sim_handler handler;
};

constexpr uint32_t v0 = 0x10000;

// Every request of the catalogue, with the protocol version that introduced it.
const sim_request_rule rules[] = {
    {&ztp_request_hello, v0, hello},
    {&ztp_request_calibration_start, v0, calibration_start},
    {&ztp_request_calibration_stop, v0, calibration_stop},
    {&ztp_request_calibration_add_point, v0, add_point_2d},
    {&ztp_request_calibration_add_point_3d, 0x10004, add_point_3d},
    {&ztp_request_calibration_add_point_per_eye, 0x10008, add_point_per_eye},
    {&ztp_request_calibration_clear, v0, calibration_clear},
    {&ztp_request_calibration_compute_and_apply, v0, compute_and_apply},
    {&ztp_request_calibration_compute_and_apply_per_eye, 0x10008, compute_and_apply_per_eye},
    {&ztp_request_calibration_remove_point, v0, remove_point_2d},
    {&ztp_request_calibration_remove_point_3d, 0x10004, remove_point_3d},
    {&ztp_request_calibration_retrieve, v0, calibration_retrieve},
    {&ztp_request_calibration_apply, v0, calibration_apply},
    {&ztp_request_enumerate_stream_types, v0, enumerate_stream_types},
    {&ztp_request_enumerate_stream_type_columns, v0, enumerate_columns},
    {&ztp_request_subscribe, v0, subscribe},
    {&ztp_request_unsubscribe, v0, unsubscribe},
    {&ztp_request_get_configuration_key, v0, configuration_key},
    {&ztp_request_get_properties, 0x10004, properties},
    {&ztp_request_get_capabilities, 0x10007, capabilities},
    {&ztp_request_get_track_box, v0, track_box},
    {&ztp_request_get_device_info, v0, device_info},
    {&ztp_request_get_display_area, v0, get_display_area},
    {&ztp_request_set_display_area, v0, set_display_area},
    {&ztp_request_display_area_writable, 0x10001, display_area_writable},
    {&ztp_request_set_lens_configuration, v0, set_lens_configuration},
    {&ztp_request_get_lens_configuration, v0, get_lens_configuration},
    {&ztp_request_get_status, 0x10004, status},
    {&ztp_request_diagnostics_dump_images, v0, answer_nothing},
    {&ztp_request_diagnostics_get_data, v0, diagnostics_get_data},
    {&ztp_request_get_realm_state, v0, realm_state},
    {&ztp_request_get_output_frequency, v0, get_output_frequency},
    {&ztp_request_set_output_frequency, v0, set_output_frequency},
    {&ztp_request_enumerate_output_frequencies, v0, enumerate_output_frequencies},
    {&ztp_request_get_frequencies, v0, get_frequencies},
    {&ztp_request_set_frequencies, v0, set_frequencies},
    {&ztp_request_enumerate_frequencies, v0, enumerate_frequencies},
    {&ztp_request_get_device_name, v0, get_device_name},
    {&ztp_request_set_device_name, v0, set_device_name},
    {&ztp_request_enable_extension, v0, enable_extension},
    {&ztp_request_enumerate_extensions, v0, enumerate_extensions},
    {&ztp_request_enumerate_enabled_extensions, v0, enumerate_enabled_extensions},
    {&ztp_request_open_realm, v0, open_realm},
    {&ztp_request_realm_response, v0, realm_response},
    {&ztp_request_get_lowblinkmode, v0, get_lowblink},
    {&ztp_request_set_lowblinkmode, v0, set_lowblink},
    {&ztp_request_get_illumination_mode, v0, get_illumination_mode},
    {&ztp_request_set_illumination_mode, v0, set_illumination_mode},
    {&ztp_request_enumerate_illumination_modes, v0, enumerate_illumination_modes},
    {&ztp_request_get_geometry_mounting, 0x10002, geometry_mounting},
    {&ztp_request_power_save_activate, 0x10003, power_save_on},
    {&ztp_request_power_save_deactivate, 0x10003, power_save_off},
    {&ztp_request_remote_wake_activate, 0x10003, remote_wake_on},
    {&ztp_request_remote_wake_deactivate, 0x10003, remote_wake_off},
    {&ztp_request_set_paused, 0x10004, set_paused},
    {&ztp_request_set_enabled_eye, 0x10007, set_enabled_eye},
    {&ztp_request_get_enabled_eye, 0x10007, get_enabled_eye},
    {&ztp_request_get_face_type, v0, get_face_type},
    {&ztp_request_set_face_type, v0, set_face_type},
    {&ztp_request_enumerate_face_types, v0, enumerate_face_types},
    {&ztp_request_send_custom_command, 0x10002, custom_command},
};

const sim_request_rule* rule_of(uint32_t opcode) {
    for (const sim_request_rule& rule : rules) {
        if (rule.request->opcode == opcode) return &rule;
    }
    return nullptr;
}

bool realm_exchange(uint32_t opcode) {
    return opcode == ZTP_OPCODE_HELLO || opcode == ZTP_OPCODE_GET_REALM_STATE || opcode == ZTP_OPCODE_OPEN_REALM ||
           opcode == ZTP_OPCODE_REALM_RESPONSE;
}

// A payload that fits no response schema: nothing the client reads is a u64.
void write_malformed(sim_out& out) {
    out.check(ztp_cursor_put_u8(*out.cursor, ZTP_FIELD_U64));
    out.check(ztp_cursor_put_u32(*out.cursor, 8));
    out.check(ztp_cursor_put_u64(*out.cursor, 0x5151515151515151));
}

std::vector<uint8_t> recorded_frame(const ztp_frame_reader& frames) {
    std::vector<uint8_t> bytes(ztp_header_bytes + frames.header.payload_size);
    ztp_cursor cursor{};
    ztp_cursor_init(cursor, bytes.data(), static_cast<uint32_t>(bytes.size()));
    (void)ztp_header_put(cursor, frames.header);
    if (frames.header.payload_size > 0) {
        std::memcpy(bytes.data() + ztp_header_bytes, frames.payload_cursor.data, frames.header.payload_size);
    }
    return bytes;
}

// The answer's room: the largest blob any answer carries, besides what the fields take.
std::size_t answer_capacity(const sim_tracker& sim, const ztp_frame_header& request) {
    constexpr std::size_t fields_bytes = 64 * 1024;
    return fields_bytes + request.payload_size + sim.state.calibration_data.size() + sim.state.diagnostics_data.size() +
           sim.realm.challenge.size();
}

} // namespace

void sim_handle_request(sim_tracker& sim, sim_link& link) {
    const ztp_frame_header& header = link.frames.header;
    sim.requests.push_back({header.opcode, header.transaction_id, link.number, recorded_frame(link.frames)});
    sim.changed.notify_all();
    if (header.kind != ZTP_LETTER_REQUEST) return;
    if (sim.faults.drop_on.count(header.opcode) != 0) {
        sim_close_link(sim, link);
        return;
    }

    sim_frame answer(answer_capacity(sim, header));
    uint32_t status = SIM_STATUS_OK;
    const sim_request_rule* rule = rule_of(header.opcode);
    const auto injected = sim.faults.error_status.find(header.opcode);
    if (injected != sim.faults.error_status.end()) {
        status = injected->second;
    } else if (rule == nullptr || (header.opcode != ZTP_OPCODE_HELLO && link.version < rule->min_version)) {
        status = SIM_STATUS_NOT_SUPPORTED;
    } else if (sim.realm.announced && !link.realm_open && sim.realm.closed_status != SIM_STATUS_OK &&
               !realm_exchange(header.opcode)) {
        status = sim.realm.closed_status;
    } else if (sim.faults.malformed_response.count(header.opcode) != 0) {
        write_malformed(answer.out);
    } else {
        ztp_cursor payload{};
        ztp_cursor_init(payload, nullptr, 0);
        if (header.payload_size > 0) payload = link.frames.payload_cursor;
        sim_args args;
        status = read_args(payload, *rule->request, args) ? rule->handler(sim, link, args, answer.out)
                                                          : SIM_STATUS_INVALID_PARAMETER;
    }
    std::vector<uint8_t> frame;
    if (answer.finish(ZTP_LETTER_RESPONSE, header.transaction_id, header.opcode, status)) {
        frame = std::move(answer.bytes);
    } else {
        sim_frame failure(0);
        (void)failure.finish(ZTP_LETTER_RESPONSE, header.transaction_id, header.opcode, SIM_STATUS_INTERNAL);
        frame = std::move(failure.bytes);
    }

    std::vector<ztp_opcode> notifications;
    notifications.swap(sim.pending_notifications);
    const auto late = sim.faults.delay_ms.find(header.opcode);
    if (late != sim.faults.delay_ms.end()) {
        sim.delayed.push_back(
            {sim_tracker_pc_clock_us() + int64_t{late->second} * 1000, link.number, std::move(frame)});
    } else {
        // The announcements of a change leave with its answer in one write, so that a client on TCP does not
        // wait out its delayed acknowledgement for them.
        for (ztp_opcode opcode : notifications) {
            std::vector<uint8_t> notification;
            if (sim_build_notification(sim, opcode, &notification)) {
                frame.insert(frame.end(), notification.begin(), notification.end());
            }
        }
        (void)sim_send_frame(sim, link, frame);
    }
    for (const auto& other : sim.links) {
        const bool already_told = late == sim.faults.delay_ms.end() && other.get() == &link;
        if (already_told || other->closed || !other->hello_seen || other->channel != sim_channel_main) continue;
        for (ztp_opcode opcode : notifications) {
            std::vector<uint8_t> notification;
            if (sim_build_notification(sim, opcode, &notification)) (void)sim_send_frame(sim, *other, notification);
        }
    }
}
