#include "transport/server_slots.h"

#include "transport/patience.h"

namespace {
constexpr uint64_t listen_interval_ms = 1000;
}

uint64_t server_now_ms() {
    // 0 stands for "never" in the slots' times.
    const uint64_t ms = counter_ms();
    return ms != 0 ? ms : 1;
}

void slot_close(transport_server_slot* slot) {
    plat_pipe_reader_close(&slot->reader);
    plat_pipe_writer_close(&slot->reply);
    slot->pipe_state = SLOT_EMPTY;
    slot->last_attempt_ms = 0;
    slot->attempts_left = listen_attempts;
}

bool slot_listen(transport_server_t* server, transport_server_slot* slot) {
    if (slot->attempts_left <= 0) return false;
    const uint64_t now = server_now_ms();
    if (slot->last_attempt_ms != 0 && now - slot->last_attempt_ms < listen_interval_ms) return false;
    --slot->attempts_left;
    slot->last_attempt_ms = now;
    switch (plat_pipe_accept_start(&slot->reader, &server->pipe.listener, &server->pipe.group)) {
    case PLAT_OK: slot->pipe_state = SLOT_CONNECTED; return true;
    case PLAT_PENDING: slot->pipe_state = SLOT_LISTENING; return true;
    default:
        // The attempt stays counted: a system that keeps refusing must not be asked on every pass.
        plat_pipe_reader_close(&slot->reader);
        slot->pipe_state = SLOT_EMPTY;
        return false;
    }
}

void slot_restart(transport_server_t* server, transport_server_slot* slot) {
    slot_close(slot);
    slot->handshake = CLIENT_IDLE;
    slot->accepted = 0;
    slot->disconnect_reported = 0;
    (void)slot_listen(server, slot);
}
