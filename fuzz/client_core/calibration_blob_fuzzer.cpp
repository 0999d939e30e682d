/*
 * Runs calibration_blob_check on each fuzzer input and aborts on a fault, which libFuzzer reports
 * as a crash.
 */
#include <cstdio>
#include <cstdlib>

#include "calibration_blob_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* fault = calibration_blob_check(data, size)) {
        std::fprintf(stderr, "calibration_blob_fuzzer: %s\n", fault);
        std::abort();
    }
    return 0;
}
