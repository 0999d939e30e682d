#pragma once
// What the corlane client's results mean to the application, and to the device core's own DEVICE_ERROR_* codes.

#include <zorva/zorva.h>

#include <cstdint>

// A CLP_ERROR_ENUM_* result as a public code; results the application cannot act on become
// ZORVA_ERROR_INTERNAL.
[[nodiscard]] zorva_error_t zorva_error_from_clp(uint32_t clp_result);

// A CLP_ERROR_ENUM_* result of connecting or of processing the subscription channel as a DEVICE_ERROR_* code:
// either the link failed, and how, or something inside did.
[[nodiscard]] uint32_t device_error_from_clp(uint32_t clp_result);
// A CLP_ERROR_ENUM_* result of a clock exchange as a DEVICE_ERROR_* code.
[[nodiscard]] uint32_t timesync_error_from_clp(uint32_t clp_result);
