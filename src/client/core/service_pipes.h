#pragma once
// The pipes of the corlane services on this machine, listed as "zorva-clp://" URLs. Both the final listing of a
// discovery and the filter that drops legacy URLs a service already offers use it.

#include <zorva/zorva.h>

#include "context/log_sink.h"
#include "corlane_protocol/clp_enums.h"

// Calls `receiver` with every service URL. A listing that cannot start finds nothing; a URL that would reach 512
// characters, or a listing that breaks off, ends it with CLP_ERROR_INTERNAL, reported through `log` as the
// corlane client's error line.
[[nodiscard]] clp_error platform_enumerate_devices(const log_sink* log, zorva_url_receiver_t receiver, void* user);

// The same, with a failure reported once more at the client's level.
[[nodiscard]] clp_error clp_client_enumerate_devices(const log_sink* log, zorva_url_receiver_t receiver, void* user);
