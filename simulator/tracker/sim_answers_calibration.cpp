// Calibrations: points collected per eye or in space, a computed result kept as the applied calibration, and
// the blob it travels in.

#include <cstring>
#include <vector>

#include "simulator/tracker/sim_answers.h"

namespace {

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

} // namespace

// Calibration requests.
const sim_request_rule calibration_rules_table[] = {
    {&ztp_request_calibration_start, sim_protocol_oldest, calibration_start},
    {&ztp_request_calibration_stop, sim_protocol_oldest, calibration_stop},
    {&ztp_request_calibration_add_point, sim_protocol_oldest, add_point_2d},
    {&ztp_request_calibration_add_point_3d, 0x10004, add_point_3d},
    {&ztp_request_calibration_add_point_per_eye, 0x10008, add_point_per_eye},
    {&ztp_request_calibration_clear, sim_protocol_oldest, calibration_clear},
    {&ztp_request_calibration_compute_and_apply, sim_protocol_oldest, compute_and_apply},
    {&ztp_request_calibration_compute_and_apply_per_eye, 0x10008, compute_and_apply_per_eye},
    {&ztp_request_calibration_remove_point, sim_protocol_oldest, remove_point_2d},
    {&ztp_request_calibration_remove_point_3d, 0x10004, remove_point_3d},
    {&ztp_request_calibration_retrieve, sim_protocol_oldest, calibration_retrieve},
    {&ztp_request_calibration_apply, sim_protocol_oldest, calibration_apply},
};
const std::span<const sim_request_rule> sim_calibration_rules = calibration_rules_table;
