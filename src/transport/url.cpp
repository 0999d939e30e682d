#include "transport/url.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/process.h"

namespace {

constexpr uint32_t tracker_connect_timeout_ms = 3000;

constexpr transport_scheme schemes[] = {
    {"zorva-ztp://", CARRIER_PIPE_PAIR, "ZORVA-", HELLO_SHORT, HANDSHAKE_NONE, tracker_connect_timeout_ms,
     SERVER_REFUSED},
    {"vek-tcp://", CARRIER_SOCKET, nullptr, HELLO_NONE, HANDSHAKE_NONE, 0, SERVER_REFUSED},
    {"zorva-onsp://", CARRIER_PIPE_PAIR, nullptr, HELLO_SHORT, HANDSHAKE_NUMBER, 0, SERVER_SERVICE_PROTOCOL},
    {"zorva-hvsp://", CARRIER_PIPE_PAIR, nullptr, HELLO_SHORT, HANDSHAKE_NUMBER, 0, SERVER_SERVICE_PROTOCOL},
    {"zorva-clp://", CARRIER_PIPE_PAIR, "ZORVACLP-", HELLO_VERSIONED, HANDSHAKE_CORLANE, 0, SERVER_CORLANE},
    {"clp-internal://", CARRIER_PIPE_PAIR, nullptr, HELLO_VERSIONED, HANDSHAKE_CORLANE, 0, SERVER_CORLANE},
    {"clp-embedded://", CARRIER_PIPE_PAIR, nullptr, HELLO_VERSIONED, HANDSHAKE_CORLANE, 0, SERVER_CORLANE},
};

constexpr transport_channel_info channels[] = {
    {1, "4455", PLAT_SOCKET_STREAM},      // legacy tracker, main
    {3, "4457", PLAT_SOCKET_DATAGRAM},    // legacy tracker, time synchronisation
    {4, "4459", PLAT_SOCKET_STREAM},      // legacy tracker, further channel
    {20001, "4453", PLAT_SOCKET_STREAM},  // corlane commands
    {20002, "4454", PLAT_SOCKET_STREAM},  // corlane subscriptions
    {20003, nullptr, PLAT_SOCKET_STREAM}, // corlane time synchronisation
    {10001, nullptr, PLAT_SOCKET_STREAM}, // service protocol
    {10002, nullptr, PLAT_SOCKET_STREAM}, {10003, nullptr, PLAT_SOCKET_STREAM}, {10004, nullptr, PLAT_SOCKET_STREAM},
};

// Every reply name in the process takes the next value. Starting from the counter's own address makes the
// names of a restarted process with the same id unlikely to meet those of its predecessor.
uint64_t next_reply_number() {
    static std::atomic<uint64_t> counter{reinterpret_cast<uintptr_t>(&counter)};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

const transport_scheme* transport_scheme_of(const char* url) {
    for (const auto& scheme : schemes) {
        if (std::strncmp(url, scheme.prefix, std::strlen(scheme.prefix)) == 0) return &scheme;
    }
    return nullptr;
}

const transport_channel_info* transport_channel_of(uint32_t code) {
    for (const auto& channel : channels) {
        if (channel.code == code) return &channel;
    }
    return nullptr;
}

bool transport_join_name(const char* prefix, const char* name, char (&out)[transport_name_limit]) {
    const int length = std::snprintf(out, sizeof out, "%s%s", prefix != nullptr ? prefix : "", name);
    return length >= 0 && static_cast<std::size_t>(length) < transport_name_limit;
}

bool transport_reply_name(const char* base, char (&out)[transport_name_limit]) {
    const int length = std::snprintf(out, sizeof out, "client_%s_%08" PRIx32 "_%016" PRIx64, base, plat_process_id(),
                                     next_reply_number());
    return length >= 0 && static_cast<std::size_t>(length) < transport_name_limit;
}

bool transport_reply_name_is_safe(const char* name) {
    if (name[0] == '\0') return false;
    // Segments are what lies between separators of either kind.
    for (const char* segment = name;;) {
        const std::size_t length = std::strcspn(segment, "\\/");
        if (length == 2 && segment[0] == '.' && segment[1] == '.') return false;
        if (segment[length] == '\0') return true;
        segment += length + 1;
    }
}
