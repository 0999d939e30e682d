#include "corlane_ipc_service/device_properties.h"
#include "context/text.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "corlane_ipc_service/device_context.h"
#include "corlane_ipc_service/device_traffic.h"
#include "legacy_ztp/platmod/platmod.h"

namespace {

constexpr uint32_t module_device_name_bytes = 64;
constexpr uint32_t module_text_bytes = 256;

// The protocol counts eyes as both, left, right; the module as left, right, both.
constexpr uint32_t eye_from_module[] = {1, 2, 0};
constexpr uint32_t eye_to_module(uint32_t eye) {
    switch (eye) {
    case 0: return 2;
    case 1: return 0;
    case 2: return 1;
    default: return 2;
    }
}

using getter_fn = uint32_t (*)(platmod_t* module, uint64_t handle, clp_property_value* value);
using setter_fn = uint32_t (*)(platmod_t* module, uint64_t handle, const clp_property_value* value);

struct property_getter {
    uint32_t property;
    getter_fn get;
};

struct property_setter {
    uint32_t property;
    setter_fn set;
};

// A flag the module keeps as 0 or 1.
template <uint32_t (*Get)(platmod_t*, uint64_t, uint32_t*), uint8_t clp_property_value::*Field>
uint32_t get_flag(platmod_t* module, uint64_t handle, clp_property_value* value) {
    uint32_t raw = 0;
    const uint32_t result = Get(module, handle, &raw);
    if (result == PLATMOD_ERROR_NO_ERROR) {
        value->*Field = raw == 1 ? 1 : 0;
    }
    return result;
}

template <uint32_t (*Set)(platmod_t*, uint64_t, uint32_t), uint8_t clp_property_value::*Field>
uint32_t set_flag(platmod_t* module, uint64_t handle, const clp_property_value* value) {
    return Set(module, handle, value->*Field != 0 ? 1U : 0U);
}

// A value the module hands over as the protocol carries it.
template <auto Get, auto Field>
uint32_t get_value(platmod_t* module, uint64_t handle, clp_property_value* value) {
    std::remove_reference_t<decltype(value->*Field)> raw{};
    const uint32_t result = Get(module, handle, &raw);
    if (result == PLATMOD_ERROR_NO_ERROR) {
        value->*Field = raw;
    }
    return result;
}

// A text the module writes into a buffer of its own size.
template <auto Get, auto Field>
uint32_t get_text(platmod_t* module, uint64_t handle, clp_property_value* value) {
    char text[module_text_bytes] = {};
    const uint32_t result = Get(module, handle, text);
    if (result == PLATMOD_ERROR_NO_ERROR) {
        text_copy(value->*Field, text);
    }
    return result;
}

// A count as the protocol may carry it: what the module claims, within what both records hold.
int32_t bounded(int32_t count, int32_t max) {
    return std::clamp(count, 0, max);
}

uint32_t get_hardware_configuration(platmod_t* module, uint64_t handle, clp_property_value* value) {
    static_assert(platmod_hardware_cameras_max == clp_hardware_cameras_max &&
                  platmod_hardware_camera_values_max == clp_hardware_camera_values_max &&
                  platmod_hardware_list_max == clp_hardware_list_max);
    platmod_hardware_configuration_t in{};
    const uint32_t result = platmod_property_hardware_configuration_get(module, handle, &in);
    if (result != PLATMOD_ERROR_NO_ERROR) {
        return result;
    }
    clp_hardware_configuration& out = value->hardware_configuration;
    out.camera_count = bounded(in.camera_count, clp_hardware_cameras_max);
    for (int32_t at = 0; at < out.camera_count; ++at) {
        const platmod_hardware_camera_t& from = in.cameras[at];
        clp_hardware_camera& to = out.cameras[at];
        std::copy(std::begin(from.words_1), std::end(from.words_1), to.words_1);
        std::copy(std::begin(from.values_1), std::end(from.values_1), to.values_1);
        std::copy(std::begin(from.words_2), std::end(from.words_2), to.words_2);
        to.value_count = bounded(from.value_count, clp_hardware_camera_values_max);
        std::copy(from.values, from.values + to.value_count, to.values);
        std::copy(std::begin(from.values_2), std::end(from.values_2), to.values_2);
    }
    out.list_count = bounded(in.list_count, clp_hardware_list_max);
    for (int32_t at = 0; at < out.list_count; ++at) {
        std::copy(std::begin(in.list[at]), std::end(in.list[at]), out.list[at]);
    }
    // The protocol keeps 0 for a value it does not know.
    out.trailing_value = in.trailing_value < 3 ? in.trailing_value + 1 : 0;
    return result;
}

// The state comes with the value of the parameters, whose answer then decides.
uint32_t get_face_id_state(platmod_t* module, uint64_t handle, clp_property_value* value) {
    uint32_t state = 0;
    uint32_t parameters = 0;
    uint32_t result = platmod_property_face_id_state_get(module, handle, &state);
    if (result == PLATMOD_ERROR_NO_ERROR) {
        result = platmod_property_face_id_parameters_get(module, handle, &parameters);
    }
    if (result == PLATMOD_ERROR_NO_ERROR) {
        value->face_id_state.state = state < 4 ? state + 1 : 0;
        value->face_id_state.value = parameters;
    }
    return result;
}

uint32_t get_stimulus_points(platmod_t* module, uint64_t handle, clp_property_value* value) {
    static_assert(platmod_stimulus_points_max == clp_stimulus_points_max);
    platmod_stimulus_points_t in{};
    const uint32_t result = platmod_property_calibration_stimulus_points_get(module, handle, &in);
    if (result == PLATMOD_ERROR_NO_ERROR) {
        clp_stimulus_points& out = value->calibration_stimulus_points;
        out.count = bounded(in.count, clp_stimulus_points_max);
        for (int32_t at = 0; at < out.count; ++at) {
            std::copy(std::begin(in.points[at]), std::end(in.points[at]), out.points[at]);
        }
    }
    return result;
}

const property_getter getters[] = {
    {CLP_PROPERTY_ENUM_DISPLAY_AREA,
     [](platmod_t* module, uint64_t handle, clp_property_value* value) {
         platmod_display_area_t area{};
         const uint32_t result = platmod_property_display_area_get(module, handle, &area);
         if (result == PLATMOD_ERROR_NO_ERROR) {
             for (int axis = 0; axis < 3; ++axis) {
                 value->display_area[axis] = area.top_left[axis];
                 value->display_area[3 + axis] = area.top_right[axis];
                 value->display_area[6 + axis] = area.bottom_left[axis];
             }
         }
         return result;
     }},
    {CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE,
     &get_flag<&platmod_property_power_save_active_get, &clp_property_value::power_save_active>},
    {CLP_PROPERTY_ENUM_REMOTE_WAKE_ACTIVE,
     &get_flag<&platmod_property_remote_wake_active_get, &clp_property_value::remote_wake_active>},
    {CLP_PROPERTY_ENUM_DEVICE_PAUSED,
     &get_flag<&platmod_property_device_paused_get, &clp_property_value::device_paused>},
    {CLP_PROPERTY_ENUM_EXCLUSIVE_MODE,
     &get_flag<&platmod_property_exclusive_mode_get, &clp_property_value::exclusive_mode>},
    {CLP_PROPERTY_ENUM_CALIBRATION_ID,
     &get_value<&platmod_property_calibration_id_get, &clp_property_value::calibration_id>},
    {CLP_PROPERTY_ENUM_CALIBRATION_ACTIVE,
     &get_flag<&platmod_property_calibration_active_get, &clp_property_value::calibration_active>},
    {CLP_PROPERTY_ENUM_DEVICE_NAME, &get_text<&platmod_property_device_name_get, &clp_property_value::device_name>},
    {CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY, &get_value<&platmod_property_advanced_gaze_output_frequency_get,
                                                                  &clp_property_value::advanced_gaze_output_frequency>},
    {CLP_PROPERTY_ENUM_LENS_CONFIGURATION,
     [](platmod_t* module, uint64_t handle, clp_property_value* value) {
         float lenses[6] = {};
         const uint32_t result = platmod_property_lens_configuration_get(module, handle, lenses);
         if (result == PLATMOD_ERROR_NO_ERROR) {
             std::memcpy(value->lens_configuration, lenses, sizeof lenses);
         }
         return result;
     }},
    {CLP_PROPERTY_ENUM_HARDWARE_CONFIGURATION, &get_hardware_configuration},
    {CLP_PROPERTY_ENUM_FACE_ID_STATE, &get_face_id_state},
    {CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS,
     &get_value<&platmod_property_face_id_parameters_get, &clp_property_value::face_id_parameters>},
    {CLP_PROPERTY_ENUM_TRACK_BOX_COMBINED_GAZE,
     [](platmod_t* module, uint64_t handle, clp_property_value* value) {
         platmod_track_box_t box{};
         const uint32_t result = platmod_property_track_box_get(module, handle, &box);
         if (result == PLATMOD_ERROR_NO_ERROR) {
             for (int corner = 0; corner < 8; ++corner) {
                 for (int axis = 0; axis < 3; ++axis) {
                     value->track_box_combined_gaze[corner * 3 + axis] = box.corners[corner][axis];
                 }
             }
         }
         return result;
     }},
    {CLP_PROPERTY_ENUM_ENABLED_EYE,
     [](platmod_t* module, uint64_t handle, clp_property_value* value) {
         uint32_t eye = 0;
         const uint32_t result = platmod_property_enabled_eye_get(module, handle, &eye);
         if (result == PLATMOD_ERROR_NO_ERROR && eye < 3) {
             value->enabled_eye = eye_from_module[eye];
         }
         return result;
     }},
    {CLP_PROPERTY_ENUM_DISPLAY_ID, &get_text<&platmod_property_display_id_get, &clp_property_value::display_id>},
    {CLP_PROPERTY_ENUM_CALIBRATION_STIMULUS_POINTS, &get_stimulus_points},
};

const property_setter setters[] = {
    {CLP_PROPERTY_ENUM_DISPLAY_AREA,
     [](platmod_t* module, uint64_t handle, const clp_property_value* value) {
         platmod_display_area_t area{};
         for (int axis = 0; axis < 3; ++axis) {
             area.top_left[axis] = value->display_area[axis];
             area.top_right[axis] = value->display_area[3 + axis];
             area.bottom_left[axis] = value->display_area[6 + axis];
         }
         return platmod_property_display_area_set(module, handle, &area);
     }},
    {CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE,
     &set_flag<&platmod_property_power_save_active_set, &clp_property_value::power_save_active>},
    {CLP_PROPERTY_ENUM_REMOTE_WAKE_ACTIVE,
     &set_flag<&platmod_property_remote_wake_active_set, &clp_property_value::remote_wake_active>},
    {CLP_PROPERTY_ENUM_DEVICE_PAUSED,
     &set_flag<&platmod_property_device_paused_set, &clp_property_value::device_paused>},
    {CLP_PROPERTY_ENUM_DEVICE_NAME,
     [](platmod_t* module, uint64_t handle, const clp_property_value* value) {
         char name[module_device_name_bytes];
         text_copy(name, value->device_name);
         return platmod_property_device_name_set(module, handle, name);
     }},
    {CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY,
     [](platmod_t* module, uint64_t handle, const clp_property_value* value) {
         return platmod_property_advanced_gaze_output_frequency_set(module, handle,
                                                                    value->advanced_gaze_output_frequency);
     }},
    {CLP_PROPERTY_ENUM_LENS_CONFIGURATION,
     [](platmod_t* module, uint64_t handle, const clp_property_value* value) {
         return platmod_property_lens_configuration_set(module, handle, value->lens_configuration);
     }},
    {CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS,
     [](platmod_t* module, uint64_t handle, const clp_property_value* value) {
         const uint32_t parameters = value->face_id_parameters;
         return platmod_property_face_id_parameters_set(module, handle, &parameters);
     }},
    {CLP_PROPERTY_ENUM_ENABLED_EYE,
     [](platmod_t* module, uint64_t handle, const clp_property_value* value) {
         return platmod_property_enabled_eye_set(module, handle, eye_to_module(value->enabled_eye));
     }},
    {CLP_PROPERTY_ENUM_DISPLAY_ID,
     [](platmod_t* module, uint64_t handle, const clp_property_value* value) {
         char current[module_text_bytes] = {};
         const uint32_t result = platmod_property_display_id_get(module, handle, current);
         if (result != PLATMOD_ERROR_NO_ERROR) {
             return result;
         }
         char text[module_text_bytes];
         text_copy(text, value->display_id);
         return platmod_property_display_id_set(module, handle, text);
     }},
};

struct frequency_list {
    clp_packet* response;
};

void collect_frequency(float frequency_hz, void* user) {
    clp_packet* response = static_cast<frequency_list*>(user)->response;
    clp_enumeration_values& values = response->record.enumeration;
    response->response_id = CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY;
    if (values.count < clp_enumeration_values_max) {
        std::memcpy(&values.values[values.count++], &frequency_hz, sizeof frequency_hz);
    }
}

} // namespace

void property_get_handler(clis_device_t* device, uint32_t property, clp_packet* response) {
    if (property == CLP_PROPERTY_ENUM_FIELD_OF_USE) {
        response->record.property.field_of_use = static_cast<uint32_t>(server_max_field_of_use(device->server));
        response->status = CLP_ERROR_ENUM_NO_ERROR;
        return;
    }
    for (const property_getter& getter : getters) {
        if (getter.property == property) {
            const uint32_t result = getter.get(module_of(device), handle_of(device), &response->record.property);
            response->status = platmod_to_clp_error(result);
            return;
        }
    }
    response->status = CLP_ERROR_ENUM_NOT_SUPPORTED;
}

void property_set_handler(clis_device_t* device, const clp_packet* request, clp_packet* response) {
    const uint32_t property = request->id;
    for (const property_setter& setter : setters) {
        if (setter.property == property) {
            const uint32_t result = setter.set(module_of(device), handle_of(device), &request->record.property);
            response->status = platmod_to_clp_error(result);
            return;
        }
    }
    response->status = property > CLP_PROPERTYCOUNT ? CLP_ERROR_ENUM_INTERNAL : CLP_ERROR_ENUM_NOT_SUPPORTED;
}

void property_enumerate_handler(clis_device_t* device, uint32_t property, clp_packet* response) {
    response->record.enumeration.count = 0;
    const auto id = static_cast<int32_t>(property);
    if (id < 0 || id > static_cast<int32_t>(CLP_PROPERTYCOUNT)) {
        response->status = CLP_ERROR_ENUM_INTERNAL;
    } else if (property != CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY) {
        response->status = CLP_ERROR_ENUM_NOT_SUPPORTED;
    } else {
        frequency_list list{response};
        const uint32_t result = platmod_property_advanced_gaze_output_frequency_enumerate(
            module_of(device), handle_of(device), &collect_frequency, &list);
        response->status = platmod_to_clp_error(result);
    }
}
