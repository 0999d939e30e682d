#pragma once
// One fuzz case for the platform module as the tracker feeds it, shared by the fuzzer and the test that replays
// its corpus: received bytes go through the tracker client's parse pass into the module's rings, and every ring
// is drained into the slots, as the processing loop does.

#include <cstddef>
#include <cstdint>

// Byte 0 picks which groups of slots are set (bit 0 the gaze streams, 1 presence, 2 wearable, custom and image
// collection, 3 diagnostics images, 4 the syncport, 5 raw and foveated gaze, 6 images and clean IR, 7 the
// property and notification slots); byte 1 the presence source (mod 3), the syncport source (/3 mod 3) and the
// estimator's countdown (/9 mod 4); bytes 2-9 the clock offset, little-endian; byte 10 seeds the sizes of the
// pieces in which the rest, a received byte stream, arrives. Records are read whole, and blocks as far as they
// say they reach.
void platmod_stream_fuzz_one(const uint8_t* data, std::size_t size);
