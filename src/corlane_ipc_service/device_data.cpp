#include "corlane_ipc_service/device_data.h"

#include <cstring>

#include "corlane_ipc_service/clis_log.h"
#include "corlane_ipc_service/device.h"
#include "corlane_ipc_service/device_traffic.h"

namespace {

uint8_t valid(uint32_t validity) {
    return validity == 1 ? 1 : 0;
}

// What one callback builds: its package kind and id, and the texts it logs.
struct package_kind {
    uint32_t operation;
    uint32_t id;
    const char* no_message;
};

// Takes a message for a sample, or NULL with the callback's warning. Stream samples leave the reserve alone.
clp_packet* start_package(clis_device_t* device, const package_kind& kind) {
    const bool sample = kind.operation != CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION;
    clp_packet* package = device_take_message(device, sample);
    if (package == nullptr) {
        CLIS_LOG(&device->log, LOG_LEVEL_WARNING, device->device_id, "%s", kind.no_message);
        return nullptr;
    }
    package->operation = kind.operation;
    package->id = kind.id;
    return package;
}

// A property's first value after its subscription reaches the subscriber in its response, so only changes go out.
void finish_property(clis_device_t* device, clp_packet* package) {
    if (property_cache_set(&device->property_cache, package->id, &package->record.property)) {
        device_return_message(device, package);
    } else {
        device_queue_package(device, package);
    }
}

// A copy of the module's bytes that the message owns; false when it cannot be made.
bool copy_payload(clis_device_t* device, clp_packet* package, clp_blob& blob, const void* data, uint64_t size) {
    blob = {};
    if (size == 0 || data == nullptr) {
        return true;
    }
    const custom_alloc& alloc = device->service->alloc;
    auto* copy = static_cast<uint8_t*>(alloc.malloc_func(alloc.ctx, size));
    if (copy == nullptr) {
        return false;
    }
    std::memcpy(copy, data, size);
    blob = {copy, size};
    device_adopt_buffers(device, package);
    return true;
}

void fill_eye_pair(clp_eye_pair_record& out, const platmod_eye_pair_t& in) {
    out.timestamp_us = in.timestamp_us;
    out.left_valid = valid(in.left_validity);
    out.right_valid = valid(in.right_validity);
    for (int axis = 0; axis < 3; ++axis) {
        out.left[axis] = in.left[axis];
        out.right[axis] = in.right[axis];
    }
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
    out.origin_valid = valid(in.gaze_vector_1.validity);
    out.direction_valid = valid(in.gaze_vector_2.validity);
    for (int axis = 0; axis < 3; ++axis) {
        out.origin[axis] = in.gaze_vector_1.value[axis];
        out.direction[axis] = in.gaze_vector_2.value[axis];
    }
    out.pupil_diameter_valid = valid(in.scalar_1.validity);
    out.pupil_diameter = in.scalar_1.value;
    out.eye_openness_valid = valid(in.scalar_2.validity);
    out.eye_openness = in.scalar_2.value;
    out.pupil_position_valid = valid(in.pupil_position.validity);
    out.pupil_position[0] = in.pupil_position.value[0];
    out.pupil_position[1] = in.pupil_position.value[1];
    // The position guide block is the module's reserved words: a validity, then x and y.
    out.position_guide_valid = valid(in.reserved[0]);
    std::memcpy(&out.position_guide[0], &in.reserved[1], sizeof(float));
    std::memcpy(&out.position_guide[1], &in.reserved[2], sizeof(float));
}

uint32_t tracking_improvement_map(uint32_t value) {
    return value <= 4 ? value + 1 : 0;
}

template <typename Fill>
void stream_sample(void* user, const package_kind& kind, Fill fill) {
    if (user == nullptr) {
        return;
    }
    auto* device = static_cast<clis_device_t*>(user);
    clp_packet* package = start_package(device, kind);
    if (package == nullptr) {
        return;
    }
    if (!fill(device, package)) {
        device_return_message(device, package);
        return;
    }
    if (kind.operation == CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION) {
        finish_property(device, package);
    } else {
        device_queue_package(device, package);
    }
}

void flag_property(void* user, uint32_t property, const char* no_message, uint32_t value,
                   uint8_t clp_property_value::*field) {
    stream_sample(user, {CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, property, no_message},
                  [&](clis_device_t* /*device*/, clp_packet* package) {
                      package->record.property.*field = value == 1 ? 1 : 0;
                      return true;
                  });
}

} // namespace

void gaze_point_callback(const platmod_gaze_point_t* record, void* user) {
    if (record == nullptr) {
        return;
    }
    stream_sample(user,
                  {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_GAZE_POINT,
                   "Failed to allocate message (gaze_point) from message pool"},
                  [&](clis_device_t* /*device*/, clp_packet* package) {
                      clp_gaze_point_record& out = package->record.stream.gaze_point;
                      out.timestamp_us = record->timestamp_us;
                      out.valid = valid(record->validity);
                      out.point[0] = record->x;
                      out.point[1] = record->y;
                      return true;
                  });
}

void gaze_origin_callback(const platmod_eye_pair_t* record, void* user) {
    if (record == nullptr) {
        return;
    }
    stream_sample(user,
                  {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_GAZE_ORIGIN,
                   "Failed to allocate message (gaze_origin) from message pool"},
                  [&](clis_device_t* /*device*/, clp_packet* package) {
                      fill_eye_pair(package->record.stream.gaze_origin, *record);
                      return true;
                  });
}

void eye_position_normalized_callback(const platmod_eye_pair_t* record, void* user) {
    if (record == nullptr) {
        return;
    }
    stream_sample(user,
                  {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_EYE_POSITION_NORMALIZED,
                   "Failed to allocate message (eye_position_normalized) from message pool"},
                  [&](clis_device_t* /*device*/, clp_packet* package) {
                      fill_eye_pair(package->record.stream.eye_position_normalized, *record);
                      return true;
                  });
}

void head_pose_callback(const platmod_head_pose_t* record, void* user) {
    if (record == nullptr) {
        return;
    }
    stream_sample(user,
                  {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_HEADPOSE,
                   "Failed to allocate message (head_pose) from message pool"},
                  [&](clis_device_t* /*device*/, clp_packet* package) {
                      clp_headpose_record& out = package->record.stream.headpose;
                      out.timestamp_us = record->timestamp_us;
                      out.position_valid = valid(record->position_validity);
                      for (int axis = 0; axis < 3; ++axis) {
                          out.position[axis] = out.position_valid != 0 ? record->position[axis] : 0.0F;
                          out.rotation_valid[axis] = valid(record->rotation_validity[axis]);
                          out.rotation[axis] = record->rotation[axis];
                      }
                      return true;
                  });
}

void advanced_gaze_callback(const platmod_advanced_gaze_t* record, void* user) {
    if (record == nullptr) {
        return;
    }
    stream_sample(user,
                  {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_ADVANCED_GAZE,
                   "Failed to allocate message (advance_gaze) from message pool"},
                  [&](clis_device_t* /*device*/, clp_packet* package) {
                      clp_advanced_gaze_record& out = package->record.stream.advanced_gaze;
                      out.timestamp_us = record->timestamp_us;
                      convert_advanced_gaze_eye(out.left, record->left);
                      convert_advanced_gaze_eye(out.right, record->right);
                      return true;
                  });
}

void custom_callback(const platmod_custom_data_t* record, void* user) {
    if (record == nullptr || (record->size != 0) != (record->data != nullptr)) {
        return;
    }
    stream_sample(user,
                  {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_CUSTOM,
                   "Failed to allocate message (custom) from message pool"},
                  [&](clis_device_t* device, clp_packet* package) {
                      clp_custom_stream_record& out = package->record.stream.custom;
                      out.custom_stream_id = record->custom_stream_id;
                      return copy_payload(device, package, out.data, record->data, record->size);
                  });
}

void image_collection_callback(const platmod_image_collection_t* record, void* user) {
    if (record == nullptr || (record->payload_size != 0) != (record->payload != nullptr)) {
        return;
    }
    stream_sample(
        user,
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_IMAGE_COLLECTION,
         "Failed to allocate message (image_collection) from message pool"},
        [&](clis_device_t* device, clp_packet* package) {
            clp_image_collection_record& out = package->record.stream.image_collection;
            out.timestamp_us = record->timestamp_us;
            std::memcpy(out.header, record->header, sizeof out.header);
            const int32_t images = std::min(std::max(record->item_count, 0), clp_image_collection_images_max);
            out.image_count = images;
            std::memcpy(out.images, record->items, sizeof out.images[0] * static_cast<std::size_t>(images));
            std::memcpy(out.info, record->values, sizeof out.info);
            const int32_t regions = std::min(std::max(record->entry_count, 0), clp_image_collection_regions_max);
            out.region_count = regions;
            std::memcpy(out.regions, record->entries, sizeof out.regions[0] * static_cast<std::size_t>(regions));
            return copy_payload(device, package, out.pixels, record->payload, record->payload_size);
        });
}

void diagnostics_image_callback(const platmod_diagnostics_image_t* record, void* user) {
    if (record == nullptr) {
        return;
    }
    stream_sample(user,
                  {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE,
                   "Failed to allocate message (diagnostics_image) from message pool"},
                  [&](clis_device_t* device, clp_packet* package) {
                      clp_diagnostics_image_record& out = package->record.stream.diagnostics_image;
                      out.timestamp_us = record->timestamp_us;
                      out.first_word = record->bits_per_pixel;
                      out.second_word = record->padding_bits_per_pixel;
                      const int32_t regions = std::min(std::max(record->region_count, 0), clp_diagnostics_regions_max);
                      out.region_count = regions;
                      for (int32_t at = 0; at < regions; ++at) {
                          const platmod_diagnostics_region_t& region = record->regions[at];
                          const uint32_t words[7] = {region.word,   region.offset[0],   region.offset[1],  region.width,
                                                     region.height, region.reserved[0], region.reserved[1]};
                          std::memcpy(out.regions[at], words, sizeof words);
                      }
                      if (record->image_type <= 2) {
                          out.image_type = record->image_type + 1;
                      } else {
                          CLIS_LOG(&device->log, LOG_LEVEL_WARNING, device->device_id,
                                   "Received unknown diagnostics image type ");
                      }
                      if (!copy_payload(device, package, out.image, record->data, record->size)) {
                          CLIS_LOG(&device->log, LOG_LEVEL_ERROR, device->device_id, "MEMORY ALLOCATION FAILED ");
                          return false;
                      }
                      return true;
                  });
}

void wearable_callback(const platmod_wearable_t* record, void* user) {
    if (record == nullptr) {
        return;
    }
    stream_sample(user,
                  {CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE, CLP_COMPOUND_STREAM_ENUM_WEARABLE,
                   "Failed to allocate message (wearable) from message pool"},
                  [&](clis_device_t* device, clp_packet* package) {
                      if (record->tracking_improvement_count > clp_tracking_improvements_max) {
                          CLIS_LOG(&device->log, LOG_LEVEL_WARNING, device->device_id,
                                   "No of tracking improvements are bigger than the array size");
                          return false;
                      }
                      clp_wearable_record& out = package->record.compound_stream.wearable;
                      out.timestamp_us = record->timestamp_us;
                      out.header[0] = record->header_1;
                      out.header[1] = record->header_2;
                      convert_wearable_eye(out.left, record->left);
                      convert_wearable_eye(out.right, record->right);
                      out.combined_origin_valid = valid(record->combined_1.validity);
                      out.combined_direction_valid = valid(record->combined_2.validity);
                      for (int axis = 0; axis < 3; ++axis) {
                          out.combined_origin[axis] = record->combined_1.value[axis];
                          out.combined_direction[axis] = record->combined_2.value[axis];
                      }
                      out.tracking_improvement_count = static_cast<int32_t>(record->tracking_improvement_count);
                      for (uint32_t at = 0; at < record->tracking_improvement_count; ++at) {
                          out.tracking_improvements[at] = tracking_improvement_map(record->tracking_improvements[at]);
                      }
                      out.convergence_distance_valid = valid(record->convergence_distance_validity);
                      out.convergence_distance = record->convergence_distance;
                      out.improve_user_position = valid(record->improve_user_position);
                      out.increase_eye_relief = valid(record->increase_eye_relief);
                      return true;
                  });
}

void user_presence_callback(const platmod_user_presence_t* record, void* user) {
    if (record == nullptr) {
        return;
    }
    stream_sample(user,
                  {CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_PROPERTY_ENUM_USER_PRESENCE,
                   "Failed to allocate message (user_presence) from message pool"},
                  [&](clis_device_t* device, clp_packet* package) {
                      clp_user_presence& out = package->record.property.user_presence;
                      out.timestamp_us = record->timestamp_us;
                      if (record->status <= PLATMOD_PRESENCE_PRESENT) {
                          out.status = record->status + 1;
                      } else {
                          out.status = 1;
                          CLIS_LOG(&device->log, LOG_LEVEL_WARNING, device->device_id,
                                   "Received unknown presence status ");
                      }
                      return true;
                  });
}

void display_area_changed_callback(const platmod_display_area_t* area, void* user) {
    if (area == nullptr) {
        return;
    }
    stream_sample(user,
                  {CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_PROPERTY_ENUM_DISPLAY_AREA,
                   "Failed to allocate message (display_area) from message pool"},
                  [&](clis_device_t* /*device*/, clp_packet* package) {
                      float* out = package->record.property.display_area;
                      for (int axis = 0; axis < 3; ++axis) {
                          out[axis] = area->top_left[axis];
                          out[3 + axis] = area->top_right[axis];
                          out[6 + axis] = area->bottom_left[axis];
                      }
                      return true;
                  });
}

void track_box_combined_gaze_callback(const platmod_track_box_t* box, void* user) {
    if (box == nullptr) {
        return;
    }
    stream_sample(user,
                  {CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_PROPERTY_ENUM_TRACK_BOX_COMBINED_GAZE,
                   "Failed to allocate message (track box) from message pool"},
                  [&](clis_device_t* /*device*/, clp_packet* package) {
                      for (int corner = 0; corner < 8; ++corner) {
                          for (int axis = 0; axis < 3; ++axis) {
                              package->record.property.track_box_combined_gaze[corner * 3 + axis] =
                                  box->corners[corner][axis];
                          }
                      }
                      return true;
                  });
}

void power_save_active_callback(uint32_t value, void* user) {
    flag_property(user, CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE,
                  "Failed to allocate message (power_save_active) from message pool", value,
                  &clp_property_value::power_save_active);
}

void device_paused_changed_callback(uint32_t value, void* user) {
    flag_property(user, CLP_PROPERTY_ENUM_DEVICE_PAUSED, "Failed to allocate message (device_paused) from message pool",
                  value, &clp_property_value::device_paused);
}

void exclusive_mode_callback(uint32_t value, void* user) {
    flag_property(user, CLP_PROPERTY_ENUM_EXCLUSIVE_MODE,
                  "Failed to allocate message (exclusive_mode) from message pool", value,
                  &clp_property_value::exclusive_mode);
}

void calibration_active_callback(uint32_t value, void* user) {
    flag_property(user, CLP_PROPERTY_ENUM_CALIBRATION_ACTIVE,
                  "Failed to allocate message (calibration_active) from message pool", value,
                  &clp_property_value::calibration_active);
}

void calibration_id_callback(uint32_t value, void* user) {
    stream_sample(user,
                  {CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_PROPERTY_ENUM_CALIBRATION_ID,
                   "Failed to allocate message (calibration_id) from message pool"},
                  [&](clis_device_t* /*device*/, clp_packet* package) {
                      package->record.property.calibration_id = value;
                      return true;
                  });
}

void enabled_eye_callback(uint32_t value, void* user) {
    stream_sample(user,
                  {CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_PROPERTY_ENUM_ENABLED_EYE,
                   "Failed to allocate message (enabled_eye) from message pool"},
                  [&](clis_device_t* /*device*/, clp_packet* package) {
                      constexpr uint32_t from_module[] = {1, 2, 0};
                      package->record.property.enabled_eye = value < 3 ? from_module[value] : 0;
                      return true;
                  });
}
