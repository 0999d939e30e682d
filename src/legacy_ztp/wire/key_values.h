#pragma once
// Reading key/value lists: the one walker over their records, and the flag texts they carry.

#include <cstdint>
#include <cstring>

#include "legacy_ztp/wire/message.h"

enum ztp_flag : uint32_t {
    ZTP_FLAG_FALSE = 0,
    ZTP_FLAG_TRUE = 1,
    ZTP_FLAG_NOT_A_FLAG = 2, // any text but exactly "true" or "false"
};

[[nodiscard]] inline ztp_flag ztp_parse_flag(const char* text) {
    if (std::strcmp(text, "true") == 0) return ZTP_FLAG_TRUE;
    if (std::strcmp(text, "false") == 0) return ZTP_FLAG_FALSE;
    return ZTP_FLAG_NOT_A_FLAG;
}

// Calls visit(const ztp_key_value_record&) for each record in list order while it returns true. Returns -1 when
// the parameter is not a key/value list of either kind, 1 when visit stopped the walk, else 0.
template <typename Visit>
[[nodiscard]] int ztp_for_each_key_value(const ztp_param& param, Visit&& visit) {
    if (param.value_type != ZTP_VALUE_KEY_VALUE_LIST && param.value_type != ZTP_VALUE_COUNTED_KEY_VALUE_LIST) {
        return -1;
    }
    const ztp_list<ztp_key_value_record>& list = param.value.key_values;
    for (uint32_t i = 0; i < list.count; ++i) {
        if (!visit(list.items[i])) return 1;
    }
    return 0;
}
