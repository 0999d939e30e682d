#include "corlane_ipc_service/clis.h"

#include <cstdlib>
#include <cstring>

#include "corlane_ipc_service/clis_log.h"
#include "corlane_ipc_service/device.h"
#include "corlane_ipc_service/device_traffic.h"
#include "corlane_ipc_service/service.h"
#include "legacy_ztp/platmod/platmod.h"
#include "platform/process.h"

namespace {

constexpr int32_t required_module_version = 38;
constexpr char embedded_name[] = "clp-embedded://";
constexpr char standalone_name[] = "zorva-clp://";
// Standalone, other threads can end the wait; embedded, the only thread that could is the one waiting, so a
// short look is enough: what has already arrived is processed either way.
constexpr uint64_t standalone_client_wait_us = 200000;
constexpr uint64_t embedded_client_wait_us = 2000;
constexpr int32_t max_listening_devices = (transport_wait_max_handles - 1) / 3;

void* heap_malloc(void* /*context*/, uint64_t size) {
    return std::malloc(size);
}
void heap_free(void* /*context*/, void* block) {
    std::free(block);
}

// One records query on its way through an embedder's source.
struct records_request {
    clis_host_records_callback callback;
    void* user;
};

// The embedder's list is its own; the module gets a copy that lives for its call, with every name ended.
void clis_platmod_host_records_forward(const clis_host_record_list* list, void* request) {
    const auto* asked = static_cast<const records_request*>(request);
    const uint32_t wanted = list != nullptr && list->records != nullptr ? list->count : 0;
    auto* copy = wanted != 0 ? static_cast<clis_host_record*>(std::calloc(wanted, sizeof(clis_host_record))) : nullptr;
    const uint32_t count = copy != nullptr ? wanted : 0;
    for (uint32_t at = 0; at < count; ++at) {
        const clis_host_record& from = list->records[at];
        std::memcpy(copy[at].name, from.name, sizeof copy[at].name - 1);
        copy[at].name[sizeof copy[at].name - 1] = '\0';
        copy[at].value1 = from.value1;
        copy[at].value2 = from.value2;
    }
    const clis_host_record_list answer{count, copy};
    asked->callback(&answer, asked->user);
    std::free(copy);
}

template <void (*Step)(clis_device_t*)>
void for_each_device(clis_t* service) {
    for (clis_device_t* device = clis_first_device(service); device != nullptr; device = clis_next_device(device)) {
        Step(device);
    }
}

void process_module_and_commands(clis_t* service) {
    module_process_device_changes(service->host);
    for_each_device<&device_process_commands>(service);
}

void process_clients(clis_t* service) {
    transport_waitable* waitables[transport_wait_max_handles];
    clis_device_t* listening[max_listening_devices];
    int32_t waitable_count = 0;
    int32_t device_count = 0;
    waitables[waitable_count++] = transport_event_get_waitable(service->host->event);
    const uint64_t invalid = platmod_invalid_device_handle(service->module);
    for (clis_device_t* device = clis_first_device(service); device != nullptr; device = clis_next_device(device)) {
        uint8_t present = 0;
        uint8_t restart = 0;
        device_state_take_status(&device->state, invalid, &present, &restart);
        if (restart != 0) {
            server_shutdown(device->server);
        }
        if (present != 0 && device_count < max_listening_devices && server_listen(device->server)) {
            for (const server_channel_state& channel : device->server->channels) {
                waitables[waitable_count++] = transport_server_get_waitable(channel.transport);
            }
            listening[device_count++] = device;
        }
    }
    const uint64_t wait_us = service->standalone != 0 ? standalone_client_wait_us : embedded_client_wait_us;
    (void)transport_wait_any(waitables, waitable_count, wait_us, nullptr);
    (void)transport_event_reset(service->host->event);
    for (int32_t at = 0; at < device_count; ++at) {
        clis_device_t* device = listening[at];
        server_t* server = device->server;
        (void)transport_server_process(server->channels[SERVER_CHANNEL_COMMAND].transport, &on_command_transport_event,
                                       device);
        (void)transport_server_process(server->channels[SERVER_CHANNEL_SUBSCRIPTION].transport,
                                       &on_subscription_transport_event, device);
        (void)transport_server_process(server->channels[SERVER_CHANNEL_TIMESYNC].transport,
                                       &on_timesync_transport_event, device);
        server_process_pending(server);
    }
}

template <void (*Send)(clis_device_t*)>
void sender_proc(sif_thread* /*thread*/, const char* /*name*/, void* user) {
    auto* service = static_cast<clis_t*>(user);
    clis_channel_threads* channel = Send == &device_serialize_and_send_command_responses    ? &service->command
                                    : Send == &device_serialize_and_send_timesync_responses ? &service->timesync
                                                                                            : &service->subscription;
    const char* name = channel == &service->command    ? "command"
                       : channel == &service->timesync ? "timesync"
                                                       : "subscription";
    CLIS_LOG(&service->log, LOG_LEVEL_INFORMATION, "GENERAL", "Send %s thread started", name);
    while (sif_event_wait(channel->stop, 0, 0) != 0) {
        sif_event_wait_infinite(channel->wake, 0);
        for_each_device<Send>(service);
    }
    CLIS_LOG(&service->log, LOG_LEVEL_INFORMATION, "GENERAL", "Send %s thread shutting down", name);
}

void client_thread_proc(sif_thread* /*thread*/, const char* /*name*/, void* user) {
    auto* service = static_cast<clis_t*>(user);
    CLIS_LOG(&service->log, LOG_LEVEL_INFORMATION, "GENERAL", "Process client thread started");
    while (sif_event_wait(service->client_stop, 0, 0) != 0) {
        process_clients(service);
    }
}

void stop_thread(sif_event* stop, sif_event* wake, sif_thread** thread) {
    if (*thread != nullptr) {
        sif_event_signal(stop);
        if (wake != nullptr) {
            sif_event_signal(wake);
        }
        sif_thread_join(*thread);
        *thread = nullptr;
    }
}

uint32_t fail(clis_t* service, const char* text) {
    CLIS_LOG(&service->log, LOG_LEVEL_ERROR, "GENERAL", "%s", text);
    (void)clis_destroy(service);
    return CLIS_ERROR_INTERNAL;
}

bool create_events(clis_t* service) {
    sif_event** events[] = {&service->command.wake, &service->subscription.wake, &service->timesync.wake,
                            &service->command.stop, &service->subscription.stop, &service->timesync.stop,
                            &service->client_stop};
    for (sif_event** event : events) {
        *event = sif_event_create(service->sif, 1);
        if (*event == nullptr) {
            return false;
        }
    }
    return true;
}

uint32_t start_senders(clis_t* service) {
    struct {
        clis_channel_threads* channel;
        sif_thread_proc proc;
        const char* name;
        const char* failure;
    } const senders[] = {
        {&service->command, &sender_proc<&device_serialize_and_send_command_responses>,
         "clis serialize_and_send_command thread", "Failed to create serialize and send command thread"},
        {&service->subscription, &sender_proc<&device_serialize_and_send_subscriptions>,
         "clis serialize_and_send_subscription thread", "Failed to create serialize and send subscription thread"},
        {&service->timesync, &sender_proc<&device_serialize_and_send_timesync_responses>,
         "clis serialize_and_send_timesync thread", "Failed to create serialize and send timesync thread"},
    };
    for (const auto& sender : senders) {
        sender.channel->sender = sif_thread_create(service->sif, sender.proc, nullptr, sender.name, service);
        if (sender.channel->sender == nullptr) {
            return fail(service, sender.failure);
        }
    }
    return CLIS_ERROR_NO_ERROR;
}

uint32_t internal_create(clis_t** out, platmod_t* module, const clis_log_sink* log, const custom_alloc* alloc,
                         const usage_statistics_sink_t* usage, bool standalone, const char* name) {
    if (out == nullptr || module == nullptr || log == nullptr || alloc == nullptr) {
        return CLIS_ERROR_INVALID_PARAMETER;
    }
    if (std::strlen(name) >= clis_name_bytes) {
        return CLIS_ERROR_INTERNAL;
    }
    const int32_t version = platmod_get_api_version();
    if (version != required_module_version) {
        CLIS_LOG(log, LOG_LEVEL_ERROR, "GENERAL",
                 "Incompatible platmod API versions, please update module implementation ( Service=%d, Module=%d )",
                 required_module_version, version);
        return CLIS_ERROR_INTERNAL;
    }
    *out = nullptr;
    auto* service = static_cast<clis_t*>(alloc->malloc_func(alloc->ctx, sizeof(clis_t)));
    if (service == nullptr) {
        CLIS_LOG(log, LOG_LEVEL_ERROR, "GENERAL", "Failed to allocate memory for clis_t (size : %d)",
                 static_cast<int>(sizeof(clis_t)));
        return CLIS_ERROR_ALLOCATION_FAILED;
    }
    std::memset(static_cast<void*>(service), 0, sizeof *service);
    service->log = *log;
    service->standalone = standalone ? 1 : 0;
    service->alloc = *alloc;
    service->usage = usage;
    std::memcpy(service->server_name, name, std::strlen(name) + 1);
    service->transport_log = clis_structured_sink(&service->log, "clis");
    service->codec_log = clis_structured_sink(&service->log, "clp");
    service->sif = sif_context_create(1, 7, 4, service->sif_storage, sizeof service->sif_storage);
    if (service->sif == nullptr) {
        return fail(service, "Failed to create sif context");
    }
    service->device_list_lock = sif_mutex_create(service->sif);
    if (service->device_list_lock == nullptr) {
        return fail(service, "Failed to create sif mutex");
    }
    if (!create_events(service)) {
        return fail(service, "Failed to create sif event");
    }
    if (!module_create(service, &service->host, standalone)) {
        return fail(service, "Failed to create module server");
    }
    service->module = module;
    const platmod_device_change_t change{&module_queue_device_change, service->host};
    const platmod_host_callbacks_t host{&clis_platmod_log_callback, &clis_platmod_host_records_query, service};
    const uint32_t started = platmod_start(module, &change, &host);
    if (started != PLATMOD_ERROR_NO_ERROR) {
        CLIS_LOG(log, LOG_LEVEL_ERROR, "GENERAL", "platmod_start with API version %d failed (reason : %s)",
                 required_module_version, platmod_error_name(started));
        (void)clis_destroy(service);
        return CLIS_ERROR_INTERNAL;
    }
    if (standalone) {
        const uint32_t senders = start_senders(service);
        if (senders != CLIS_ERROR_NO_ERROR) {
            return senders;
        }
    }
    *out = service;
    return CLIS_ERROR_NO_ERROR;
}

} // namespace

void clis_platmod_host_records_query(void* user, void (*callback)(), void* callback_user) {
    auto* service = static_cast<clis_t*>(user);
    if (service == nullptr || callback == nullptr) {
        return;
    }
    // The module hands every callback over untyped; this one is a records callback.
    records_request request{reinterpret_cast<clis_host_records_callback>(callback), callback_user};
    const clis_host_record_list empty{0, nullptr};
    if (service->standalone == 0) {
        request.callback(&empty, request.user);
        return;
    }
    const auto* embedder = static_cast<const clis_host_embedder*>(service->log.user);
    if (embedder == nullptr) {
        return;
    }
    if (embedder->records != nullptr) {
        embedder->records(service->log.user, &clis_platmod_host_records_forward, &request);
        return;
    }
    request.callback(&empty, request.user);
}

clis_device_t* clis_first_device(clis_t* service) {
    sif_lock_guard guard(service->device_list_lock);
    return service->first_device;
}

clis_device_t* clis_next_device(clis_device_t* device) {
    sif_lock_guard guard(device->link_lock);
    return device->next;
}

void clis_signal_command_send(clis_t* service) {
    sif_event_signal(service->command.wake);
}
void clis_signal_timesync_send(clis_t* service) {
    sif_event_signal(service->timesync.wake);
}
void clis_signal_subscription_send(clis_t* service) {
    sif_event_signal(service->subscription.wake);
}

bool clis_generate_uuid_string(char* buffer, uint64_t size) {
    if (buffer == nullptr || size == 0) {
        return false;
    }
    std::memset(buffer, 0, size);
    char text[plat_uuid_text_bytes];
    if (!plat_uuid_text(text) || plat_uuid_text_bytes > size) {
        return false;
    }
    std::memcpy(buffer, text, plat_uuid_text_bytes);
    return true;
}

uint32_t clis_create_embedded(clis_t** out, platmod_t* module, const clis_log_sink* log, const custom_alloc* alloc) {
    return internal_create(out, module, log, alloc, nullptr, false, embedded_name);
}

uint32_t clis_create(clis_t** out, platmod_t* module, const clis_log_sink* log, const usage_statistics_sink_t* usage) {
    const custom_alloc heap{nullptr, &heap_malloc, &heap_free};
    return internal_create(out, module, log, &heap, usage, true, standalone_name);
}

void clis_process(clis_t* service) {
    process_module_and_commands(service);
    process_clients(service);
    process_module_and_commands(service);
    for (clis_device_t* device = clis_first_device(service); device != nullptr; device = clis_next_device(device)) {
        device_serialize_and_send_timesync_responses(device);
        device_serialize_and_send_command_responses(device);
    }
}

void clis_process_subscriptions(clis_t* service) {
    for_each_device<&device_serialize_and_send_subscriptions>(service);
}

uint32_t clis_destroy(clis_t* service) {
    if (service == nullptr) {
        return CLIS_ERROR_INVALID_PARAMETER;
    }
    // Every thread that can enter the module ends before the module stops.
    stop_thread(service->client_stop, nullptr, &service->client_thread);
    stop_thread(service->command.stop, service->command.wake, &service->command.sender);
    stop_thread(service->subscription.stop, service->subscription.wake, &service->subscription.sender);
    stop_thread(service->timesync.stop, service->timesync.wake, &service->timesync.sender);
    if (service->host != nullptr && service->host->thread != nullptr) {
        sif_event_signal(service->host->stop);
        sif_event_signal(service->host->wake);
        sif_thread_join(service->host->thread);
        service->host->thread = nullptr;
    }
    for (clis_device_t* device = service->first_device; device != nullptr; device = device->next) {
        if (device->command_thread != nullptr) {
            sif_event_signal(device->command_stop);
            sif_event_signal(device->command_wake);
            sif_thread_join(device->command_thread);
            device->command_thread = nullptr;
        }
    }
    if (service->device_list_lock != nullptr) {
        for_each_device<&device_reset>(service);
    }
    if (service->module != nullptr) {
        (void)platmod_stop(service->module);
    }
    for (clis_device_t* device = service->first_device; device != nullptr;) {
        device = device_destroy(device);
    }
    service->first_device = nullptr;
    module_destroy(service->host);
    if (service->sif != nullptr) {
        sif_context_destroy(service->sif);
    }
    const custom_alloc alloc = service->alloc;
    alloc.free_func(alloc.ctx, service);
    return CLIS_ERROR_NO_ERROR;
}

uint32_t clis_start(clis_t* service) {
    if (service == nullptr) {
        return CLIS_ERROR_INVALID_PARAMETER;
    }
    if (service->standalone == 0) {
        while (sif_event_wait(service->client_stop, 0, 0) != 0) {
            process_clients(service);
        }
        return CLIS_ERROR_NO_ERROR;
    }
    service->client_thread =
        sif_thread_create(service->sif, &client_thread_proc, nullptr, "clis client thread", service);
    if (service->client_thread == nullptr) {
        return fail(service, "Failed to create clis client thread");
    }
    return CLIS_ERROR_NO_ERROR;
}

uint32_t clis_stop(clis_t* service) {
    if (service == nullptr) {
        return CLIS_ERROR_INVALID_PARAMETER;
    }
    // Embedded, the loop of clis_start has no thread to join but must hear the stop all the same.
    sif_event_signal(service->client_stop);
    if (service->client_thread != nullptr) {
        sif_thread_join(service->client_thread);
        service->client_thread = nullptr;
    }
    return CLIS_ERROR_NO_ERROR;
}

const char* clis_first_device_url(clis_t* service) {
    clis_device_t* device = service != nullptr ? clis_first_device(service) : nullptr;
    return device != nullptr ? device->command_url : "";
}
