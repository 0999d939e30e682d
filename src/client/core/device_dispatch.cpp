#include "client/core/device_dispatch.h"

#include <zorva/zorva_advanced.h>
#include <zorva/zorva_config.h>
#include <zorva/zorva_internal.h>
#include <zorva/zorva_streams.h>
#include <zorva/zorva_wearable.h>

#include <algorithm>
#include <cstring>

#include "client/core/device.h"
#include "client/core/notification_queue.h"

namespace {

template <typename Record>
using record_callback = void (*)(const Record*, void*);

// The slot is read under the mutex, so that it never changes while its callback runs.
template <typename Record>
void deliver(zorva_device_t* device, const any_callback& callback, void* const& user, const Record& record) {
    const sif_lock_guard lock(device->callback_mutex);
    if (callback != nullptr) as_callback<record_callback<Record>>(callback)(&record, user);
}

template <typename Record>
void deliver_stream(zorva_device_t* device, uint32_t stream, const Record& record) {
    const stream_slot& slot = device->stream_slots[stream];
    deliver(device, slot.callback, slot.user, record);
}

template <typename Record>
void deliver_compound(zorva_device_t* device, uint32_t compound, const Record& record) {
    const stream_slot& slot = device->compound_slots[compound];
    deliver(device, slot.callback, slot.user, record);
}

template <std::size_t N>
void copy_floats(float (&to)[N], const float* from) {
    std::memcpy(to, from, sizeof to);
}

uint32_t flag(uint8_t value) {
    return value != 0 ? 1u : 0u;
}

void forward_custom(zorva_device_t* device, const clp_custom_stream_record& in) {
    const zorva_custom_stream_data_t out{in.custom_stream_id, in.data.size, in.data.data};
    const sif_lock_guard lock(device->callback_mutex);
    for (int32_t i = 0; i < device->custom_stream_count; ++i) {
        const custom_stream_slot& slot = device->custom_stream_slots[i];
        if (slot.id != in.custom_stream_id) continue;
        if (slot.callback != nullptr) {
            as_callback<record_callback<zorva_custom_stream_data_t>>(slot.callback)(&out, slot.user);
        }
        return;
    }
}

void forward_head_pose(zorva_device_t* device, const clp_headpose_record& in) {
    zorva_head_pose_t out{};
    out.timestamp_us = device_pc_time(device, in.timestamp_us);
    out.position_validity = flag(in.position_valid);
    if (out.position_validity != 0) copy_floats(out.position, in.position);
    for (int axis = 0; axis < 3; ++axis) {
        out.rotation_validity[axis] = flag(in.rotation_valid[axis]);
        if (out.rotation_validity[axis] != 0) out.rotation[axis] = in.rotation[axis];
    }
    deliver_stream(device, CLP_STREAM_ENUM_HEADPOSE, out);
}

void forward_gaze_point(zorva_device_t* device, const clp_gaze_point_record& in) {
    zorva_gaze_point_t out{};
    out.timestamp_us = device_pc_time(device, in.timestamp_us);
    out.validity = flag(in.valid);
    copy_floats(out.position, in.point);
    deliver_stream(device, CLP_STREAM_ENUM_GAZE_POINT, out);
}

// Gaze origin, normalized eye position and the user position guide have one form on both sides.
template <typename Record>
Record eye_pair(zorva_device_t* device, const clp_eye_pair_record& in) {
    Record out{};
    out.timestamp_us = device_pc_time(device, in.timestamp_us);
    out.left_validity = flag(in.left_valid);
    copy_floats(out.left, in.left);
    out.right_validity = flag(in.right_valid);
    copy_floats(out.right, in.right);
    return out;
}

zorva_advanced_gaze_eye_t advanced_eye(const clp_advanced_gaze_eye& in) {
    zorva_advanced_gaze_eye_t out{};
    out.gaze_origin_validity = flag(in.origin_valid);
    std::memcpy(out.gaze_origin, in.origin_and_position, sizeof out.gaze_origin);
    out.eye_position_normalized_validity = flag(in.origin_valid);
    std::memcpy(out.eye_position_normalized, in.origin_and_position + 3, sizeof out.eye_position_normalized);
    out.gaze_point_validity = flag(in.gaze_point_valid);
    std::memcpy(out.gaze_point_3d, in.gaze_points, sizeof out.gaze_point_3d);
    std::memcpy(out.gaze_point_2d, in.gaze_points + 3, sizeof out.gaze_point_2d);
    out.eyeball_center_validity = flag(in.eyeball_centre_valid);
    copy_floats(out.eyeball_center, in.eyeball_centre);
    out.pupil_diameter_validity = flag(in.pupil_diameter_valid);
    out.pupil_diameter = in.pupil_diameter;
    return out;
}

void forward_advanced_gaze(zorva_device_t* device, const clp_advanced_gaze_record& in) {
    const zorva_advanced_gaze_t out{in.timestamp_us, device_pc_time(device, in.timestamp_us), advanced_eye(in.left),
                                    advanced_eye(in.right)};
    deliver_stream(device, CLP_STREAM_ENUM_ADVANCED_GAZE, out);
}

void forward_image_collection(zorva_device_t* device, const clp_image_collection_record& in) {
    if (in.image_count > ZORVA_MAX_COLLECTION_IMAGES || in.region_count > ZORVA_MAX_COLLECTION_REGIONS) {
        api_log_error(device->api, ZORVA_ERROR_INTERNAL, LOG_LEVEL_ERROR, __FILE__, "forward_image_collection_stream",
                      __LINE__);
        return;
    }
    zorva_image_collection_t out{};
    out.tracker_timestamp_us = in.timestamp_us;
    out.timestamp_us = device_pc_time(device, in.timestamp_us);
    std::memcpy(out.header, in.header, sizeof out.header);
    out.image_count = std::max(in.image_count, 0);
    std::memcpy(out.images, in.images, sizeof out.images[0] * static_cast<std::size_t>(out.image_count));
    std::memcpy(out.values, in.info, sizeof out.values);
    out.region_count = std::max(in.region_count, 0);
    std::memcpy(out.regions, in.regions, sizeof out.regions[0] * static_cast<std::size_t>(out.region_count));
    out.data_size = in.pixels.size;
    out.data = in.pixels.data;
    deliver_stream(device, CLP_STREAM_ENUM_IMAGE_COLLECTION, out);
}

// Low-frequency head position and rotation differ only in the name of their triple.
template <typename Record>
void forward_low_frequency_head(zorva_device_t* device, uint32_t stream, const clp_low_frequency_head_record& in,
                                float (Record::*triple)[3]) {
    Record out{};
    out.timestamp_us = device_pc_time(device, in.timestamp_us);
    out.validity = flag(in.valid);
    copy_floats(out.*triple, in.value);
    deliver_stream(device, stream, out);
}

void forward_multiple_faces(zorva_device_t* device, const clp_multiple_faces_record& in) {
    zorva_multiple_faces_position_t out{};
    out.timestamp_us = device_pc_time(device, in.timestamp_us);
    out.count = std::clamp(in.count, 0, ZORVA_MAX_FACES);
    std::memcpy(out.position, in.positions, sizeof out.position[0] * static_cast<std::size_t>(out.count));
    deliver_stream(device, CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION, out);
}

zorva_wearable_limited_image_frame_t limited_frame(const clp_limited_image& in) {
    return {in.words[0], in.words[1], in.data.size, in.data.data};
}

void forward_limited_image(zorva_device_t* device, const clp_wearable_limited_image_record& in) {
    const zorva_wearable_limited_image_t out{device_pc_time(device, in.timestamp_us), in.word,
                                             limited_frame(in.images[0]), limited_frame(in.images[1])};
    deliver_stream(device, CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE, out);
}

// The record's words: tracking state, six values, the point x, y, z, one more.
constexpr int foveated_point_first = 7;
constexpr uint32_t foveated_states = 3;

void forward_foveated(zorva_device_t* device, const clp_wearable_foveated_record& in) {
    zorva_wearable_foveated_gaze_t out{};
    out.timestamp_us = device_pc_time(device, in.timestamp_us);
    out.tracking_state = in.values[0] < foveated_states ? in.values[0] : 0;
    std::memcpy(out.value, &in.values[foveated_point_first], sizeof out.value);
    deliver_stream(device, CLP_STREAM_ENUM_WEARABLE_FOVEATED, out);
}

void forward_diagnostics_image(zorva_device_t* device, const clp_diagnostics_image_record& in) {
    zorva_diagnostics_image_t out{};
    out.tracker_timestamp_us = in.timestamp_us;
    out.timestamp_us = device_pc_time(device, in.timestamp_us);
    out.first_word = in.first_word;
    out.second_word = in.second_word;
    out.region_count = std::clamp(in.region_count, 0, ZORVA_MAX_DIAGNOSTICS_IMAGE_REGIONS);
    std::memcpy(out.regions, in.regions, sizeof out.regions[0] * static_cast<std::size_t>(out.region_count));
    out.image_type = in.image_type >= 1 && in.image_type <= 3 ? in.image_type - 1 : 0;
    out.size = in.image.size;
    out.data = in.image.data;
    deliver_stream(device, CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE, out);
}

void forward_secondary_camera(zorva_device_t* device, const clp_secondary_camera_image_record& in) {
    zorva_secondary_camera_image_t out{};
    out.timestamp_us = device_pc_time(device, in.timestamp_us);
    std::memcpy(out.words, in.values, sizeof out.words);
    out.size = in.image.size;
    out.data = in.image.data;
    deliver_stream(device, CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE, out);
}

// The parts that the consumer and advanced records share, whichever wearable record they come from.
template <typename Out, typename In>
void wearable_common(zorva_device_t* device, const In& in, Out* out) {
    out->timestamp_us = device_pc_time(device, in.timestamp_us);
    out->combined_origin_validity = flag(in.combined_origin_valid);
    copy_floats(out->combined_origin, in.combined_origin);
    out->combined_direction_validity = flag(in.combined_direction_valid);
    copy_floats(out->combined_direction, in.combined_direction);
    out->convergence_distance_validity = flag(in.convergence_distance_valid);
    out->convergence_distance = in.convergence_distance;
    out->improve_user_position = flag(in.improve_user_position);
    out->increase_eye_relief = flag(in.increase_eye_relief);
}

template <typename Out, typename In>
void eye_guides(const In& in, Out* out) {
    out->pupil_position_validity = flag(in.pupil_position_valid);
    copy_floats(out->pupil_position, in.pupil_position);
    out->position_guide_validity = flag(in.position_guide_valid);
    copy_floats(out->position_guide, in.position_guide);
    out->eye_openness_validity = flag(in.eye_openness_valid);
}

template <typename Out, typename In>
void eye_gaze(const In& in, Out* out) {
    out->origin_validity = flag(in.origin_valid);
    copy_floats(out->origin, in.origin);
    out->direction_validity = flag(in.direction_valid);
    copy_floats(out->direction, in.direction);
    out->pupil_diameter_validity = flag(in.pupil_diameter_valid);
    out->pupil_diameter = in.pupil_diameter;
}

// The combined wearable stream feeds both the consumer and the advanced subscriber; an eye counts as closed
// exactly when its openness is 0.
void forward_wearable(zorva_device_t* device, const clp_wearable_record& in) {
    const auto closed = [](const clp_wearable_eye& eye) { return eye.eye_openness == 0.0f ? 1u : 0u; };
    const sif_lock_guard lock(device->callback_mutex);
    if (device->compound_slots[CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER].callback != nullptr) {
        zorva_wearable_consumer_data_t out{};
        wearable_common(device, in, &out);
        eye_guides(in.left, &out.left);
        out.left.eye_closed = closed(in.left);
        eye_guides(in.right, &out.right);
        out.right.eye_closed = closed(in.right);
        deliver_compound(device, CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER, out);
    }
    if (device->compound_slots[CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED].callback != nullptr) {
        zorva_wearable_advanced_data_t out{};
        wearable_common(device, in, &out);
        out.tracker_timestamp_us = in.timestamp_us;
        for (const auto& [from, to] : {std::pair{&in.left, &out.left}, std::pair{&in.right, &out.right}}) {
            eye_gaze(*from, to);
            eye_guides(*from, to);
            to->eye_closed = closed(*from);
        }
        deliver_compound(device, CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED, out);
    }
}

void forward_consumer(zorva_device_t* device, const clp_wearable_consumer_record& in) {
    zorva_wearable_consumer_data_t out{};
    wearable_common(device, in, &out);
    eye_guides(in.left, &out.left);
    out.left.eye_closed = flag(in.left.eye_closed);
    eye_guides(in.right, &out.right);
    out.right.eye_closed = flag(in.right.eye_closed);
    deliver_compound(device, CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER, out);
}

void forward_advanced(zorva_device_t* device, const clp_wearable_advanced_record& in) {
    zorva_wearable_advanced_data_t out{};
    wearable_common(device, in, &out);
    out.tracker_timestamp_us = in.timestamp_us;
    for (const auto& [from, to] : {std::pair{&in.left, &out.left}, std::pair{&in.right, &out.right}}) {
        eye_gaze(*from, to);
        eye_guides(*from, to);
        to->eye_closed = flag(from->eye_closed);
    }
    deliver_compound(device, CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED, out);
}

// What the notifications callback receives for each property it serves: a type and a value kind.
struct notification_form {
    uint32_t property;
    uint32_t type;
    uint32_t value_kind;
};
constexpr notification_form notification_forms[] = {
    {CLP_PROPERTY_ENUM_DISPLAY_AREA, ZORVA_NOTIFICATION_TYPE_DISPLAY_AREA, ZORVA_NOTIFICATION_VALUE_DISPLAY_AREA},
    {CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE, ZORVA_NOTIFICATION_TYPE_POWER_SAVE_ACTIVE, ZORVA_NOTIFICATION_VALUE_FLAG},
    {CLP_PROPERTY_ENUM_DEVICE_PAUSED, ZORVA_NOTIFICATION_TYPE_DEVICE_PAUSED, ZORVA_NOTIFICATION_VALUE_FLAG},
    {CLP_PROPERTY_ENUM_EXCLUSIVE_MODE, ZORVA_NOTIFICATION_TYPE_EXCLUSIVE_MODE, ZORVA_NOTIFICATION_VALUE_FLAG},
    {CLP_PROPERTY_ENUM_CALIBRATION_ID, ZORVA_NOTIFICATION_TYPE_CALIBRATION_ID, ZORVA_NOTIFICATION_VALUE_UINT32},
    {CLP_PROPERTY_ENUM_CALIBRATION_ACTIVE, ZORVA_NOTIFICATION_TYPE_CALIBRATION_ACTIVE, ZORVA_NOTIFICATION_VALUE_FLAG},
};

constexpr bool every_flag_has_its_member() {
    for (const notification_form& form : notification_forms) {
        if (form.value_kind == ZORVA_NOTIFICATION_VALUE_FLAG && !clp_is_flag(form.property)) return false;
    }
    return true;
}
static_assert(every_flag_has_its_member());

void forward_notification(zorva_device_t* device, const notification_form& form, const clp_property_value& value) {
    zorva_notification_t out{};
    out.type = form.type;
    out.value_kind = form.value_kind;
    switch (form.value_kind) {
    case ZORVA_NOTIFICATION_VALUE_DISPLAY_AREA:
        std::memcpy(&out.value.display_area, value.display_area, sizeof value.display_area);
        break;
    case ZORVA_NOTIFICATION_VALUE_UINT32: out.value.uint32_value = value.calibration_id; break;
    default: out.value.flag = flag(value.*clp_flag_of(form.property)); break;
    }
    deliver(device, device->notifications_slot.callback, device->notifications_slot.user, out);
}

// Calls a property subscriber's callback, whose form is its own, under the callback mutex.
template <typename Callback, typename... Arguments>
void deliver_property(zorva_device_t* device, uint32_t property, Arguments... arguments) {
    const sif_lock_guard lock(device->callback_mutex);
    const callback_slot& slot = device->property_slots[property];
    if (slot.callback != nullptr) as_callback<Callback>(slot.callback)(arguments..., slot.user);
}

template <uint32_t N>
uint32_t shifted_down(uint32_t value) {
    return value >= 1 && value <= N ? value - 1 : 0;
}

} // namespace

void device_on_stream_data(uint32_t stream, const void* record, void* user) {
    auto* device = static_cast<zorva_device_t*>(user);
    const auto& in = *static_cast<const clp_stream_record*>(record);
    switch (stream) {
    case CLP_STREAM_ENUM_CUSTOM: forward_custom(device, in.custom); break;
    case CLP_STREAM_ENUM_HEADPOSE: forward_head_pose(device, in.headpose); break;
    case CLP_STREAM_ENUM_GAZE_POINT: forward_gaze_point(device, in.gaze_point); break;
    case CLP_STREAM_ENUM_GAZE_ORIGIN:
        deliver_stream(device, stream, eye_pair<zorva_gaze_origin_t>(device, in.gaze_origin));
        break;
    case CLP_STREAM_ENUM_EYE_POSITION_NORMALIZED:
        deliver_stream(device, stream, eye_pair<zorva_eye_position_normalized_t>(device, in.eye_position_normalized));
        break;
    case CLP_STREAM_ENUM_ADVANCED_GAZE: forward_advanced_gaze(device, in.advanced_gaze); break;
    case CLP_STREAM_ENUM_IMAGE_COLLECTION: forward_image_collection(device, in.image_collection); break;
    case CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_POSITION:
        forward_low_frequency_head(device, stream, in.low_frequency_head_position,
                                   &zorva_low_frequency_head_position_t::position);
        break;
    case CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_ROTATION:
        forward_low_frequency_head(device, stream, in.low_frequency_head_rotation,
                                   &zorva_low_frequency_head_rotation_t::rotation);
        break;
    case CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION: forward_multiple_faces(device, in.multiple_faces_position); break;
    case CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE: forward_limited_image(device, in.wearable_limited_image); break;
    case CLP_STREAM_ENUM_WEARABLE_FOVEATED: forward_foveated(device, in.wearable_foveated); break;
    case CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE: forward_diagnostics_image(device, in.diagnostics_image); break;
    case CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE: forward_secondary_camera(device, in.secondary_camera_image); break;
    default: break; // the wearable parts travel only inside compound packages
    }
}

void device_on_compound_stream_data(uint32_t compound_stream, const void* record, void* user) {
    auto* device = static_cast<zorva_device_t*>(user);
    const auto& in = *static_cast<const clp_compound_stream_record*>(record);
    switch (compound_stream) {
    case CLP_COMPOUND_STREAM_ENUM_WEARABLE: forward_wearable(device, in.wearable); break;
    case CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ:
        deliver_compound(device, compound_stream,
                         eye_pair<zorva_user_position_guide_t>(device, in.user_position_guide_xyz));
        break;
    case CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER: forward_consumer(device, in.wearable_consumer); break;
    case CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED: forward_advanced(device, in.wearable_advanced); break;
    default: break;
    }
}

void device_on_property_notification(const void* notification, void* user) {
    auto* device = static_cast<zorva_device_t*>(user);
    const auto& in = *static_cast<const notification_view*>(notification);
    const clp_property_value& value = in.value;
    for (const notification_form& form : notification_forms) {
        if (form.property == in.property) return forward_notification(device, form, value);
    }
    switch (in.property) {
    case CLP_PROPERTY_ENUM_USER_PRESENCE:
        deliver_property<zorva_user_presence_callback_t>(device, in.property,
                                                         shifted_down<3>(value.user_presence.status),
                                                         device_pc_time(device, value.user_presence.timestamp_us));
        break;
    case CLP_PROPERTY_ENUM_FACE_ID_STATE: {
        const zorva_face_id_state_t state{shifted_down<4>(value.face_id_state.state), value.face_id_state.value};
        deliver_property<zorva_face_id_state_callback_t>(device, in.property, &state);
        break;
    }
    case CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS:
        deliver_property<zorva_face_id_parameters_callback_t>(device, in.property, &value.face_id_parameters);
        break;
    case CLP_PROPERTY_ENUM_FIELD_OF_USE:
        deliver_property<zorva_field_of_use_callback_t>(device, in.property,
                                                        value.field_of_use == 2 ? uint32_t{2} : uint32_t{1});
        break;
    case CLP_PROPERTY_ENUM_DISPLAY_ID: {
        // The text travels in a field of its own size; the subscriber gets it terminated.
        char text[clp_property_text_size];
        std::memcpy(text, value.display_id, sizeof text);
        text[sizeof text - 1] = '\0';
        deliver_property<zorva_display_id_callback_t>(device, in.property, static_cast<const char*>(text));
        break;
    }
    default: break;
    }
}
