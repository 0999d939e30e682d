#include "client/core/calibration_blob.h"

#include <cstring>

#include "corlane_protocol/clp_cursor.h"

namespace {

constexpr uint64_t table_offset_at = 0;
constexpr uint64_t table_count_at = 4;
constexpr uint64_t table_header_bytes = 8;
constexpr uint64_t point_record_bytes = 40;

// Where the fields of a point record lie; the other words are the tracker's.
enum point_field : uint64_t {
    POINT_X = 0,
    POINT_Y = 4,
    LEFT_X = 8,
    LEFT_Y = 12,
    LEFT_VALIDITY = 16,
    RIGHT_X = 24,
    RIGHT_Y = 28,
    RIGHT_VALIDITY = 32,
};

// The blob's validity as the application's status.
uint32_t status_of(uint32_t stored) {
    switch (stored) {
    case 0: return 1;
    case 1: return 2;
    default: return 0;
    }
}

float f32_at(const clp_cursor& record, uint64_t offset) {
    uint32_t bits = 0;
    (void)record.u32_at(offset, bits); // inside the record, checked whole before
    float value = 0.0F;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t u32_at(const clp_cursor& record, uint64_t offset) {
    uint32_t value = 0;
    (void)record.u32_at(offset, value);
    return value;
}

zorva_calibration_point_data_t point_of(const clp_cursor& record) {
    return {f32_at(record, POINT_X), f32_at(record, POINT_Y), status_of(u32_at(record, LEFT_VALIDITY)),
            f32_at(record, LEFT_X),  f32_at(record, LEFT_Y),  status_of(u32_at(record, RIGHT_VALIDITY)),
            f32_at(record, RIGHT_X), f32_at(record, RIGHT_Y)};
}

} // namespace

calibration_blob_result calibration_blob_read(std::span<const uint8_t> blob,
                                              zorva_calibration_point_receiver_t receiver, void* user) {
    const clp_cursor cursor(blob.data(), blob.size());
    uint32_t offset_bits = 0;
    (void)cursor.u32_at(table_offset_at, offset_bits);
    const auto table_offset = static_cast<int32_t>(offset_bits);
    clp_cursor header;
    if (table_offset < 0 || !cursor.window(static_cast<uint64_t>(table_offset), table_header_bytes, header)) {
        return CALIBRATION_BLOB_MALFORMED;
    }
    const auto count = static_cast<int32_t>(u32_at(header, table_count_at));
    if (count < 0) return CALIBRATION_BLOB_MALFORMED;
    // Every record is known to lie within the blob before the first one is delivered.
    clp_cursor records;
    if (!cursor.window(static_cast<uint64_t>(table_offset) + table_header_bytes,
                       point_record_bytes * static_cast<uint64_t>(count), records)) {
        return CALIBRATION_BLOB_MALFORMED;
    }
    for (uint64_t i = 0; i < static_cast<uint64_t>(count); ++i) {
        clp_cursor record;
        (void)records.window(point_record_bytes * i, point_record_bytes, record);
        const zorva_calibration_point_data_t point = point_of(record);
        receiver(&point, user);
    }
    return CALIBRATION_BLOB_OK;
}
