#pragma once
// Hands out aligned room for parsed records inside the parse buffer, never past its end; shared by the parsers
// of responses and of stream data.

#include <cstddef>
#include <cstdint>
#include <new>

#include "legacy_ztp/wire/message_reader.h"
#include "legacy_ztp/wire/structs.h"

struct ztp_parse_area {
    uint8_t* next;
    uint8_t* end;

    // Room for up to `wanted` records of T at the next aligned place, without taking it; *available says how
    // many fit.
    template <typename T>
    T* peek(std::size_t wanted, std::size_t* available) const {
        const auto address = reinterpret_cast<std::uintptr_t>(next);
        const std::size_t pad = (alignof(T) - address % alignof(T)) % alignof(T);
        const auto left = static_cast<std::size_t>(end - next);
        const std::size_t fit = left > pad ? (left - pad) / sizeof(T) : 0;
        *available = fit < wanted ? fit : wanted;
        return reinterpret_cast<T*>(next + pad);
    }

    // Takes room for n records at `first`, which peek gave, and starts their lifetimes.
    template <typename T>
    T* take(T* first, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) new (first + i) T{};
        next = reinterpret_cast<uint8_t*>(first + n);
        return first;
    }
};

[[nodiscard]] inline ztp_parse_result ztp_parse_ok_if(int read) {
    return read == 0 ? ZTP_PARSE_OK : ZTP_PARSE_MALFORMED;
}

// A counted list of structs into consecutive records; `adjust`, when given, finishes each record.
template <typename Record>
[[nodiscard]] ztp_parse_result ztp_parse_list(ztp_cursor& cursor, ztp_parse_area& area,
                                              const ztp_struct_layout<Record>& layout, ztp_list<Record>* list,
                                              void (*adjust)(Record&) = nullptr) {
    uint32_t count = 0;
    uint32_t item_type = 0;
    if (ztp_field_read_list_header(cursor, &count, &item_type) != 0) return ZTP_PARSE_MALFORMED;
    std::size_t available = 0;
    Record* first = area.peek<Record>(count, &available);
    if (available < count) return ZTP_PARSE_NO_ROOM;
    Record* records = area.take(first, count);
    for (uint32_t i = 0; i < count; ++i) {
        if (ztp_struct_read(cursor, layout, &records[i]) != 0) return ZTP_PARSE_MALFORMED;
        if (adjust != nullptr) adjust(records[i]);
    }
    *list = {count, records};
    return ZTP_PARSE_OK;
}

// Points of the wire are narrowed to floats.
inline void ztp_narrow_point(const ztp_point2d& point, float (&out)[2]) {
    out[0] = static_cast<float>(point.x);
    out[1] = static_cast<float>(point.y);
}

inline void ztp_narrow_point(const ztp_point3d& point, float (&out)[3]) {
    out[0] = static_cast<float>(point.x);
    out[1] = static_cast<float>(point.y);
    out[2] = static_cast<float>(point.z);
}

inline void ztp_narrow_point(const ztp_point3f& point, float (&out)[3]) {
    out[0] = point.x;
    out[1] = point.y;
    out[2] = point.z;
}

template <typename Point, std::size_t N>
[[nodiscard]] ztp_parse_result ztp_parse_point(ztp_cursor& cursor, const ztp_struct_layout<Point>& layout,
                                               float (&out)[N]) {
    Point point{};
    if (ztp_struct_read(cursor, layout, &point) != 0) return ZTP_PARSE_MALFORMED;
    ztp_narrow_point(point, out);
    return ZTP_PARSE_OK;
}
