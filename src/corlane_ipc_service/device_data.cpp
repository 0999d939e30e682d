#include "corlane_ipc_service/device_data.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "corlane_ipc_service/clis_log.h"
#include "corlane_ipc_service/device.h"
#include "corlane_ipc_service/device_context.h"
#include "corlane_ipc_service/device_traffic.h"

namespace {

uint8_t valid(uint32_t validity) {
    return validity == 1 ? 1 : 0;
}
uint8_t nonzero(uint32_t word) {
    return word != 0 ? 1 : 0;
}

// What one callback makes, and the names it logs under: the warnings for an empty pool and a full ring keep the
// texts that the service has always written, misspellings and borrowed names included.
struct package_kind {
    uint32_t operation;
    uint32_t id;
    const char* callback;
    const char* no_message;
    const char* not_queued;
};

constexpr uint32_t stream = CLP_OPERATION_ENUM_STREAM_PACKAGE;
constexpr uint32_t compound = CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE;
constexpr uint32_t property = CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION;

constexpr package_kind packages[] = {
    {stream, CLP_STREAM_ENUM_GAZE_POINT, "gaze_point_callback",
     "Failed to allocate message (gaze_point) from message pool", "Failed to write package (gaze_point) to buffer"},
    {stream, CLP_STREAM_ENUM_GAZE_ORIGIN, "gaze_origin_callback",
     "Failed to allocate message (gaze_origin) from message pool", "Failed to write package (gaze_origin) to buffer"},
    {stream, CLP_STREAM_ENUM_EYE_POSITION_NORMALIZED, "eye_position_normalized_callback",
     "Failed to allocate message (eye_position_normalized) from message pool",
     "Failed to write package (eye_position_normalized) to buffer"},
    {stream, CLP_STREAM_ENUM_ADVANCED_GAZE, "advanced_gaze_callback",
     "Failed to allocate message (advance_gaze) from message pool",
     "Failed to write package (advanced_gaze) to buffer"},
    {stream, CLP_STREAM_ENUM_HEADPOSE, "head_pose_callback", "Failed to allocate message (head_pose) from message pool",
     "Failed to write package (head_pose) to buffer"},
    {stream, CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_POSITION, "low_frequency_head_position_callback",
     "Failed to allocate message (low_frequency_head_position) from message pool",
     "Failed to write package (low_frequency_head_position) to buffer"},
    {stream, CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_ROTATION, "low_frequency_head_rotation_callback",
     "Failed to allocate message (low_frequency_head_rotation) from message pool",
     "Failed to write package (low_frequency_head_rotation) to buffer"},
    {stream, CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION, "multiple_faces_position_callback",
     "Failed to allocate message (multiple_faces_position) from message pool",
     "Failed to write package (multiple_faces_position) to buffer"},
    {stream, CLP_STREAM_ENUM_IMAGE_COLLECTION, "image_collection_callback",
     "Failed to allocate message (image_collection) from message pool",
     "Failed to write package (image_collection) to buffer"},
    {stream, CLP_STREAM_ENUM_CUSTOM, "custom_callback", "Failed to allocate message (custom) from message pool",
     "Failed to write package (custom) to buffer"},
    {stream, CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE, "wearable_limited_image_callback",
     "Failed to allocate message (wearable_limited_image) from message pool",
     "Failed to write package (wearable_limited_image) to buffer"},
    {stream, CLP_STREAM_ENUM_WEARABLE_FOVEATED, "wearable_foveated_callback",
     "Failed to allocate message (wearable_foveated_gaze) from message pool",
     "Failed to write package (wearable_foveated_gaze) to buffer"},
    {stream, CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE, "diagnostics_image_callback",
     "Failed to allocate message (diagnostics_image) from message pool",
     "Failed to write package (diagnostics_image) to buffer"},
    {stream, CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE, "secondary_camera_image_callback",
     "Failed to allocate message (secondary_camera_image) from message pool",
     "Failed to write package (secondary_camera_image) to buffer"},
    {compound, CLP_COMPOUND_STREAM_ENUM_WEARABLE, "wearable_callback",
     "Failed to allocate message (wearable) from message pool", "Failed to write package (wearable) to buffer"},
    {compound, CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ, "user_position_guide_callback",
     "Failed to allocate message (user_position_guide) from message pool",
     "Failed to write package (user_position_guide) to buffer"},
    {compound, CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER, "wearable_consumer_callback",
     "Failed to allocate message (wearable) from message pool", "Failed to write package (wearable) to buffer"},
    {compound, CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED, "wearable_advanced_callback",
     "Failed to allocate message (wearable) from message pool", "Failed to write package (wearable) to buffer"},
    {property, CLP_PROPERTY_ENUM_DISPLAY_AREA, "display_area_changed_callback",
     "Failed to allocate message (display_area) from message pool", "Failed to write package (display_area) to buffer"},
    {property, CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE, "power_save_active_callback",
     "Failed to allocate message (power_save_active) from message pool",
     "Failed to write package (power_save_active) to buffer"},
    {property, CLP_PROPERTY_ENUM_DEVICE_PAUSED, "device_paused_changed_callback",
     "Failed to allocate message (device_paused) from message pool",
     "Failed to write package (device_paused) to buffer"},
    {property, CLP_PROPERTY_ENUM_EXCLUSIVE_MODE, "exclusive_mode_callback",
     "Failed to allocate message (exclusive_mode) from message pool",
     "Failed to write package (exclusive_mode) to buffer"},
    {property, CLP_PROPERTY_ENUM_CALIBRATION_ID, "calibration_id_callback",
     "Failed to allocate message (calibration_id) from message pool",
     "Failed to write package (calibration_id) to buffer"},
    {property, CLP_PROPERTY_ENUM_CALIBRATION_ACTIVE, "calibration_active_callback",
     "Failed to allocate message (calibration_active) from message pool",
     "Failed to write package (calibration_active) to buffer"},
    {property, CLP_PROPERTY_ENUM_USER_PRESENCE, "user_presence_callback",
     "Failed to allocate message (user_presence) from message pool",
     "Failed to write package (user_presence) to buffer"},
    {property, CLP_PROPERTY_ENUM_FACE_ID_STATE, "face_id_state_callback",
     "Failed to allocate message (face_id_state) from message pool",
     "Failed to write package (face_id_status) to buffer"},
    {property, CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS, "face_id_parameters_callback",
     "Failed to allocate message (face_id_status) from message pool",
     "Failed to write package (face_id_status) to buffer"},
    {property, CLP_PROPERTY_ENUM_TRACK_BOX_COMBINED_GAZE, "track_box_combined_gaze_callback",
     "Failed to allocate message (track box) from message pool", "Failed to write package (track box) to buffer"},
    {property, CLP_PROPERTY_ENUM_ENABLED_EYE, "enabled_eye_callback",
     "Failed to allocate message (enabled_eye) from message pool", "Failed to write package (enabled_eye) to buffer"},
    {property, CLP_PROPERTY_ENUM_DISPLAY_ID, "display_id_callback",
     "Failed to allocate message (display_id) from message pool", "Failed to write package (display_id) to buffer"},
};

constexpr std::size_t package_index(uint32_t operation, uint32_t id) {
    std::size_t at = 0;
    while (at < std::size(packages) && (packages[at].operation != operation || packages[at].id != id)) {
        ++at;
    }
    return at;
}

// One sample on its way: the device, its package's row and the message being filled.
struct delivery {
    clis_device_t* device;
    const package_kind& kind;
    clp_packet* package;

    void log(uint32_t level, const char* text) const {
        clis_log(&device->log, level, category(device), __FILE__, kind.callback, __LINE__, "%s", text);
    }

    // A copy of the module's bytes that the message owns; false when it cannot be made. A size of 0 gives NULL.
    bool copy(clp_blob& blob, const void* data, uint64_t size) const {
        blob = {};
        if (size == 0 || data == nullptr) {
            return true;
        }
        const custom_alloc& alloc = device->service->alloc;
        auto* bytes = static_cast<uint8_t*>(alloc.malloc_func(alloc.ctx, size));
        if (bytes == nullptr) {
            return false;
        }
        std::memcpy(bytes, data, size);
        blob = {bytes, size};
        device_adopt_buffers(device, package);
        return true;
    }
};

// Fills the package from the module's record; false sends nothing and returns the message to the pool.
template <typename Record>
using convert_fn = bool (*)(const delivery& at, const Record& in);

template <uint32_t Operation, uint32_t Id, typename Record>
void send(const Record* record, void* user, convert_fn<Record> convert) {
    constexpr std::size_t row = package_index(Operation, Id);
    static_assert(row < std::size(packages), "every package has a row");
    if (user == nullptr || record == nullptr) {
        return;
    }
    auto* device = static_cast<clis_device_t*>(user);
    const package_kind& kind = packages[row];
    // Property changes may use the reserve that stream samples leave for requests and notifications.
    clp_packet* package = device_take_message(device, Operation != property);
    const delivery at{device, kind, package};
    if (package == nullptr) {
        at.log(LOG_LEVEL_WARNING, kind.no_message);
        return;
    }
    package->operation = Operation;
    package->id = Id;
    // The first value after a subscription reaches the subscriber in its response, so only changes go out.
    const bool sent = convert(at, *record) && (Operation != property || !property_cache_set(&device->property_cache, Id,
                                                                                            &package->record.property));
    if (!sent) {
        device_return_message(device, package);
    } else if (!device_queue_package(device, package)) {
        at.log(LOG_LEVEL_WARNING, kind.not_queued);
        device_return_message(device, package);
    }
}

// --- Pieces that several records share ------------------------------------------------------------------------

void fill_eye_pair(clp_eye_pair_record& out, const platmod_eye_pair_t& in) {
    out.timestamp_us = in.timestamp_us;
    out.left_valid = valid(in.left_validity);
    out.right_valid = valid(in.right_validity);
    for (int axis = 0; axis < 3; ++axis) {
        out.left[axis] = in.left[axis];
        out.right[axis] = in.right[axis];
    }
}

void fill_vector(uint8_t& out_valid, float (&out)[3], const platmod_vector_block_t& in) {
    out_valid = valid(in.validity);
    std::copy(std::begin(in.value), std::end(in.value), out);
}

void fill_point(uint8_t& out_valid, float (&out)[2], const platmod_point_block_t& in) {
    out_valid = valid(in.validity);
    std::copy(std::begin(in.value), std::end(in.value), out);
}

// The combined part of the consumer and the advanced wearable records, which the protocol spells out in both.
template <typename Out>
void fill_combined(Out& out, const platmod_wearable_combined_t& in) {
    fill_vector(out.combined_origin_valid, out.combined_origin, in.origin);
    fill_vector(out.combined_direction_valid, out.combined_direction, in.direction);
    out.convergence_distance_valid = valid(in.convergence_distance_validity);
    out.convergence_distance = in.convergence_distance;
    out.improve_user_position = valid(in.improve_user_position);
    out.increase_eye_relief = valid(in.increase_eye_relief);
}

void convert_advanced_gaze_eye(clp_advanced_gaze_eye& out, const platmod_advanced_gaze_eye_t& in) {
    out.origin_valid = valid(in.position_validity);
    for (int axis = 0; axis < 3; ++axis) {
        out.origin_and_position[axis] = in.gaze_origin[axis];
        out.origin_and_position[3 + axis] = in.eye_position_normalized[axis];
        out.gaze_points[axis] = in.gaze_point_3d[axis];
        out.eyeball_centre[axis] = in.eyeball_center[axis];
    }
    out.gaze_point_valid = valid(in.gaze_point_validity);
    out.gaze_points[3] = in.gaze_point_2d[0];
    out.gaze_points[4] = in.gaze_point_2d[1];
    out.eyeball_centre_valid = valid(in.eyeball_center_validity);
    out.pupil_diameter_valid = valid(in.pupil_validity);
    out.pupil_diameter = in.pupil_diameter;
}

void convert_wearable_eye(clp_wearable_eye& out, const platmod_wearable_eye_t& in) {
    fill_vector(out.origin_valid, out.origin, in.gaze_vector_1);
    fill_vector(out.direction_valid, out.direction, in.gaze_vector_2);
    out.pupil_diameter_valid = valid(in.scalar_1.validity);
    out.pupil_diameter = in.scalar_1.value;
    out.eye_openness_valid = valid(in.scalar_2.validity);
    out.eye_openness = in.scalar_2.value;
    fill_point(out.pupil_position_valid, out.pupil_position, in.pupil_position);
    // The position guide block is the module's reserved words: a validity, then x and y.
    out.position_guide_valid = valid(in.reserved[0]);
    std::memcpy(&out.position_guide[0], &in.reserved[1], sizeof(float));
    std::memcpy(&out.position_guide[1], &in.reserved[2], sizeof(float));
}

void convert_wearable_consumer_eye(clp_consumer_eye& out, const platmod_consumer_eye_t& in) {
    fill_point(out.pupil_position_valid, out.pupil_position, in.pupil_position);
    fill_point(out.position_guide_valid, out.position_guide, in.position_guide);
    out.eye_openness_valid = nonzero(in.eye_openness_valid);
    out.eye_closed = nonzero(in.eye_closed);
}

void convert_wearable_advanced_eye(clp_advanced_wearable_eye& out, const platmod_advanced_wearable_eye_t& in) {
    fill_vector(out.origin_valid, out.origin, in.origin);
    fill_vector(out.direction_valid, out.direction, in.direction);
    out.pupil_diameter_valid = valid(in.pupil_diameter.validity);
    out.pupil_diameter = in.pupil_diameter.value;
    fill_point(out.pupil_position_valid, out.pupil_position, in.pupil_position);
    fill_point(out.position_guide_valid, out.position_guide, in.position_guide);
    out.eye_openness_valid = nonzero(in.eye_openness_valid);
    out.eye_closed = nonzero(in.eye_closed);
}

uint32_t tracking_improvement_map(uint32_t value) {
    return value <= 4 ? value + 1 : 0;
}

// A count from the module, kept inside the protocol record's capacity.
int32_t bounded(int32_t count, int32_t capacity) {
    return std::clamp(count, 0, capacity);
}

// A payload whose size and data disagree is no sample at all.
bool consistent(uint64_t size, const void* data) {
    return (size != 0) == (data != nullptr);
}

// --- Streams --------------------------------------------------------------------------------------------------

bool convert_gaze_point(const delivery& at, const platmod_gaze_point_t& in) {
    clp_gaze_point_record& out = at.package->record.stream.gaze_point;
    out.timestamp_us = in.timestamp_us;
    out.valid = valid(in.validity);
    out.point[0] = in.x;
    out.point[1] = in.y;
    return true;
}

bool convert_gaze_origin(const delivery& at, const platmod_eye_pair_t& in) {
    fill_eye_pair(at.package->record.stream.gaze_origin, in);
    return true;
}

bool convert_eye_position(const delivery& at, const platmod_eye_pair_t& in) {
    fill_eye_pair(at.package->record.stream.eye_position_normalized, in);
    return true;
}

bool convert_head_pose(const delivery& at, const platmod_head_pose_t& in) {
    clp_headpose_record& out = at.package->record.stream.headpose;
    out.timestamp_us = in.timestamp_us;
    out.position_valid = valid(in.position_validity);
    for (int axis = 0; axis < 3; ++axis) {
        out.position[axis] = out.position_valid != 0 ? in.position[axis] : 0.0F;
        out.rotation_valid[axis] = valid(in.rotation_validity[axis]);
        out.rotation[axis] = in.rotation[axis];
    }
    return true;
}

void fill_low_frequency_head(clp_low_frequency_head_record& out, const platmod_low_frequency_head_t& in) {
    out.timestamp_us = in.timestamp_us;
    out.valid = valid(in.validity);
    std::copy(std::begin(in.value), std::end(in.value), out.value);
}

bool convert_head_position(const delivery& at, const platmod_low_frequency_head_t& in) {
    fill_low_frequency_head(at.package->record.stream.low_frequency_head_position, in);
    return true;
}

bool convert_head_rotation(const delivery& at, const platmod_low_frequency_head_t& in) {
    fill_low_frequency_head(at.package->record.stream.low_frequency_head_rotation, in);
    return true;
}

bool convert_advanced_gaze(const delivery& at, const platmod_advanced_gaze_t& in) {
    clp_advanced_gaze_record& out = at.package->record.stream.advanced_gaze;
    out.timestamp_us = in.timestamp_us;
    convert_advanced_gaze_eye(out.left, in.left);
    convert_advanced_gaze_eye(out.right, in.right);
    return true;
}

bool convert_multiple_faces(const delivery& at, const platmod_multiple_faces_position_t& in) {
    clp_multiple_faces_record& out = at.package->record.stream.multiple_faces_position;
    out.timestamp_us = in.timestamp_us;
    out.count = bounded(in.count, std::min(clp_multiple_faces_max, platmod_faces_max));
    for (int32_t face = 0; face < out.count; ++face) {
        std::copy(std::begin(in.positions[face]), std::end(in.positions[face]), out.positions[face]);
    }
    return true;
}

bool convert_custom(const delivery& at, const platmod_custom_data_t& in) {
    clp_custom_stream_record& out = at.package->record.stream.custom;
    out.custom_stream_id = in.custom_stream_id;
    return at.copy(out.data, in.data, in.size);
}

bool convert_image_collection(const delivery& at, const platmod_image_collection_t& in) {
    clp_image_collection_record& out = at.package->record.stream.image_collection;
    out.timestamp_us = in.timestamp_us;
    std::copy(std::begin(in.header), std::end(in.header), out.header);
    out.image_count = bounded(in.item_count, std::min(clp_image_collection_images_max, platmod_collection_items_max));
    for (int32_t image = 0; image < out.image_count; ++image) {
        std::copy(std::begin(in.items[image]), std::end(in.items[image]), out.images[image]);
    }
    std::copy(std::begin(in.values), std::end(in.values), out.info);
    out.region_count =
        bounded(in.entry_count, std::min(clp_image_collection_regions_max, platmod_collection_entries_max));
    for (int32_t region = 0; region < out.region_count; ++region) {
        std::copy(std::begin(in.entries[region]), std::end(in.entries[region]), out.regions[region]);
    }
    return at.copy(out.pixels, in.payload, in.payload_size);
}

bool convert_limited_image(const delivery& at, const platmod_wearable_limited_image_t& in) {
    clp_wearable_limited_image_record& out = at.package->record.stream.wearable_limited_image;
    out.timestamp_us = in.timestamp_us;
    out.word = in.word;
    for (int image = 0; image < 2; ++image) {
        const platmod_limited_image_t& from = in.images[image];
        std::copy(std::begin(from.words), std::end(from.words), out.images[image].words);
        if (!at.copy(out.images[image].data, from.data, from.size)) {
            return false;
        }
    }
    return true;
}

bool convert_foveated(const delivery& at, const platmod_wearable_foveated_gaze_t& in) {
    clp_wearable_foveated_record& out = at.package->record.stream.wearable_foveated;
    out.timestamp_us = in.timestamp_us;
    if (in.tracking_state <= 2) {
        out.values[0] = in.tracking_state;
    } else {
        at.log(LOG_LEVEL_WARNING, "Received unknown wearable foveated tracking state ");
    }
    std::copy(std::begin(in.values), std::end(in.values), out.values + 1);
    return true;
}

// The image copies that cannot be made are errors here: those images are asked for one at a time.
bool copy_image(const delivery& at, clp_blob& blob, const void* data, uint64_t size) {
    if (!at.copy(blob, data, size)) {
        at.log(LOG_LEVEL_ERROR, "MEMORY ALLOCATION FAILED ");
        return false;
    }
    return true;
}

bool convert_diagnostics_image(const delivery& at, const platmod_diagnostics_image_t& in) {
    clp_diagnostics_image_record& out = at.package->record.stream.diagnostics_image;
    out.timestamp_us = in.timestamp_us;
    out.first_word = in.bits_per_pixel;
    out.second_word = in.padding_bits_per_pixel;
    out.region_count = bounded(in.region_count, std::min(clp_diagnostics_regions_max, platmod_diagnostics_regions_max));
    for (int32_t at_region = 0; at_region < out.region_count; ++at_region) {
        const platmod_diagnostics_region_t& region = in.regions[at_region];
        uint32_t* words = out.regions[at_region];
        words[0] = region.word;
        words[1] = region.offset[0];
        words[2] = region.offset[1];
        words[3] = region.width;
        words[4] = region.height;
        words[5] = region.reserved[0];
        words[6] = region.reserved[1];
    }
    if (in.image_type <= 2) {
        out.image_type = in.image_type + 1;
    } else {
        at.log(LOG_LEVEL_WARNING, "Received unknown diagnostics image type ");
    }
    return copy_image(at, out.image, in.data, in.size);
}

bool convert_secondary_camera(const delivery& at, const platmod_secondary_camera_image_t& in) {
    clp_secondary_camera_image_record& out = at.package->record.stream.secondary_camera_image;
    out.timestamp_us = in.timestamp_us;
    std::copy(std::begin(in.values), std::end(in.values), out.values);
    return copy_image(at, out.image, in.data, in.size);
}

// --- Compound streams -----------------------------------------------------------------------------------------

bool convert_wearable(const delivery& at, const platmod_wearable_t& in) {
    if (in.tracking_improvement_count > static_cast<uint32_t>(clp_tracking_improvements_max)) {
        at.log(LOG_LEVEL_WARNING, "No of tracking improvements are bigger than the array size");
        return false;
    }
    clp_wearable_record& out = at.package->record.compound_stream.wearable;
    out.timestamp_us = in.timestamp_us;
    out.header[0] = in.header_1;
    out.header[1] = in.header_2;
    convert_wearable_eye(out.left, in.left);
    convert_wearable_eye(out.right, in.right);
    fill_vector(out.combined_origin_valid, out.combined_origin, in.combined_1);
    fill_vector(out.combined_direction_valid, out.combined_direction, in.combined_2);
    out.tracking_improvement_count = static_cast<int32_t>(in.tracking_improvement_count);
    for (uint32_t improvement = 0; improvement < in.tracking_improvement_count; ++improvement) {
        out.tracking_improvements[improvement] = tracking_improvement_map(in.tracking_improvements[improvement]);
    }
    out.convergence_distance_valid = valid(in.convergence_distance_validity);
    out.convergence_distance = in.convergence_distance;
    out.improve_user_position = valid(in.improve_user_position);
    out.increase_eye_relief = valid(in.increase_eye_relief);
    return true;
}

bool convert_position_guide(const delivery& at, const platmod_user_position_guide_t& in) {
    fill_eye_pair(at.package->record.compound_stream.user_position_guide_xyz, in);
    return true;
}

bool convert_wearable_consumer(const delivery& at, const platmod_wearable_consumer_t& in) {
    clp_wearable_consumer_record& out = at.package->record.compound_stream.wearable_consumer;
    out.timestamp_us = in.timestamp_us;
    convert_wearable_consumer_eye(out.left, in.left);
    convert_wearable_consumer_eye(out.right, in.right);
    fill_combined(out, in.combined);
    return true;
}

bool convert_wearable_advanced(const delivery& at, const platmod_wearable_advanced_t& in) {
    clp_wearable_advanced_record& out = at.package->record.compound_stream.wearable_advanced;
    out.timestamp_us = in.timestamp_us;
    convert_wearable_advanced_eye(out.left, in.left);
    convert_wearable_advanced_eye(out.right, in.right);
    fill_combined(out, in.combined);
    return true;
}

// --- Properties -----------------------------------------------------------------------------------------------

bool convert_display_area(const delivery& at, const platmod_display_area_t& in) {
    float* out = at.package->record.property.display_area;
    std::copy(std::begin(in.top_left), std::end(in.top_left), out);
    std::copy(std::begin(in.top_right), std::end(in.top_right), out + 3);
    std::copy(std::begin(in.bottom_left), std::end(in.bottom_left), out + 6);
    return true;
}

bool convert_track_box(const delivery& at, const platmod_track_box_t& in) {
    float* out = at.package->record.property.track_box_combined_gaze;
    for (const auto& corner : in.corners) {
        out = std::copy(std::begin(corner), std::end(corner), out);
    }
    return true;
}

template <uint8_t clp_property_value::*Field>
bool convert_flag(const delivery& at, const uint32_t& in) {
    at.package->record.property.*Field = valid(in);
    return true;
}

bool convert_calibration_id(const delivery& at, const uint32_t& in) {
    at.package->record.property.calibration_id = in;
    return true;
}

bool convert_enabled_eye(const delivery& at, const uint32_t& in) {
    // The module counts left, right, both; the protocol both, left, right.
    constexpr uint32_t from_module[] = {1, 2, 0};
    at.package->record.property.enabled_eye = in < std::size(from_module) ? from_module[in] : 0;
    return true;
}

bool convert_user_presence(const delivery& at, const platmod_user_presence_t& in) {
    clp_user_presence& out = at.package->record.property.user_presence;
    out.timestamp_us = in.timestamp_us;
    if (in.status <= PLATMOD_PRESENCE_PRESENT) {
        out.status = in.status + 1;
    } else {
        out.status = 1;
        at.log(LOG_LEVEL_WARNING, "Received unknown presence status ");
    }
    return true;
}

struct face_id_state_change {
    uint32_t state;
    uint32_t value;
};

bool convert_face_id_state(const delivery& at, const face_id_state_change& in) {
    clp_face_id_state& out = at.package->record.property.face_id_state;
    out.state = in.state <= 3 ? in.state + 1 : 0;
    out.value = in.value;
    return true;
}

bool convert_face_id_parameters(const delivery& at, const uint32_t& in) {
    at.package->record.property.face_id_parameters = in;
    return true;
}

struct display_id_text {
    const char* text; // platmod_text_bytes
};

bool convert_display_id(const delivery& at, const display_id_text& in) {
    char* out = at.package->record.property.display_id;
    constexpr std::size_t size = sizeof at.package->record.property.display_id;
    std::memcpy(out, in.text, std::min<std::size_t>(size, platmod_text_bytes));
    out[size - 1] = '\0';
    return true;
}

} // namespace

// Each module callback names its package and its conversion; send() does the rest.

void gaze_point_callback(const platmod_gaze_point_t* record, void* user) {
    send<stream, CLP_STREAM_ENUM_GAZE_POINT>(record, user, &convert_gaze_point);
}
void gaze_origin_callback(const platmod_eye_pair_t* record, void* user) {
    send<stream, CLP_STREAM_ENUM_GAZE_ORIGIN>(record, user, &convert_gaze_origin);
}
void eye_position_normalized_callback(const platmod_eye_pair_t* record, void* user) {
    send<stream, CLP_STREAM_ENUM_EYE_POSITION_NORMALIZED>(record, user, &convert_eye_position);
}
void head_pose_callback(const platmod_head_pose_t* record, void* user) {
    send<stream, CLP_STREAM_ENUM_HEADPOSE>(record, user, &convert_head_pose);
}
void low_frequency_head_position_callback(const platmod_low_frequency_head_t* record, void* user) {
    send<stream, CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_POSITION>(record, user, &convert_head_position);
}
void low_frequency_head_rotation_callback(const platmod_low_frequency_head_t* record, void* user) {
    send<stream, CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_ROTATION>(record, user, &convert_head_rotation);
}
void advanced_gaze_callback(const platmod_advanced_gaze_t* record, void* user) {
    send<stream, CLP_STREAM_ENUM_ADVANCED_GAZE>(record, user, &convert_advanced_gaze);
}
void multiple_faces_position_callback(const platmod_multiple_faces_position_t* record, void* user) {
    send<stream, CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION>(record, user, &convert_multiple_faces);
}
void custom_callback(const platmod_custom_data_t* record, void* user) {
    if (record != nullptr && consistent(record->size, record->data)) {
        send<stream, CLP_STREAM_ENUM_CUSTOM>(record, user, &convert_custom);
    }
}
void image_collection_callback(const platmod_image_collection_t* record, void* user) {
    if (record != nullptr && consistent(record->payload_size, record->payload)) {
        send<stream, CLP_STREAM_ENUM_IMAGE_COLLECTION>(record, user, &convert_image_collection);
    }
}
void wearable_limited_image_callback(const platmod_wearable_limited_image_t* record, void* user) {
    send<stream, CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE>(record, user, &convert_limited_image);
}
void wearable_foveated_callback(const platmod_wearable_foveated_gaze_t* record, void* user) {
    send<stream, CLP_STREAM_ENUM_WEARABLE_FOVEATED>(record, user, &convert_foveated);
}
void diagnostics_image_callback(const platmod_diagnostics_image_t* record, void* user) {
    send<stream, CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE>(record, user, &convert_diagnostics_image);
}
void secondary_camera_image_callback(const platmod_secondary_camera_image_t* record, void* user) {
    send<stream, CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE>(record, user, &convert_secondary_camera);
}
void wearable_callback(const platmod_wearable_t* record, void* user) {
    send<compound, CLP_COMPOUND_STREAM_ENUM_WEARABLE>(record, user, &convert_wearable);
}
void user_position_guide_callback(const platmod_user_position_guide_t* record, void* user) {
    send<compound, CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ>(record, user, &convert_position_guide);
}
void wearable_consumer_callback(const platmod_wearable_consumer_t* record, void* user) {
    send<compound, CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER>(record, user, &convert_wearable_consumer);
}
void wearable_advanced_callback(const platmod_wearable_advanced_t* record, void* user) {
    send<compound, CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED>(record, user, &convert_wearable_advanced);
}
void user_presence_callback(const platmod_user_presence_t* record, void* user) {
    send<property, CLP_PROPERTY_ENUM_USER_PRESENCE>(record, user, &convert_user_presence);
}
void display_area_changed_callback(const platmod_display_area_t* area, void* user) {
    send<property, CLP_PROPERTY_ENUM_DISPLAY_AREA>(area, user, &convert_display_area);
}
void track_box_combined_gaze_callback(const platmod_track_box_t* box, void* user) {
    send<property, CLP_PROPERTY_ENUM_TRACK_BOX_COMBINED_GAZE>(box, user, &convert_track_box);
}
void power_save_active_callback(uint32_t value, void* user) {
    send<property, CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE>(&value, user,
                                                        &convert_flag<&clp_property_value::power_save_active>);
}
void device_paused_changed_callback(uint32_t value, void* user) {
    send<property, CLP_PROPERTY_ENUM_DEVICE_PAUSED>(&value, user, &convert_flag<&clp_property_value::device_paused>);
}
void exclusive_mode_callback(uint32_t value, void* user) {
    send<property, CLP_PROPERTY_ENUM_EXCLUSIVE_MODE>(&value, user, &convert_flag<&clp_property_value::exclusive_mode>);
}
void calibration_active_callback(uint32_t value, void* user) {
    send<property, CLP_PROPERTY_ENUM_CALIBRATION_ACTIVE>(&value, user,
                                                         &convert_flag<&clp_property_value::calibration_active>);
}
void calibration_id_callback(uint32_t value, void* user) {
    send<property, CLP_PROPERTY_ENUM_CALIBRATION_ID>(&value, user, &convert_calibration_id);
}
void enabled_eye_callback(uint32_t value, void* user) {
    send<property, CLP_PROPERTY_ENUM_ENABLED_EYE>(&value, user, &convert_enabled_eye);
}
void face_id_state_callback(uint32_t state, const uint32_t* value, void* user) {
    if (value != nullptr) {
        const face_id_state_change change{state, *value};
        send<property, CLP_PROPERTY_ENUM_FACE_ID_STATE>(&change, user, &convert_face_id_state);
    }
}
void face_id_parameters_callback(const uint32_t* value, void* user) {
    send<property, CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS>(value, user, &convert_face_id_parameters);
}
void display_id_callback(const char* text, void* user) {
    if (text != nullptr) {
        const display_id_text id{text};
        send<property, CLP_PROPERTY_ENUM_DISPLAY_ID>(&id, user, &convert_display_id);
    }
}
