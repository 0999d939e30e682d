#pragma once
// How discovery turns what it finds into URLs: pipe names by their prefix, a scheme joined to a name within a
// limit, and the names in the query pipe's reply.

#include <cstddef>
#include <cstdint>
#include <span>

// URLs made from a listed pipe name stay below this many characters; those from a query-pipe name or a host
// below the smaller figure.
inline constexpr std::size_t discovery_pipe_url_bytes = 512;
inline constexpr std::size_t discovery_short_url_bytes = 256;

// The scheme of a legacy tracker that is reached by its pipe.
inline constexpr const char* discovery_legacy_pipe_scheme = "zorva-ztp://";

// The part of `name` after `prefix`, compared without regard to ASCII case as the system compares pipe names;
// NULL when `name` does not begin so.
[[nodiscard]] const char* discovery_after_prefix(const char* name, const char* prefix);

// Writes `scheme` and the `length` characters of `rest` into `out`, terminated; false, with nothing written,
// when the URL would not stay below out.size() characters.
[[nodiscard]] bool discovery_url_compose(std::span<char> out, const char* scheme, const char* rest, std::size_t length);

// The query pipe's reply is read into this many bytes; a longer one is lost in the transaction.
inline constexpr std::size_t discovery_query_reply_bytes = 4096;

enum discovery_reply_result : uint32_t {
    DISCOVERY_REPLY_NAMES = 0,     // every name became a URL
    DISCOVERY_REPLY_FOREIGN = 1,   // not the query pipe's kind of reply: nothing found
    DISCOVERY_REPLY_MALFORMED = 2, // a count that the size does not bear out, or a name that makes no URL
};

// Reads the reply {u32 1; u32 count; count name fields of 512 bytes}, exactly that long, and hands the
// "zorva-ztp://" URL of each name to `fn` in order. A name without its NUL in its field, or whose URL would
// reach discovery_short_url_bytes characters, stops the reading there: the URLs before it have gone to `fn`.
[[nodiscard]] discovery_reply_result discovery_query_reply_read(std::span<const uint8_t> reply,
                                                                void (*fn)(const char* url, void* user), void* user);
