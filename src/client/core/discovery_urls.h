#pragma once
// How discovery turns what it finds into URLs: pipe names by their prefix, and a scheme joined to a name within
// a limit.

#include <cstddef>
#include <span>

// URLs made from a listed pipe name stay below this many characters; those from a query-pipe name or a host
// below the smaller figure.
inline constexpr std::size_t discovery_pipe_url_bytes = 512;
inline constexpr std::size_t discovery_short_url_bytes = 256;

// The part of `name` after `prefix`, compared without regard to ASCII case as the system compares pipe names;
// NULL when `name` does not begin so.
[[nodiscard]] const char* discovery_after_prefix(const char* name, const char* prefix);

// Writes `scheme` and the `length` characters of `rest` into `out`, terminated; false, with nothing written,
// when the URL would not stay below out.size() characters.
[[nodiscard]] bool discovery_url_compose(std::span<char> out, const char* scheme, const char* rest, std::size_t length);
