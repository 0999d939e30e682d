/*
 * Reads the blob with calibration_blob_read and works out independently, from the raw bytes, which
 * table it holds. table_of finds the expected place and count, collect gathers the delivered
 * points, and is_record matches each one with its bytes. The table is judged first, because record
 * offsets may only be followed once the whole table is known to lie inside the blob.
 */
#include "calibration_blob_check.h"

#include <cstring>
#include <span>
#include <vector>

#include "client/core/calibration_blob.h"

namespace {

constexpr uint64_t record_bytes = 40;

// What the reader's result must be: the table header and every record inside the blob.
struct table {
    bool inside;
    uint64_t at; // of the first record
    uint64_t count;
};

// The offset comes from the input and may be unaligned, hence memcpy. The caller has to check that
// four bytes are there.
int64_t i32_at(const uint8_t* data, uint64_t offset) {
    int32_t value = 0;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

uint32_t u32_at(const uint8_t* data, uint64_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

// The blob starts with a signed offset to an eight-byte header, whose second half is the record
// count. Offset 4 with count 2 puts the first record at 12 and needs 12 + 80 = 92 bytes.
table table_of(const uint8_t* data, uint64_t size) {
    if (size < 4) return {false, 0, 0};
    const int64_t offset = i32_at(data, 0);
    if (offset < 0 || static_cast<uint64_t>(offset) + 8 > size) return {false, 0, 0};
    const int64_t count = i32_at(data, static_cast<uint64_t>(offset) + 4);
    const uint64_t first = static_cast<uint64_t>(offset) + 8;
    // size - first cannot wrap, because the check on the offset already showed that the header
    // fits.
    if (count < 0 || static_cast<uint64_t>(count) * record_bytes > size - first) return {false, 0, 0};
    return {true, first, static_cast<uint64_t>(count)};
}

uint32_t bits_of(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint32_t status_of(uint32_t stored) {
    return stored == 0 ? 1 : stored == 1 ? 2 : 0;
}

// Compares bits instead of floats, so that a NaN equals itself and 0.0 differs from -0.0. Bytes 20
// to 23 and 36 to 39 of the record are not compared.
bool is_record(const zorva_calibration_point_data_t& point, const uint8_t* record) {
    return bits_of(point.point_x) == u32_at(record, 0) && bits_of(point.point_y) == u32_at(record, 4) &&
           bits_of(point.left_x) == u32_at(record, 8) && bits_of(point.left_y) == u32_at(record, 12) &&
           point.left_status == status_of(u32_at(record, 16)) && bits_of(point.right_x) == u32_at(record, 24) &&
           bits_of(point.right_y) == u32_at(record, 28) && point.right_status == status_of(u32_at(record, 32));
}

void collect(const zorva_calibration_point_data_t* point, void* user) {
    static_cast<std::vector<zorva_calibration_point_data_t>*>(user)->push_back(*point);
}

} // namespace

const char* calibration_blob_check(const uint8_t* data, size_t size) {
    std::vector<zorva_calibration_point_data_t> points;
    const calibration_blob_result result = calibration_blob_read({data, size}, collect, &points);
    const table expected = table_of(data, size);
    if (!expected.inside) {
        if (result == CALIBRATION_BLOB_OK) return "a table outside the blob was read";
        return points.empty() ? nullptr : "a refused blob delivered points";
    }
    if (result != CALIBRATION_BLOB_OK) return "a table inside the blob was refused";
    if (points.size() != expected.count) return "not every point of the table was delivered";
    for (uint64_t i = 0; i < expected.count; ++i) {
        if (!is_record(points[i], data + expected.at + record_bytes * i)) return "a point is not its record";
    }
    return nullptr;
}
