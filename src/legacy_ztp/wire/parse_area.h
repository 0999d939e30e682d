#pragma once
// Hands out aligned room for parsed records inside the parse buffer, never past its end.

#include <cstddef>
#include <cstdint>
#include <new>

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
