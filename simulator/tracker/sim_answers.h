#pragma once
// Answers to requests: one handler per opcode, in a table for each subject, each row with the protocol version
// that brought its request. The dispatcher reads a request's payload by the codec's own descriptor and hands the
// values to the handler, which writes the answer's fields and returns its status word.

#include <cstdint>
#include <span>

#include "legacy_ztp/wire/requests.h"
#include "simulator/tracker/sim_internal.h"
#include "simulator/tracker/sim_wire.h"

inline constexpr uint32_t sim_offered_versions_max = 32;
inline constexpr uint32_t sim_protocol_oldest = 0x10000;

// A request's payload values, in descriptor order; texts and blobs point into the received payload.
struct sim_args {
    ztp_arg values[ztp_request_fields_max];
    uint32_t count = 0;
    uint32_t array[sim_offered_versions_max] = {};
    uint32_t array_count = 0;
};

using sim_handler = uint32_t (*)(sim_tracker& sim, sim_link& link, const sim_args& args, sim_out& out);

struct sim_request_rule {
    const ztp_request* request;
    uint32_t min_version; // answered SIM_STATUS_NOT_SUPPORTED below it
    sim_handler handler;
};

extern const std::span<const sim_request_rule> sim_session_rules;     // hello and realm
extern const std::span<const sim_request_rule> sim_calibration_rules; // calibration
extern const std::span<const sim_request_rule> sim_device_rules;      // identity, streams, keys, pass-through
extern const std::span<const sim_request_rule> sim_settings_rules;    // geometry, frequencies, modes, switches
