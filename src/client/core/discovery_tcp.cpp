// The TCP source of discovery: a tracker listening on a local address answers a connect within a moment.

#include <cstdint>
#include <cstring>

#include "client/core/discovery.h"
#include "client/core/discovery_urls.h"
#include "platform/event.h"
#include "platform/socket.h"
#include "sif/sif.h"

namespace {

constexpr const char* localhost = "127.0.0.1";
// The second host of the query-pipe source: a loopback address of its own, so that a tracker found there is
// never the one on the first.
constexpr const char* fixed_host = "127.0.0.2";
constexpr const char* tracker_port = "4455";
constexpr const char* tcp_scheme = "vek-tcp://";
constexpr uint64_t probe_budget_us = 50'000;
constexpr uint32_t probe_hosts_max = 2;

struct probe {
    const char* host;
    plat_socket socket;
    bool pending;
    bool connected;
};

// Every probe's socket is closed however the probe ends.
struct probe_set {
    probe probes[probe_hosts_max];
    uint32_t count = 0;

    probe_set() = default;
    probe_set(const probe_set&) = delete;
    probe_set& operator=(const probe_set&) = delete;
    ~probe_set() {
        for (uint32_t i = 0; i < count; ++i) plat_socket_close(&probes[i].socket);
    }

    void start(const char* host) {
        probe& p = probes[count++];
        p = {host, {}, false, false};
        plat_socket_clear(&p.socket);
        // A host that cannot even be asked is simply not probed further; the socket is closed already.
        const plat_status status = plat_socket_connect_start(&p.socket, PLAT_SOCKET_STREAM, host, tracker_port);
        p.connected = status == PLAT_OK;
        p.pending = status == PLAT_PENDING;
    }
};

void settle(probe& p) {
    const plat_status status = plat_socket_connect_poll(&p.socket);
    if (status == PLAT_PENDING) return;
    p.pending = false;
    p.connected = status == PLAT_OK;
}

// Waits for the connects in flight until each has ended or the budget is spent, whichever comes first.
void await_connects(probe_set& set, const sif_context* clock) {
    const uint64_t deadline_us = sif_clock_us(clock) + probe_budget_us;
    for (;;) {
        plat_wait_handle handles[probe_hosts_max];
        probe* waiting[probe_hosts_max];
        uint32_t n = 0;
        for (uint32_t i = 0; i < set.count; ++i) {
            if (!set.probes[i].pending) continue;
            handles[n] = plat_socket_wait_handle(&set.probes[i].socket);
            waiting[n++] = &set.probes[i];
        }
        const uint64_t now_us = sif_clock_us(clock);
        if (n == 0 || now_us >= deadline_us) return;
        const auto timeout_ms = static_cast<uint32_t>((deadline_us - now_us + 999) / 1000);
        uint32_t index = 0;
        if (plat_wait_any(handles, n, timeout_ms, &index) != PLAT_WAIT_SIGNALLED) return;
        settle(*waiting[index]);
    }
}

} // namespace

discovery_error enumerate_local_tcp_urls(const discovery_logger* logger, discovery_filter* filter,
                                         uint32_t source_mask) {
    probe_set set;
    if ((source_mask & ZORVA_DISCOVERY_LOCALHOST_TCP) != 0) set.start(localhost);
    if ((source_mask & ZORVA_DISCOVERY_QUERY_PIPE_AND_FIXED_HOST) != 0) set.start(fixed_host);
    if (set.count == 0) return DISCOVERY_ERROR_NO_ERROR;
    await_connects(set, filter->api->sif);
    for (uint32_t i = 0; i < set.count; ++i) {
        const probe& p = set.probes[i];
        if (!p.connected) continue;
        char url[discovery_short_url_bytes];
        if (!discovery_url_compose(url, tcp_scheme, p.host, std::strlen(p.host))) {
            return static_cast<discovery_error>(DISCOVERY_REPORT(logger, DISCOVERY_ERROR_INTERNAL));
        }
        discovery_url_filter(url, filter);
    }
    return DISCOVERY_ERROR_NO_ERROR;
}
