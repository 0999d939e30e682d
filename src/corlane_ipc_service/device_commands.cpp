#include "corlane_ipc_service/device_commands.h"

#include <cstring>

#include "corlane_ipc_service/client_records.h"
#include "corlane_ipc_service/clis_log.h"
#include "corlane_ipc_service/device_context.h"
#include "corlane_ipc_service/device_traffic.h"
#include "legacy_ztp/platmod/platmod.h"

namespace {

struct retrieve_context {
    custom_alloc alloc;
    clp_packet* response;
    bool failed;
};

void keep_calibration(const void* data, uint64_t size, void* user) {
    auto* context = static_cast<retrieve_context*>(user);
    if (context == nullptr) {
        return;
    }
    clp_blob& blob = context->response->record.command_response.calibration;
    blob = {};
    if (size == 0 || data == nullptr) {
        return;
    }
    auto* copy = static_cast<uint8_t*>(context->alloc.malloc_func(context->alloc.ctx, size));
    if (copy == nullptr) {
        context->failed = true;
        return;
    }
    std::memcpy(copy, data, size);
    blob = {copy, size};
}

// Pairs the subscription client with the command client; CONNECTION_FAILED when it is unknown, gone, or paired
// with another command client.
uint32_t pair_subscription(clis_device_t* device, int32_t client_id, uint64_t command_handle,
                           const clp_connect_request* request, uint64_t* paired_handle) {
    server_t* server = device->server;
    uint64_t found = clis_no_client;
    if (!handles_by_ids_lookup(server, SERVER_CHANNEL_SUBSCRIPTION,
                               static_cast<int32_t>(request->subscription_client_id), &found)) {
        CLIS_LOG(&device->log, LOG_LEVEL_ERROR, category(device),
                 "Connection request from client %d failed, unable to find matching subscription client", client_id);
        return CLP_ERROR_ENUM_CONNECTION_FAILED;
    }
    auto* subscription = server_acquire<subscription_client_t>(server, SERVER_CHANNEL_SUBSCRIPTION, found);
    if (subscription == nullptr) {
        CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device),
                 "Connection request from client %d failed, matching subscription client has disconnected", client_id);
        return CLP_ERROR_ENUM_CONNECTION_FAILED;
    }
    const uint64_t partner = subscription->paired_command_handle;
    if (partner != clis_no_client && partner != command_handle) {
        server_release(server, SERVER_CHANNEL_SUBSCRIPTION, found, subscription);
        CLIS_LOG(&device->log, LOG_LEVEL_ERROR, category(device),
                 "Connection request from client %d failed, subscription client %d belongs to another client",
                 client_id, static_cast<int>(request->subscription_client_id));
        return CLP_ERROR_ENUM_CONNECTION_FAILED;
    }
    subscription->paired_command_handle = command_handle;
    server_release(server, SERVER_CHANNEL_SUBSCRIPTION, found, subscription);
    *paired_handle = found;
    return CLP_ERROR_ENUM_NO_ERROR;
}

} // namespace

bool commands_device_connect(clis_device_t* device, int32_t client_id, uint64_t command_handle, uint64_t paired_handle,
                             const clp_connect_request* request, clp_connect_response* response, uint32_t* status) {
    uint64_t paired = paired_handle;
    *status = pair_subscription(device, client_id, command_handle, request, &paired);
    if (*status == CLP_ERROR_ENUM_NO_ERROR) {
        char build[clp_connect_text_size] = {};
        if (platmod_get_build_version(module_of(device), build) == PLATMOD_ERROR_NO_ERROR) {
            std::memcpy(response->build_version, build, strnlen(build, sizeof build - 1));
            device_state_fill_connect_response(&device->state, response);
        } else {
            *status = CLP_ERROR_ENUM_CONNECTION_FAILED;
        }
    }
    server_t* server = device->server;
    auto* client = server_acquire<command_client_t>(server, SERVER_CHANNEL_COMMAND, command_handle);
    if (client == nullptr) {
        CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device),
                 "Connection request from client %d failed, client has disconnected", client_id);
        return false;
    }
    if (*status == CLP_ERROR_ENUM_NO_ERROR) {
        client->process_id = request->process_id;
        client->process_image_name_length = client_process_image_name(request->process_id, client->process_image_name,
                                                                      sizeof client->process_image_name);
        client->paired_subscription_handle = paired;
        client->handshake_finalized = 1;
        CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device),
                 "Command client %d finished handshake, connection now valid (paired up with subscription client %d)",
                 client->client_id, static_cast<int>(request->subscription_client_id));
        usage_report_client_connected(server->usage, command_handle, device->command_url,
                                      static_cast<int32_t>(request->field_of_use), client->process_image_name);
    }
    server_release(server, SERVER_CHANNEL_COMMAND, command_handle, client);
    return true;
}

uint32_t commands_calibration_start(clis_device_t* device, uint64_t owner) {
    const uint32_t status =
        platmod_to_clp_error(platmod_command_calibration_start(module_of(device), handle_of(device)));
    if (status == CLP_ERROR_ENUM_NO_ERROR) {
        sif_lock_guard guard(device->calibration_lock);
        device->calibration_owner = owner;
        device->calibration_started = 1;
    }
    return status;
}

uint32_t commands_calibration_stop(clis_device_t* device) {
    const uint32_t status =
        platmod_to_clp_error(platmod_command_calibration_stop(module_of(device), handle_of(device)));
    if (status == CLP_ERROR_ENUM_NO_ERROR) {
        sif_lock_guard guard(device->calibration_lock);
        device->calibration_owner = clis_no_client;
        device->calibration_started = 0;
    }
    return status;
}

uint32_t commands_calibration_step(clis_device_t* device, uint32_t command, const clp_command_request* request) {
    platmod_t* module = module_of(device);
    const uint64_t handle = handle_of(device);
    const float* p2 = request->point_2d;
    const float* p3 = request->point_3d;
    uint32_t result = PLATMOD_ERROR_NOT_SUPPORTED;
    switch (command) {
    case CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_2D:
        result = platmod_command_calibration_collect_data_2d(module, handle, p2[0], p2[1]);
        break;
    case CLP_COMMAND_ENUM_CALIBRATION_DISCARD_DATA_2D:
        result = platmod_command_calibration_discard_data_2d(module, handle, p2[0], p2[1]);
        break;
    case CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_3D:
        result = platmod_command_calibration_collect_data_3d(module, handle, p3[0], p3[1], p3[2]);
        break;
    case CLP_COMMAND_ENUM_CALIBRATION_DISCARD_DATA_3D:
        result = platmod_command_calibration_discard_data_3d(module, handle, p3[0], p3[1], p3[2]);
        break;
    case CLP_COMMAND_ENUM_CALIBRATION_CLEAR: result = platmod_command_calibration_clear(module, handle); break;
    case CLP_COMMAND_ENUM_CALIBRATION_COMPUTE_AND_APPLY:
        result = platmod_command_calibration_compute_and_apply(module, handle);
        break;
    default: break;
    }
    return platmod_to_clp_error(result);
}

uint32_t commands_calibration_retrieve(clis_device_t* device, clp_packet* response) {
    retrieve_context context{device->service->alloc, response, false};
    response->record.command_response.calibration = {};
    const uint32_t result =
        platmod_command_calibration_retrieve(module_of(device), handle_of(device), &keep_calibration, &context);
    if (context.failed) {
        return CLP_ERROR_ENUM_ALLOCATION_FAILED;
    }
    device_adopt_buffers(device, response);
    return platmod_to_clp_error(result);
}

uint32_t commands_calibration_apply(clis_device_t* device, const clp_blob* data) {
    return platmod_to_clp_error(
        platmod_command_calibration_apply(module_of(device), handle_of(device), data->data, data->size));
}

uint32_t commands_face_id_enroll_clear(clis_device_t* device, uint32_t face_id) {
    const uint32_t copy = face_id;
    return platmod_to_clp_error(platmod_command_face_id_enroll_clear(module_of(device), handle_of(device), &copy));
}

uint32_t commands_face_id_enroll(clis_device_t* device, uint32_t face_id, uint32_t* enrolment) {
    const uint32_t copy = face_id;
    uint32_t result = 0;
    const uint32_t status =
        platmod_to_clp_error(platmod_command_face_id_enroll(module_of(device), handle_of(device), &copy, &result));
    *enrolment = result < 4 ? result + 1 : 5;
    return status;
}
