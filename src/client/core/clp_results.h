#pragma once
// What the corlane client's results mean to the application.

#include <zorva/zorva.h>

#include <cstdint>

// A CLP_ERROR_ENUM_* result as a public code; results the application cannot act on become
// ZORVA_ERROR_INTERNAL.
[[nodiscard]] zorva_error_t zorva_error_from_clp(uint32_t clp_result);
