/*
 * Runs discovery_reply_check on each fuzzer input and aborts on a fault, which libFuzzer reports
 * as a crash.
 */
#include <cstdio>
#include <cstdlib>

#include "discovery_reply_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* fault = discovery_reply_check(data, size)) {
        std::fprintf(stderr, "discovery_reply_fuzzer: %s\n", fault);
        std::abort();
    }
    return 0;
}
