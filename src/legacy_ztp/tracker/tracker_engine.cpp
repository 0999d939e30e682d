#include "legacy_ztp/tracker/tracker_engine.h"

#include <cstdlib>

#include "context/codes.h"
#include "context/tls_slot.h"
#include "legacy_ztp/tracker/tracker_log.h"

namespace {

constexpr code_map<uint32_t, tracker_error> parse_results[] = {
    {ZTP_PARSE_OK, TRACKER_ERROR_NO_ERROR},
    {ZTP_PARSE_STATUS_0500, TRACKER_ERROR_NOT_SUPPORTED},
    {ZTP_PARSE_STATUS_0501, TRACKER_ERROR_NOT_SUPPORTED},
    {ZTP_PARSE_STATUS_0504, TRACKER_ERROR_NOT_SUPPORTED},
    {ZTP_PARSE_STATUS_0506, TRACKER_ERROR_NOT_SUPPORTED},
    {ZTP_PARSE_STATUS_0502, TRACKER_ERROR_OPERATION_FAILED},
    {ZTP_PARSE_STATUS_0508, TRACKER_ERROR_BAD_STATE},
    {ZTP_PARSE_STATUS_0509, TRACKER_ERROR_INVALID_PARAMETER},
    {ZTP_PARSE_STATUS_0516, TRACKER_ERROR_TOO_MANY_SUBSCRIBERS},
};

// Log lines name the data function by its place inside the wait.
constexpr const char* on_response_data_scope = "process_until_response::response_context_t::on_response_data";

struct response_context {
    tracker_t* tracker;
    tracker_error error; // the first failure met while reading
    tracker_capture* capture;
};

bool on_response_data(const void* data, std::size_t size, void* user) {
    auto& context = *static_cast<response_context*>(user);
    tracker_t* tracker = context.tracker;
    ztp_message_reader* reader = tracker->reader;
    if (reader == nullptr || data == nullptr || size == 0 ||
        ztp_message_reader_feed(*reader, {static_cast<const uint8_t*>(data), size}) != ZTP_PARSE_OK) {
        context.error =
            static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, on_response_data_scope));
        return false;
    }
    const tracker_error s = parse_all_added_data(tracker, context.capture);
    if (context.error == TRACKER_ERROR_NO_ERROR && s != TRACKER_ERROR_NO_ERROR) {
        context.error = static_cast<tracker_error>(TRACKER_FAIL(tracker, s, on_response_data_scope));
    }
    return !context.capture->captured;
}

tracker_error process_until_response(tracker_t* tracker, int64_t timeout_us, tracker_capture* capture) {
    if (tracker->reader == nullptr) return TRACKER_ERROR_CONNECTION_FAILED;
    *capture->response = {};
    response_context context{tracker, TRACKER_ERROR_NO_ERROR, capture};
    const int64_t deadline = static_cast<int64_t>(sif_clock_us(tracker->sif)) + timeout_us;
    while (timeout_us <= 0 || static_cast<int64_t>(sif_clock_us(tracker->sif)) < deadline) {
        transport_waitable* waitable = transport_get_waitable(tracker->connection);
        const transport_error waited = transport_wait_any(&waitable, 1, tracker_wait_slice_us, nullptr);
        if (waited == TRANSPORT_ERROR_TIMED_OUT) continue;
        if (waited != TRANSPORT_ERROR_NO_ERROR) {
            return static_cast<tracker_error>(
                TRACKER_FAIL(tracker, TRACKER_ERROR_CONNECTION_FAILED, "process_until_response"));
        }
        const transport_error processed = transport_process(tracker->connection, on_response_data, &context);
        if (context.error != TRACKER_ERROR_NO_ERROR) {
            return static_cast<tracker_error>(TRACKER_FAIL(tracker, context.error, "process_until_response"));
        }
        if (processed == TRANSPORT_ERROR_OPERATION_ABORTED) return TRACKER_ERROR_NO_ERROR;
        if (processed != TRANSPORT_ERROR_NO_ERROR) {
            return static_cast<tracker_error>(
                TRACKER_FAIL(tracker, TRACKER_ERROR_CONNECTION_FAILED, "process_until_response"));
        }
    }
    return static_cast<tracker_error>(
        TRACKER_FAIL(tracker, TRACKER_ERROR_FIRMWARE_NO_RESPONSE, "process_until_response"));
}

// A blob argument's size, for the requests that carry a caller's block.
const ztp_arg* blob_argument(std::span<const ztp_arg> args) {
    for (const ztp_arg& arg : args) {
        if (arg.kind == ZTP_ARG_BLOB) return &arg;
    }
    return nullptr;
}

} // namespace

tracker_error ztp_result_to_tracker_error(uint32_t parse_result) {
    return map_code(parse_results, parse_result, TRACKER_ERROR_INTERNAL);
}

bool tracker_on_connected_thread(const tracker_t* tracker) {
    return tracker->has_tls_index != 0 && tls_slot_get(tracker->tls_index) != nullptr;
}

namespace {

sif_mutex* announce_and_pick_lock(tracker_t* tracker, tracker_lock_turn turn) {
    tracker->wake_requests.fetch_add(1);
    if (turn == tracker_lock_turn::wake_waiter) (void)transport_event_set(tracker->wake_event);
    return lock_to_take(tracker);
}

} // namespace

tracker_request_lock::tracker_request_lock(tracker_t* tracker, tracker_lock_turn turn)
    : guard(announce_and_pick_lock(tracker, turn)) {
    if (tracker->wake_requests.fetch_sub(1) == 1) {
        (void)transport_event_reset(tracker->wake_event);
        // A request that announced itself meanwhile may have seen its set undone.
        if (tracker->wake_requests.load() != 0) (void)transport_event_set(tracker->wake_event);
    }
}

sif_mutex* lock_to_take(const tracker_t* tracker) {
    return tracker_on_connected_thread(tracker) ? nullptr : tracker->mutex;
}

void* tracker_alloc(const tracker_t* tracker, uint64_t size) {
    if (tracker->has_allocator != 0) return tracker->allocator.malloc_func(tracker->allocator.ctx, size);
    return std::malloc(static_cast<std::size_t>(size));
}

void tracker_free(const tracker_t* tracker, void* pointer) {
    if (pointer == nullptr) return;
    if (tracker->has_allocator != 0) {
        tracker->allocator.free_func(tracker->allocator.ctx, pointer);
    } else {
        std::free(pointer);
    }
}

tracker_error ensure_send_buffer_size(tracker_t* tracker, uint64_t size) {
    if (size <= tracker->send_buffer_capacity) return TRACKER_ERROR_NO_ERROR;
    auto* grown = static_cast<uint8_t*>(tracker_alloc(tracker, size));
    if (grown == nullptr) {
        return static_cast<tracker_error>(
            TRACKER_FAIL(tracker, TRACKER_ERROR_ALLOCATION_FAILED, "ensure_send_buffer_size"));
    }
    if (tracker->send_buffer != tracker->inline_send_buffer) tracker_free(tracker, tracker->send_buffer);
    tracker->send_buffer = grown;
    tracker->send_buffer_capacity = size;
    return TRACKER_ERROR_NO_ERROR;
}

tracker_error validate_package(tracker_t* tracker, const ztp_message& response, std::span<const ztp_value_type> types) {
    const auto refuse = [&] {
        return static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, "validate_package"));
    };
    if (response.param_count != static_cast<int32_t>(types.size())) return refuse();
    for (std::size_t i = 0; i < types.size(); ++i) {
        const ztp_param* param = response.params == nullptr ? nullptr : &response.params[i];
        if (param == nullptr || param->value_type != types[i]) return refuse();
    }
    return TRACKER_ERROR_NO_ERROR;
}

tracker_error send_and_retrieve_response(tracker_t* tracker, const uint8_t* request, uint64_t size,
                                         ztp_message* response, int64_t timeout_us) {
    if (size == 0) {
        return static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, "send_and_retrieve_response"));
    }
    if (tracker->connection == nullptr || tracker->reader == nullptr) {
        return static_cast<tracker_error>(
            TRACKER_FAIL(tracker, TRACKER_ERROR_CONNECTION_FAILED, "send_and_retrieve_response"));
    }
    const int64_t send_timeout_us = timeout_us > 0 ? timeout_us : tracker_send_timeout_us;
    if (transport_send(tracker->connection, request, static_cast<int64_t>(size), send_timeout_us) !=
        TRANSPORT_ERROR_NO_ERROR) {
        return static_cast<tracker_error>(
            TRACKER_FAIL(tracker, TRACKER_ERROR_CONNECTION_FAILED, "send_and_retrieve_response"));
    }
    tracker_capture capture{tracker->transaction_id, response, TRACKER_ERROR_NO_ERROR, false};
    const tracker_error waited = process_until_response(tracker, timeout_us, &capture);
    if (waited != TRACKER_ERROR_NO_ERROR) TRACKER_FAIL(tracker, waited, "send_and_retrieve_response");
    return capture.captured ? capture.status : waited;
}

tracker_error tracker_exchange_locked(tracker_t* tracker, const tracker_request_spec& descriptor,
                                      std::span<const ztp_arg> args, ztp_message* response) {
    // A callback of a running pass that asks for more would have its answer refused by the reader, which still
    // holds the pass's input, and whatever else came with it lost: it is refused before anything is sent.
    if (tracker->reader != nullptr && tracker->reader->input_attached) {
        return static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, "tracker_exchange_locked"));
    }
    ++tracker->transaction_id;
    const uint64_t size = ztp_build(*descriptor.request, tracker->transaction_id, args,
                                    {tracker->send_buffer, static_cast<std::size_t>(tracker->send_buffer_capacity)});
    const tracker_error exchanged =
        send_and_retrieve_response(tracker, tracker->send_buffer, size, response, descriptor.timeout_us);
    if (exchanged != TRACKER_ERROR_NO_ERROR || descriptor.param_count == tracker_unchecked_answer) return exchanged;
    return validate_package(
        tracker, *response,
        std::span<const ztp_value_type>(descriptor.types, static_cast<std::size_t>(descriptor.param_count)));
}

tracker_error tracker_request(tracker_t* tracker, const tracker_request_spec& descriptor, std::span<const ztp_arg> args,
                              tracker_reader read) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (!tracker_supports(tracker, descriptor.min_version)) return TRACKER_ERROR_NOT_SUPPORTED;
    const tracker_request_lock lock(tracker, (descriptor.flags & TRACKER_REQUEST_LETS_WAITER_FINISH) != 0
                                                 ? tracker_lock_turn::behind_waiter
                                                 : tracker_lock_turn::wake_waiter);

    if ((descriptor.flags & TRACKER_REQUEST_GROWS_FOR_BLOB) != 0) {
        const ztp_arg* blob = blob_argument(args);
        // A block the blob's length word cannot describe is never sent.
        if (blob == nullptr || blob->bytes.size > UINT32_MAX) {
            return static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, descriptor.name));
        }
        const tracker_error grown = ensure_send_buffer_size(tracker, blob->bytes.size + tracker_block_framing_bytes);
        if (grown != TRACKER_ERROR_NO_ERROR)
            return static_cast<tracker_error>(TRACKER_FAIL(tracker, grown, descriptor.name));
    }

    ztp_message response{};
    const tracker_error exchanged = tracker_exchange_locked(tracker, descriptor, args, &response);
    if (exchanged != TRACKER_ERROR_NO_ERROR) {
        if ((descriptor.flags & TRACKER_REQUEST_LOG_FAILURE) != 0) TRACKER_FAIL(tracker, exchanged, descriptor.name);
        return exchanged;
    }
    if (read.fn == nullptr) return TRACKER_ERROR_NO_ERROR;
    if ((descriptor.flags & TRACKER_REQUEST_DELIVERS) == 0) return read.fn(response, read.context);
    tracker_held_response held(tracker);
    const tracker_error kept = tracker_hold_response(held, response);
    if (kept != TRACKER_ERROR_NO_ERROR) return static_cast<tracker_error>(TRACKER_FAIL(tracker, kept, descriptor.name));
    return read.fn(held.message, read.context);
}
