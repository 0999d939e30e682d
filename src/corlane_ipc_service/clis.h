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
uint32_t clis_stop(clis_t* service);

// The command URL under which clients reach the service's first device ("" before the first step).
[[nodiscard]] const char* clis_first_device_url(clis_t* service);
