#pragma once
// The service object as its parts see it.

#include <zorva/zorva.h>

#include <cstdint>

#include "context/log_sink.h"
#include "corlane_ipc_service/clis.h"
#include "corlane_ipc_service/module_host.h"
#include "corlane_ipc_service/usage_statistics.h"
#include "sif/sif.h"

struct clis_device_t;

inline constexpr uint64_t clis_name_bytes = 64;

struct clis_channel_threads {
    sif_event* wake;
    sif_event* stop;
    sif_thread* sender;
};

struct clis_t {
    clis_log_sink log; // first: the module's log callback reads the service as a clis_log_sink
    log_sink transport_log;
    custom_alloc alloc;
    alignas(8) uint8_t sif_storage[sif_context_size(1, 7, 4)];
    sif_context* sif;
    clis_channel_threads command;
    clis_channel_threads timesync;
    clis_channel_threads subscription;
    sif_event* client_stop;
    sif_thread* client_thread;
    platmod_t* module; // not owned
    uint8_t standalone;
    char server_name[clis_name_bytes];
    log_sink codec_log;
    const usage_statistics_sink_t* usage;
    clis_module_t* host;
    sif_mutex* device_list_lock; // guards first_device; each next pointer is guarded by its device's link lock
    clis_device_t* first_device;
};

// The list's first device, or the device after `device`; read under the matching lock.
[[nodiscard]] clis_device_t* clis_first_device(clis_t* service);
[[nodiscard]] clis_device_t* clis_next_device(clis_device_t* device);

// Wakes the sender of a channel (standalone); nobody waits on them embedded.
void clis_signal_command_send(clis_t* service);
void clis_signal_timesync_send(clis_t* service);
void clis_signal_subscription_send(clis_t* service);

// Fresh UUID text for internal URLs; false when it does not fit.
[[nodiscard]] bool clis_generate_uuid_string(char* buffer, uint64_t size);
