// The settings a client reads and changes: geometry, output frequencies, illumination, face type, the enabled
// eye and the switches. A change that a tracker announces queues its notification.

#include <algorithm>
#include <cmath>

#include "simulator/tracker/sim_answers.h"

namespace {

void write_points(sim_out& out, const float* values, std::size_t points) {
    for (std::size_t i = 0; i < points; ++i) out.point3d(values + 3 * i);
}

// The first `points` arguments, each a point, into consecutive x, y, z triples.
void read_points(const sim_args& args, float* values, std::size_t points) {
    for (std::size_t i = 0; i < points; ++i) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            values[3 * i + axis] = static_cast<float>(args.values[i].point[axis]);
        }
    }
}

uint32_t get_display_area(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    write_points(out, sim.state.display_area.data(), 3);
    return SIM_STATUS_OK;
}

uint32_t set_display_area(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    if (sim.state.display_area_writable == 0) return SIM_STATUS_NOT_SUPPORTED;
    if (args.values[3].list.count != 0) return SIM_STATUS_INVALID_PARAMETER;
    read_points(args, sim.state.display_area.data(), 3);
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
    read_points(args, sim.state.lens_configuration.data(), 2);
    return SIM_STATUS_OK;
}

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

} // namespace

// Geometry, frequency, mode and switch requests.
const sim_request_rule settings_rules_table[] = {
    {&ztp_request_get_track_box, sim_protocol_oldest, track_box},
    {&ztp_request_get_display_area, sim_protocol_oldest, get_display_area},
    {&ztp_request_set_display_area, sim_protocol_oldest, set_display_area},
    {&ztp_request_display_area_writable, 0x10001, display_area_writable},
    {&ztp_request_set_lens_configuration, sim_protocol_oldest, set_lens_configuration},
    {&ztp_request_get_lens_configuration, sim_protocol_oldest, get_lens_configuration},
    {&ztp_request_get_output_frequency, sim_protocol_oldest, get_output_frequency},
    {&ztp_request_set_output_frequency, sim_protocol_oldest, set_output_frequency},
    {&ztp_request_enumerate_output_frequencies, sim_protocol_oldest, enumerate_output_frequencies},
    {&ztp_request_get_frequencies, sim_protocol_oldest, get_frequencies},
    {&ztp_request_set_frequencies, sim_protocol_oldest, set_frequencies},
    {&ztp_request_enumerate_frequencies, sim_protocol_oldest, enumerate_frequencies},
    {&ztp_request_get_lowblinkmode, sim_protocol_oldest, get_lowblink},
    {&ztp_request_set_lowblinkmode, sim_protocol_oldest, set_lowblink},
    {&ztp_request_get_illumination_mode, sim_protocol_oldest, get_illumination_mode},
    {&ztp_request_set_illumination_mode, sim_protocol_oldest, set_illumination_mode},
    {&ztp_request_enumerate_illumination_modes, sim_protocol_oldest, enumerate_illumination_modes},
    {&ztp_request_get_geometry_mounting, 0x10002, geometry_mounting},
    {&ztp_request_power_save_activate, 0x10003, power_save_on},
    {&ztp_request_power_save_deactivate, 0x10003, power_save_off},
    {&ztp_request_remote_wake_activate, 0x10003, remote_wake_on},
    {&ztp_request_remote_wake_deactivate, 0x10003, remote_wake_off},
    {&ztp_request_set_paused, 0x10004, set_paused},
    {&ztp_request_set_enabled_eye, 0x10007, set_enabled_eye},
    {&ztp_request_get_enabled_eye, 0x10007, get_enabled_eye},
    {&ztp_request_get_face_type, sim_protocol_oldest, get_face_type},
    {&ztp_request_set_face_type, sim_protocol_oldest, set_face_type},
    {&ztp_request_enumerate_face_types, sim_protocol_oldest, enumerate_face_types},
};
const std::span<const sim_request_rule> sim_settings_rules = settings_rules_table;
