/*
 * Traps when the exercise reports a broken invariant, so that the fuzzer records the input.
 */
#include <cstddef>
#include <cstdint>

#include "onsp_decoder_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!onsp_decoder_exercise(data, size)) __builtin_trap();
    return 0;
}
