/*
 * Runs clp_decoder_check on each fuzzer input and aborts on a fault, which libFuzzer reports as a
 * crash.
 */
#include <cstdio>
#include <cstdlib>

#include "clp_decoder_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* fault = clp_decoder_check(data, size)) {
        std::fprintf(stderr, "clp_decoder_fuzzer: %s\n", fault);
        std::abort();
    }
    return 0;
}
