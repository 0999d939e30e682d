#include <cstdio>

#include "platmod_stream_fuzz_case.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // The field readers report a wrong field type on the standard output; at fuzzing speed that is only noise.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    platmod_stream_fuzz_one(data, size);
    return 0;
}
