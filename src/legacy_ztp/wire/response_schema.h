#pragma once
// For each request opcode, the parameters its response carries, in order. Notifications of the same opcode are
// decoded by the same row.

#include <cstdint>

#include "legacy_ztp/wire/message.h"

inline constexpr uint32_t ztp_schema_params_max = 8;

struct ztp_schema {
    uint32_t opcode;
    int32_t count;
    uint32_t ids[ztp_schema_params_max]; // names the parameters; callers read them by position
    ztp_value_type types[ztp_schema_params_max];
};

// The row of `opcode`, or an empty row (count 0) for an opcode without one, among them every setter's.
[[nodiscard]] const ztp_schema& ztp_response_schema(uint32_t opcode);
