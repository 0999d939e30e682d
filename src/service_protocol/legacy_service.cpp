#include "service_protocol/legacy_service.h"

#include "context/log_line.h"
#include "service_protocol/legacy_service_request.h"

namespace {

constexpr const char* source_tag = "legacy service";
// The endpoint answers the notification channel's hello with the client's id; this stands for "none named".
constexpr uint32_t no_client_id = 0xFFFFFFFF;

void* legacy_service_alloc(void* owner, uint64_t size) {
    return api_alloc(static_cast<zorva_api_t*>(owner), size);
}

void legacy_service_free(void* owner, void* pointer) {
    api_free(static_cast<zorva_api_t*>(owner), pointer);
}

void close_channel(transport_t*& channel) {
    if (channel != nullptr) (void)transport_disconnect(channel);
    channel = nullptr;
}

void destroy_protocol(onsp_context*& ctx) {
    if (ctx != nullptr) (void)onsp_context_destroy(ctx);
    ctx = nullptr;
}

bool create_protocol(legacy_service_t* s, onsp_context*& ctx, unsigned char* memory) {
    destroy_protocol(ctx);
    return onsp_context_create(&ctx, memory, legacy_service_protocol_memory_bytes, &s->alloc, &s->sink) ==
           ONSP_ERROR_NO_ERROR;
}

// connect's work, telling missing memory apart from an endpoint that cannot be had.
legacy_service_result connect_once(legacy_service_t* s) {
    close_channel(s->notification_channel);
    close_channel(s->request_channel);
    if (!create_protocol(s, s->requests, s->request_protocol_memory) ||
        !create_protocol(s, s->notifications, s->notification_protocol_memory)) {
        return LEGACY_SERVICE_RESOURCES;
    }
    if (transport_connect(&s->request_channel, s->url, TRANSPORT_CHANNEL_SERVICE_FIRST,
                          legacy_service_connect_timeout_us, nullptr, nullptr, nullptr, nullptr,
                          s->request_channel_memory, sizeof s->request_channel_memory,
                          &s->sink) != TRANSPORT_ERROR_NO_ERROR) {
        return LEGACY_SERVICE_FAILURE;
    }
    uint32_t client_id = no_client_id;
    if (transport_connect(&s->notification_channel, s->url, TRANSPORT_CHANNEL_SERVICE_SECOND,
                          legacy_service_connect_timeout_us, &handshake_store_number, &client_id, nullptr, nullptr,
                          s->notification_channel_memory, sizeof s->notification_channel_memory,
                          &s->sink) != TRANSPORT_ERROR_NO_ERROR ||
        client_id == no_client_id) {
        return LEGACY_SERVICE_FAILURE;
    }
    const legacy_service_result introduced = legacy_service_exchange(
        s,
        [&](onsp_context* ctx, uint32_t id, legacy_service_sender* sender) {
            return onsp_request_initialize(ctx, id, s->client_name, client_id, &legacy_service_send, sender);
        },
        s->capabilities, ONSP_MESSAGE_INITIALIZE_REPLY);
    if (introduced == LEGACY_SERVICE_OK) return LEGACY_SERVICE_OK;
    return introduced == LEGACY_SERVICE_RESOURCES ? LEGACY_SERVICE_RESOURCES : LEGACY_SERVICE_FAILURE;
}

// A request without payload, answered by a bare status.
template <typename Request>
legacy_service_result empty_request(legacy_service_t* s, Request request) {
    return legacy_service_exchange(
        s,
        [&](onsp_context* ctx, uint32_t id, legacy_service_sender* sender) {
            return request(ctx, id, &legacy_service_send, sender);
        },
        nullptr, ONSP_MESSAGE_NONE);
}

// The common frame of the public requests: the lock, the capability, and the request itself.
template <typename Request>
legacy_service_result locked_request(legacy_service_t* s, legacy_service_capability capability, Request request) {
    sif_lock_guard lock(s->request_mutex);
    if (legacy_service_capability_flag(s->capabilities[capability]).load() == 0) return LEGACY_SERVICE_NOT_SUPPORTED;
    return request();
}

} // namespace

legacy_service_result legacy_service_create(legacy_service_t* s, const legacy_service_params* params) {
    if (s == nullptr) return LEGACY_SERVICE_FAILURE;
    *s = legacy_service_t{};
    if (params == nullptr || params->owner == nullptr || params->client_name == nullptr) {
        return LEGACY_SERVICE_FAILURE;
    }
    s->owner = params->owner;
    s->client_name = params->client_name;
    s->url = params->url != nullptr ? params->url : legacy_service_default_url;
    s->sink = {&api_log_sink, 0, source_tag, params->owner};
    s->alloc = {params->owner, &legacy_service_alloc, &legacy_service_free};
    s->on_head_pose = params->on_head_pose;
    s->on_device_change = params->on_device_change;

    s->sif = sif_context_create(2, 0, 0, s->sif_memory, sizeof s->sif_memory);
    if (s->sif != nullptr) {
        s->request_mutex = sif_mutex_create(s->sif);
        s->notification_mutex = sif_mutex_create(s->sif);
    }
    if (s->request_mutex == nullptr || s->notification_mutex == nullptr) {
        legacy_service_destroy(s);
        return LEGACY_SERVICE_RESOURCES;
    }
    const legacy_service_result connected = connect_once(s);
    if (connected == LEGACY_SERVICE_OK) return LEGACY_SERVICE_OK;
    legacy_service_destroy(s);
    return connected == LEGACY_SERVICE_RESOURCES ? LEGACY_SERVICE_RESOURCES : LEGACY_SERVICE_CONNECTION_FAILED;
}

legacy_service_result legacy_service_connect(legacy_service_t* s) {
    return connect_once(s) == LEGACY_SERVICE_OK ? LEGACY_SERVICE_OK : LEGACY_SERVICE_FAILURE;
}

legacy_service_result legacy_service_reconnect(legacy_service_t* s) {
    sif_lock_guard requests(s->request_mutex);
    sif_lock_guard notifications(s->notification_mutex);
    // Connecting closes the notification channel, then the request channel, before it opens them again.
    if (legacy_service_connect(s) != LEGACY_SERVICE_OK) return LEGACY_SERVICE_CONNECTION_FAILED;
    if (s->headpose_started != 0 && legacy_service_request_headpose_start(s) != LEGACY_SERVICE_OK) {
        return LEGACY_SERVICE_CONNECTION_FAILED;
    }
    if (s->device_list_watch_started != 0 && legacy_service_request_device_list_changes_start(s) != LEGACY_SERVICE_OK) {
        return LEGACY_SERVICE_CONNECTION_FAILED;
    }
    // The guards release the notification mutex first, then the request mutex.
    return LEGACY_SERVICE_OK;
}

void legacy_service_destroy(legacy_service_t* s) {
    if (s == nullptr) return;
    {
        sif_lock_guard lock(s->notification_mutex);
        close_channel(s->notification_channel);
        destroy_protocol(s->notifications);
        // No other thread uses the client now, so a wait handle still held is this thread's: it goes with the
        // client, or the mutex would be destroyed locked.
        if (s->notification_wait_held != 0) sif_mutex_unlock(s->notification_mutex);
        s->notification_wait_held = 0;
        s->notification_seen_quiet = 0;
    }
    {
        sif_lock_guard lock(s->request_mutex);
        close_channel(s->request_channel);
        destroy_protocol(s->requests);
    }
    if (s->request_mutex != nullptr) sif_mutex_destroy(s->request_mutex);
    if (s->notification_mutex != nullptr) sif_mutex_destroy(s->notification_mutex);
    s->request_mutex = nullptr;
    s->notification_mutex = nullptr;
    if (s->sif != nullptr) sif_context_destroy(s->sif);
    s->sif = nullptr;
}

legacy_service_result legacy_service_request_headpose_start(legacy_service_t* s) {
    const legacy_service_result result = empty_request(s, &onsp_request_headpose_start);
    if (result == LEGACY_SERVICE_OK) s->headpose_started = 1;
    return result;
}

legacy_service_result legacy_service_request_device_list_changes_start(legacy_service_t* s) {
    const legacy_service_result result = empty_request(s, &onsp_request_device_list_changes_start);
    if (result == LEGACY_SERVICE_OK) s->device_list_watch_started = 1;
    return result;
}

legacy_service_result legacy_service_headpose_start(legacy_service_t* s) {
    return locked_request(s, LEGACY_SERVICE_CAPABILITY_HEAD_POSE,
                          [&] { return legacy_service_request_headpose_start(s); });
}

legacy_service_result legacy_service_headpose_stop(legacy_service_t* s) {
    return locked_request(s, LEGACY_SERVICE_CAPABILITY_HEAD_POSE, [&] {
        const legacy_service_result result = empty_request(s, &onsp_request_headpose_stop);
        if (result == LEGACY_SERVICE_OK) s->headpose_started = 0;
        return result;
    });
}

legacy_service_result legacy_service_get_display_info(legacy_service_t* s, legacy_service_display_info* out) {
    return locked_request(s, LEGACY_SERVICE_CAPABILITY_DISPLAY_INFO, [&] {
        if (out == nullptr) return LEGACY_SERVICE_NOT_SENT;
        return legacy_service_exchange(
            s,
            [](onsp_context* ctx, uint32_t id, legacy_service_sender* sender) {
                return onsp_request_get_display_info(ctx, id, &legacy_service_send, sender);
            },
            out, ONSP_MESSAGE_DISPLAY_INFO_REPLY);
    });
}

legacy_service_result legacy_service_notify_stream_status(legacy_service_t* s, const uint32_t* added,
                                                          int32_t added_count, const uint32_t* removed,
                                                          int32_t removed_count) {
    return locked_request(s, LEGACY_SERVICE_CAPABILITY_STREAM_STATUS, [&] {
        return legacy_service_exchange(
            s,
            [&](onsp_context* ctx, uint32_t id, legacy_service_sender* sender) {
                return onsp_request_notify_stream_status(ctx, id, added, added_count, removed, removed_count,
                                                         &legacy_service_send, sender);
            },
            nullptr, ONSP_MESSAGE_NONE);
    });
}

legacy_service_result legacy_service_send_statistics(legacy_service_t* s, const char* key, const char* value) {
    return locked_request(s, LEGACY_SERVICE_CAPABILITY_STATISTICS, [&] {
        return legacy_service_exchange(
            s,
            [&](onsp_context* ctx, uint32_t id, legacy_service_sender* sender) {
                return onsp_request_send_statistics(ctx, id, key, value, &legacy_service_send, sender);
            },
            nullptr, ONSP_MESSAGE_NONE);
    });
}

uint8_t legacy_service_has_capability(const legacy_service_t* s, int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(legacy_service_capability_count)) return 0;
    return legacy_service_capability_flag(const_cast<uint8_t&>(s->capabilities[index])).load();
}
