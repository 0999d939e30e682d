#pragma once
// The receive buffer of a serialized CLP channel: it collects the bytes read from the channel until whole frames
// are present, decodes them, and drops a frame's bytes only after the packet that points into them was used.

#include <zorva/zorva.h>

#include <cstdint>

#include "context/log_sink.h"
#include "corlane_protocol/clp_enums.h"
#include "corlane_protocol/clp_packet.h"

inline constexpr uint64_t clp_accumulator_inline_size = 4096;
// Capacities are powers of two up to this; a frame that would need more is refused.
inline constexpr uint64_t clp_accumulator_max_capacity = uint64_t{1} << 31;

// Lives in its owner's memory and points into itself: create it in place and never copy it.
struct clp_accumulator {
    uint8_t* data;     // inline_storage until the first growth, then storage from `alloc`
    uint64_t capacity; // 0 before creation and after destruction
    uint64_t size;     // bytes stored
    custom_alloc alloc;
    uint8_t inline_storage[clp_accumulator_inline_size];
};

// INVALID_PARAMETER for a NULL accumulator or an allocator without both functions.
[[nodiscard]] clp_error clp_accumulator_create(clp_accumulator* accumulator, const custom_alloc* alloc);

// Returns grown storage to the allocator and zeroes the accumulator. INVALID_PARAMETER for NULL or for an
// accumulator that is not created.
[[nodiscard]] clp_error clp_accumulator_destroy(clp_accumulator* accumulator);

// Appends `count` bytes. When they do not fit, the storage grows in one step to the power of two that holds both
// them and the whole frame whose header is stored. Results: NO_ERROR; INVALID_PARAMETER for a NULL accumulator,
// NULL bytes or a count of 0; INTERNAL when the accumulator is not created, when the storage would have to exceed
// clp_accumulator_max_capacity, or when the allocator refuses. A failed push stores nothing; callers treat it as a
// frame that cannot be decoded.
[[nodiscard]] clp_error clp_accumulator_push(clp_accumulator* accumulator, const uint8_t* bytes, uint64_t count);

// Drops the first `count` stored bytes. INVALID_PARAMETER for NULL or more than are stored, changing nothing.
[[nodiscard]] clp_error clp_accumulator_consume(clp_accumulator* accumulator, uint64_t count);

// Drops every stored byte; the storage stays. INVALID_PARAMETER for NULL.
[[nodiscard]] clp_error clp_accumulator_clear(clp_accumulator* accumulator);

// Decodes the frame at the front of the stored bytes without dropping it; *out_frame_size gets its length, to be
// consumed once the packet (whose blobs point into the stored bytes) has been used. Results as clp_deserialize.
[[nodiscard]] clp_error clp_accumulator_decode(const clp_accumulator* accumulator, const log_sink* sink,
                                               clp_packet* packet, uint64_t* out_frame_size);

// Receives one decoded packet, valid only during the call; returns false to stop after it.
using clp_packet_fn = bool (*)(const clp_packet* packet, void* user);

// Pushes `count` bytes (none when `count` is 0, `bytes` may then be NULL), then decodes the stored frames in order
// into `packet` and hands each to `fn`. A frame's bytes are dropped only after `fn` has returned for it, so a
// later frame never overwrites what an earlier packet points to. Results: NEED_MORE_DATA when no whole frame
// remains; NO_ERROR when `fn` asked to stop (frames may remain for a later call); the push's failure; the
// decoder's failure for a frame that cannot be decoded, whose bytes stay at the front; INVALID_PARAMETER for a
// NULL accumulator, packet or function. Allocates only when the push must grow the storage.
[[nodiscard]] clp_error clp_accumulator_receive(clp_accumulator* accumulator, const log_sink* sink,
                                                const uint8_t* bytes, uint64_t count, clp_packet* packet,
                                                clp_packet_fn fn, void* user);
