#pragma once
// The corlane service that the library hosts in its own process for a device that no external service serves.
// Embedded, it owns no thread: the device core pumps it (clis_process from the client's waits,
// clis_process_subscriptions after the module has delivered data), and its channels pass pointers to records
// in this process. Standalone, it runs threads of its own and serializes everything, for clients in other
// processes.

#include <zorva/zorva.h>

#include <cstdint>

#include "context/log_sink.h"
#include "corlane_ipc_service/usage_statistics.h"

struct clis_t;
struct platmod_t;

// What an embedder may tell the platform module through the records query: named pairs of values.
inline constexpr uint64_t clis_host_record_name_bytes = 256;
struct clis_host_record {
    char name[clis_host_record_name_bytes];
    uint64_t value1;
    uint64_t value2;
};
struct clis_host_record_list {
    uint32_t count;
    const clis_host_record* records;
};
// Receives one answer to a records query; the list is valid only during the call.
using clis_host_records_callback = void (*)(const clis_host_record_list* list, void* user);
// The embedder's record source: it answers by calling `forward` once with its list and `request` unchanged.
using clis_host_records_fn = void (*)(void* embedder, void (*forward)(const clis_host_record_list* list, void* request),
                                      void* request);
// The embedder object of a standalone service is the user of its log sink; a record source, when it has one, is
// its second word.
struct clis_host_embedder {
    void* first_word; // the embedder's own
    clis_host_records_fn records;
};

// The platform module's records query (its host block's records_query, with the service as user). Embedded, the
// answer is always the empty list; standalone, the embedder's source answers, or the empty list without one.
// Nothing happens for a NULL service or callback, nor for a standalone service without an embedder object.
void clis_platmod_host_records_query(void* service, void (*callback)(), void* callback_user);

// Results of the creators and of start and stop: clis_error values.
[[nodiscard]] uint32_t clis_create_embedded(clis_t** out, platmod_t* module, const clis_log_sink* log,
                                            const custom_alloc* alloc);
// Standalone: the runtime heap, threads of its own (the client thread after clis_start), usage reports to
// `usage` (may be NULL).
[[nodiscard]] uint32_t clis_create(clis_t** out, platmod_t* module, const clis_log_sink* log,
                                   const usage_statistics_sink_t* usage);
// One embedded step: device reports, requests, the clients' pipes, requests again, then the responses. Waits at
// most a few milliseconds for pipe activity. Two steps of one service must not overlap.
void clis_process(clis_t* service);
// Sends every package the module's data has queued, to the subscribed clients.
void clis_process_subscriptions(clis_t* service);
// Stops a client-started calibration, every thread, then the module, and frees everything. 1 for NULL.
uint32_t clis_destroy(clis_t* service);
// Standalone: starts the client thread. Embedded: runs client steps on this thread until clis_stop.
[[nodiscard]] uint32_t clis_start(clis_t* service);
// Signals the client stop event, whichever mode, and joins the client thread if there is one. May be called from
// another thread while clis_start runs embedded.
uint32_t clis_stop(clis_t* service);

// The command URL under which clients reach the service's first device ("" before the first step).
[[nodiscard]] const char* clis_first_device_url(clis_t* service);
