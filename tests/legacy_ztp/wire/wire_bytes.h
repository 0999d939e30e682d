#pragma once
// Builds protocol bytes by hand for the tests, independently of the codec's writers.

#include <cstdint>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

bytes operator+(bytes a, const bytes& b);
// "00 01 ff" -> {0x00, 0x01, 0xff}
bytes hex(const std::string& text);
bytes be32(uint32_t value);
bytes be64(uint64_t value);

bytes field(uint8_t type, const bytes& value);
bytes u32f(uint32_t value);
bytes s32f(int32_t value);
bytes s64f(int64_t value);
bytes u64f(uint64_t value);
bytes fx16f(double value); // the field of a fixed float, from the exact scaled value
bytes fx42f(double value);
bytes struct_head(uint32_t id, uint32_t fields);
bytes string_field(const std::string& text);
bytes blob_field(const bytes& data);
bytes float_array_field(const std::vector<double>& values);
bytes string_array_field(const std::vector<std::string>& items);
bytes point3d(double x, double y, double z);
bytes point2d(double x, double y);
bytes point3f(double x, double y, double z);
bytes list_head(uint32_t count, uint32_t item_type);
bytes key_value(uint32_t key, const std::string& text);
bytes column(uint32_t id, const bytes& value);
bytes stream_record(const std::vector<bytes>& columns);
// A frame; a nonempty payload gets the zero prefix in front.
bytes frame(char kind, uint32_t transaction_id, uint32_t opcode, const bytes& payload, uint32_t status = 0);
