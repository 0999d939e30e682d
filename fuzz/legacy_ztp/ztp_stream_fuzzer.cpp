/*
 * Hands the fuzzer's input to the stream converter case, which aborts on a broken promise.
 */
#include "ztp_stream_fuzz_case.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    ztp_stream_fuzz_one(data, size);
    return 0;
}
