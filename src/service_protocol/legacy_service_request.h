#pragma once
// The road every request of the services client takes: build and send under the request mutex, then wait for
// the reply with the same id. For the client's own files.

#include <cstddef>

#include "service_protocol/legacy_service.h"
#include "service_protocol/onsp_request.h"

// What the send function learnt of the one write it was asked for.
struct legacy_service_sender {
    legacy_service_t* s;
    transport_error status;
};

// The onsp_send_fn of every request: writes the frame to the request channel.
void legacy_service_send(const void* frame, size_t size, void* user);

// Waits up to legacy_service_reply_timeout_us for the reply to `request_id`. A record reply (the initialize
// reply into the capability flags, the display-info reply into a legacy_service_display_info) is taken only as
// `expected_kind`; with ONSP_MESSAGE_NONE any reply that carries only a status is taken and `output` is unused.
[[nodiscard]] legacy_service_result legacy_service_wait_reply(legacy_service_t* s, uint32_t request_id, void* output,
                                                              onsp_message_kind expected_kind);

// Builds a request with `build` under a fresh id, sends it and waits for its reply; the caller holds the request
// mutex or runs before the client is shared.
template <typename Build>
[[nodiscard]] legacy_service_result legacy_service_exchange(legacy_service_t* s, Build build, void* output,
                                                            onsp_message_kind expected_kind) {
    const uint32_t id = ++s->request_counter;
    legacy_service_sender sender{s, TRANSPORT_ERROR_NO_ERROR};
    switch (build(s->requests, id, &sender)) {
    case ONSP_ERROR_NO_ERROR: break;
    case ONSP_ERROR_ALLOCATION_FAILED: return LEGACY_SERVICE_RESOURCES;
    default: return LEGACY_SERVICE_NOT_SENT; // nothing went out, so there is nothing to wait for
    }
    switch (sender.status) {
    case TRANSPORT_ERROR_NO_ERROR: return legacy_service_wait_reply(s, id, output, expected_kind);
    case TRANSPORT_ERROR_CONNECTION_FAILED: return LEGACY_SERVICE_CONNECTION_FAILED;
    default: return LEGACY_SERVICE_NOT_SENT;
    }
}
