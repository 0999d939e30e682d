#pragma once
// The calibration data blob that a tracker hands out and takes back unchanged. The library reads only its point
// table: at offset 0 an i32 offset of the table; there a u32 the library does not read, an i32 count of points
// and that many point records of 40 bytes. Everything else in the blob is the tracker's own.

#include <zorva/zorva.h>

#include <cstdint>
#include <span>

enum calibration_blob_result : uint32_t {
    CALIBRATION_BLOB_OK = 0,
    CALIBRATION_BLOB_MALFORMED = 1, // a negative count, or a table that does not lie within the blob
};

// Checks the whole table against the blob's size before calling `receiver` once per point, in order; a
// malformed blob calls it never.
[[nodiscard]] calibration_blob_result calibration_blob_read(std::span<const uint8_t> blob,
                                                            zorva_calibration_point_receiver_t receiver, void* user);
