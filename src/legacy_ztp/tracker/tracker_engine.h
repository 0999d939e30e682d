#pragma once
// The one exchange every request of the client makes: a descriptor says which wire request, from which protocol
// version, how long to wait, what the answer must look like and whether a failure is reported under the
// request's name; a reader takes the values out of the validated answer while the lock is still held.

#include <cstdint>
#include <span>

#include "legacy_ztp/tracker/tracker.h"
#include "legacy_ztp/tracker/tracker_object.h"
#include "legacy_ztp/wire/requests.h"

inline constexpr int64_t tracker_common_timeout_us = 3000000;
// A request without a deadline still gives its send a limit.
inline constexpr int64_t tracker_send_timeout_us = tracker_common_timeout_us;
inline constexpr int64_t tracker_wait_slice_us = 50000;
inline constexpr int64_t tracker_no_deadline = 0;
// Room for the header and field framing around a caller's block.
inline constexpr uint64_t tracker_block_framing_bytes = 1024;

enum tracker_request_flag : uint32_t {
    TRACKER_REQUEST_LOG_FAILURE = 1,        // the request reports a failed exchange or answer under its own name
    TRACKER_REQUEST_GROWS_FOR_BLOB = 2,     // the send buffer grows to the blob argument's size first
    TRACKER_REQUEST_LETS_WAITER_FINISH = 4, // does not wake an outside wait; waits for it to end instead
    TRACKER_REQUEST_DELIVERS = 8,           // the reader hands values to a receiver, which may make requests of its own
};

// How many requests and reconnects wait for the lock now; an outside wait yields to them.
[[nodiscard]] inline uint32_t tracker_lock_waiters(const tracker_t* tracker) {
    return tracker->wake_requests.load();
}

inline constexpr int32_t tracker_unchecked_answer = -1;
inline constexpr uint32_t tracker_answer_params_max = 8;

// Written with designated initialisers; a member left out takes the value given here.
struct tracker_request_spec {
    const char* name;
    const ztp_request* request;
    uint32_t min_version = 0;                       // 0: every version
    int64_t timeout_us = tracker_common_timeout_us; // 0 or less: no deadline
    uint32_t flags = 0;
    int32_t param_count = tracker_unchecked_answer; // tracker_unchecked_answer: the answer's parameters are not read
    ztp_value_type types[tracker_answer_params_max] = {};
};

// Reads the validated answer; its pointers stay valid during the call.
struct tracker_reader {
    tracker_error (*fn)(const ztp_message& response, void* context);
    void* context;
};

template <typename Read>
[[nodiscard]] tracker_reader tracker_read(Read& read) {
    return {[](const ztp_message& response, void* context) -> tracker_error {
                return (*static_cast<Read*>(context))(response);
            },
            &read};
}

[[nodiscard]] inline bool tracker_supports(const tracker_t* tracker, uint32_t min_version) {
    return min_version == 0 || tracker->protocol_version.load() >= min_version;
}

// Gate, wake, lock, exchange, validate, read; the lock is released on every way out. 1 for a null client, which
// has no sink to report it to.
[[nodiscard]] tracker_error tracker_request(tracker_t* tracker, const tracker_request_spec& descriptor,
                                            std::span<const ztp_arg> args, tracker_reader read = {});
[[nodiscard]] inline tracker_error tracker_request(tracker_t* tracker, const tracker_request_spec& descriptor,
                                                   std::initializer_list<ztp_arg> args, tracker_reader read = {}) {
    return tracker_request(tracker, descriptor, std::span<const ztp_arg>(args.begin(), args.size()), read);
}

// The exchange alone, for callers that already hold the lock: next transaction id, build, send, wait, validate.
[[nodiscard]] tracker_error tracker_exchange_locked(tracker_t* tracker, const tracker_request_spec& descriptor,
                                                    std::span<const ztp_arg> args, ztp_message* response);

// How a thread that wants the lock treats an outside wait that holds it. Either way it is counted among those
// waiting for the lock, so that the waiter, which takes the lock again after every wait, cannot keep it from
// them for good.
enum class tracker_lock_turn : uint8_t {
    wake_waiter,   // sets the wake event, so that the wait gives the lock up at once
    behind_waiter, // lets the wait run its course
};

// The lock a request holds for its exchange. Waking first makes an outside wait give the lock up; once the lock
// is held the wake is withdrawn, unless another request still waits for it, so that it neither cuts this
// thread's next wait short nor is lost to a request behind this one.
struct tracker_request_lock {
    tracker_request_lock(tracker_t* tracker, tracker_lock_turn turn);
    ~tracker_request_lock() = default;
    tracker_request_lock(const tracker_request_lock&) = delete;
    tracker_request_lock& operator=(const tracker_request_lock&) = delete;

    sif_lock_guard guard;
};

// Null on the thread that runs the on-connected callback (it holds the lock already), else the client's mutex.
[[nodiscard]] sif_mutex* lock_to_take(const tracker_t* tracker);
[[nodiscard]] bool tracker_on_connected_thread(const tracker_t* tracker);

[[nodiscard]] tracker_error send_and_retrieve_response(tracker_t* tracker, const uint8_t* request, uint64_t size,
                                                       ztp_message* response, int64_t timeout_us);
[[nodiscard]] tracker_error validate_package(tracker_t* tracker, const ztp_message& response,
                                             std::span<const ztp_value_type> types);
[[nodiscard]] tracker_error ensure_send_buffer_size(tracker_t* tracker, uint64_t size);
[[nodiscard]] tracker_error ztp_result_to_tracker_error(uint32_t parse_result);

// The awaited response of one exchange: only the first response frame with the awaited id is taken.
struct tracker_capture {
    uint32_t awaited_id;
    ztp_message* response;
    tracker_error status;
    bool captured;
};

// Handles every message the reader's attached input holds; the first failure, or 0. With a capture, takes the
// awaited response and deep-copies it into the response area.
[[nodiscard]] tracker_error parse_all_added_data(tracker_t* tracker, tracker_capture* capture);
[[nodiscard]] tracker_error dispatch_message(tracker_t* tracker, const ztp_message& message);
[[nodiscard]] tracker_error process_notification(tracker_t* tracker, const ztp_message& message);
[[nodiscard]] tracker_error tracker_convert_stream(tracker_t* tracker, const ztp_message& message);

// Deep-copies the response's values into the response area (large blobs into the large-payload buffer) and
// points its parameters there. 0; 1 when it does not fit; 6 when a large buffer cannot be had.
[[nodiscard]] tracker_error copy_response(tracker_t* tracker, ztp_message* response);

// A copy of the latest response that the client's next exchange cannot overwrite, for answers whose values go
// to receivers. It takes over the large-payload buffer while it lives.
struct tracker_held_response {
    explicit tracker_held_response(tracker_t* owner) : tracker(owner) {}
    ~tracker_held_response();
    tracker_held_response(const tracker_held_response&) = delete;
    tracker_held_response& operator=(const tracker_held_response&) = delete;

    tracker_t* tracker;
    ztp_message message{};
    uint8_t* large = nullptr;
    uint64_t large_capacity = 0;
    alignas(8) uint8_t area[tracker_response_area_bytes];
};

[[nodiscard]] tracker_error tracker_hold_response(tracker_held_response& held, const ztp_message& response);

// Memory of the client's allocator, or of the runtime heap without one.
[[nodiscard]] void* tracker_alloc(const tracker_t* tracker, uint64_t size);
void tracker_free(const tracker_t* tracker, void* pointer);

// The frame reader's allocator while connected: one cached buffer serves every large payload that fits it.
[[nodiscard]] void* ztp_reader_alloc_hook(void* user, uint64_t size);
void ztp_reader_free_hook(void* user, void* pointer);

[[nodiscard]] tracker_error tracker_connect(tracker_t* tracker, tracker_on_connected_fn on_connected, void* user);
tracker_error tracker_disconnect(tracker_t* tracker);
tracker_error disconnect_timesync(tracker_t* tracker);
