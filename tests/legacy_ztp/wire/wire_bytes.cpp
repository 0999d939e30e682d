#include "wire_bytes.h"

#include <cmath>
#include <sstream>

bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bytes hex(const std::string& text) {
    std::istringstream in(text);
    bytes out;
    std::string item;
    while (in >> item) out.push_back(static_cast<uint8_t>(std::stoul(item, nullptr, 16)));
    return out;
}

bytes be32(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

bytes be64(uint64_t value) {
    return be32(static_cast<uint32_t>(value >> 32)) + be32(static_cast<uint32_t>(value));
}

bytes field(uint8_t type, const bytes& value) {
    return bytes{type} + be32(static_cast<uint32_t>(value.size())) + value;
}

bytes u32f(uint32_t value) {
    return field(2, be32(value));
}
bytes s32f(int32_t value) {
    return field(1, be32(static_cast<uint32_t>(value)));
}
bytes s64f(int64_t value) {
    return field(6, be64(static_cast<uint64_t>(value)));
}
bytes u64f(uint64_t value) {
    return field(7, be64(value));
}
bytes fx16f(double value) {
    return field(3, be32(static_cast<uint32_t>(static_cast<int32_t>(value * 65536.0))));
}
bytes fx42f(double value) {
    return field(4, be64(static_cast<uint64_t>(static_cast<int64_t>(value * 4398046511104.0))));
}
bytes struct_head(uint32_t id, uint32_t fields) {
    return field(5, be32(id | fields << 16));
}

bytes string_field(const std::string& text) {
    return field(20, be32(static_cast<uint32_t>(text.size())) + bytes(text.begin(), text.end()));
}

bytes blob_field(const bytes& data) {
    return field(21, be32(static_cast<uint32_t>(data.size())) + data);
}

bytes float_array_field(const std::vector<double>& values) {
    bytes body = be32(static_cast<uint32_t>(values.size()));
    for (double v : values) body = body + be32(static_cast<uint32_t>(static_cast<int32_t>(v * 65536.0)));
    return field(24, body);
}

bytes string_array_field(const std::vector<std::string>& items) {
    bytes body = be32(static_cast<uint32_t>(items.size()));
    for (const auto& item : items)
        body = body + be32(static_cast<uint32_t>(item.size())) + bytes(item.begin(), item.end());
    return field(26, body);
}

bytes point3d(double x, double y, double z) {
    return struct_head(8001, 3) + fx42f(x) + fx42f(y) + fx42f(z);
}
bytes point2d(double x, double y) {
    return struct_head(8000, 2) + fx42f(x) + fx42f(y);
}
bytes point3f(double x, double y, double z) {
    return struct_head(8002, 3) + fx16f(x) + fx16f(y) + fx16f(z);
}
bytes list_head(uint32_t count, uint32_t item_type) {
    return struct_head(256, count + 1) + u32f(item_type);
}
bytes key_value(uint32_t key, const std::string& text) {
    return struct_head(10000, 2) + u32f(key) + string_field(text);
}
bytes column(uint32_t id, const bytes& value) {
    return struct_head(3001, 2) + u32f(id) + value;
}

bytes stream_record(const std::vector<bytes>& columns) {
    bytes out = struct_head(3000, static_cast<uint32_t>(columns.size()));
    for (const auto& c : columns) out = out + c;
    return out;
}

bytes frame(char kind, uint32_t transaction_id, uint32_t opcode, const bytes& payload, uint32_t status) {
    const bytes body = payload.empty() ? bytes{} : bytes{0, 0} + payload;
    return be32(static_cast<uint32_t>(kind)) + be32(transaction_id) + be32(0) + be32(opcode) + be32(status) +
           be32(static_cast<uint32_t>(body.size())) + body;
}
