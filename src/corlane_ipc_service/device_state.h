#pragma once
// What a service device knows of the tracker behind it, in the protocol's numbers: the module's description
// translated once when the device is added, plus what the service always offers. Every client receives it in
// the connect response.

#include <cstdint>

#include "corlane_protocol/clp_command_records.h"
#include "legacy_ztp/platmod/platmod_types.h"
#include "sif/sif.h"

// One report of the module: the device's handle and a copy of its description.
struct device_change_package_t {
    uint64_t handle;
    platmod_device_description_t description;
};

struct device_state_texts {
    char device_info_text_1[clp_connect_text_size];
    char device_info_text_2[clp_connect_text_size];
    char device_info_text_3[clp_connect_text_size];
    char device_info_text_4[clp_connect_text_size];
    char device_info_text_9[clp_connect_text_size];
    char device_info_text_5[clp_connect_short_text_size];
    char device_info_text_6[clp_connect_short_text_size];
    char device_info_text_7[clp_connect_short_text_size];
    char device_info_text_8[clp_connect_short_text_size];
    char internal_info_text_1[clp_connect_short_text_size];
    char internal_info_text_2[clp_connect_short_text_size];
};

template <int32_t N>
struct device_state_list {
    uint32_t ids[N];
    int32_t count;
};

struct clis_device_state_t {
    sif_mutex* mutex; // guards everything below
    uint8_t firmware_upgrading;
    uint32_t geometry_mounting[9];
    device_state_texts texts;
    device_state_list<CLP_PROPERTYCOUNT> gettable_properties;
    device_state_list<CLP_PROPERTYCOUNT> settable_properties;
    // Indexed by property: entry p holds p when p notifies, else 0. Clients get it in this form.
    device_state_list<CLP_PROPERTYCOUNT> notification_properties;
    device_state_list<CLP_PROPERTYCOUNT> enumerable_properties;
    device_state_list<CLP_STREAMCOUNT> streams;
    device_state_list<clp_command_last + 1> commands;
    clp_compound_stream_entry compound_streams[clp_compound_streams_max];
    int32_t compound_stream_count;
    uint64_t module_handle;  // the module's invalid handle once the device was removed
    uint8_t restart_pending; // removed: the next client step shuts the device's server down
};

[[nodiscard]] bool device_state_create(sif_context* sif, clis_device_state_t* state);
void device_state_destroy(clis_device_state_t* state);
void device_state_update(clis_device_state_t* state, const device_change_package_t* package);
// The device is gone: lists and device texts empty, the handle `handle`, a server restart pending.
void device_state_reset(clis_device_state_t* state, uint64_t handle);
void device_state_clear_restart_pending(clis_device_state_t* state);
// Whether the device is present (its handle is not `invalid_handle`), and whether a restart is pending, which
// this clears.
void device_state_take_status(clis_device_state_t* state, uint64_t invalid_handle, uint8_t* present,
                              uint8_t* restart_pending);
[[nodiscard]] uint8_t device_state_restart_pending(clis_device_state_t* state);
[[nodiscard]] uint64_t device_state_get_handle(clis_device_state_t* state);
[[nodiscard]] bool device_state_property_gettable(clis_device_state_t* state, uint32_t property);
[[nodiscard]] bool device_state_property_settable(clis_device_state_t* state, uint32_t property);
[[nodiscard]] bool device_state_property_enumerable(clis_device_state_t* state, uint32_t property);
[[nodiscard]] bool device_state_command_supported(clis_device_state_t* state, uint32_t command);
// Everything but the build version.
void device_state_fill_connect_response(clis_device_state_t* state, clp_connect_response* response);
