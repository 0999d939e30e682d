/*
 * Runs handshake_check on each fuzzer input and aborts on a fault, which libFuzzer reports as a
 * crash.
 */
#include <cstdio>
#include <cstdlib>

#include "handshake_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* fault = handshake_check(data, size)) {
        std::fprintf(stderr, "handshake_fuzzer: %s\n", fault);
        std::abort();
    }
    return 0;
}
