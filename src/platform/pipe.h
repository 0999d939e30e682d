#pragma once
// Local message pipes by name. On Windows these are named pipes "\\.\pipe\NAME" with overlapped I/O; on Linux an
// AF_UNIX SOCK_SEQPACKET socket at the abstract address "zorva-pipe/NAME" (no trailing NUL; a name too long for
// an address is shortened with a hash). Programs outside this repository rely on that mapping. Every local user
// may connect to, read and write a pipe that this process serves, and do nothing more.
//
// A pipe carries messages one way. A listener serves a name; each accepted instance is a reader of what one
// client writes. A client opens a name as a writer. A message longer than plat_pipe_chunk_bytes reaches the
// reader as several chunks, the last one shorter, with no mark of where the message ended. Empty messages are
// neither sent nor delivered.
//
// Objects live in caller memory, must not move while open, and are used by one thread at a time.

#include <cstddef>
#include <cstdint>

#include "platform/event.h"
#include "platform/status.h"

inline constexpr uint32_t plat_pipe_chunk_bytes = 4096;
// The longest message one write may carry.
inline constexpr uint32_t plat_pipe_message_max = 65536;
// Characters of a name after "\\.\pipe\", so that the whole path stays below 256 characters.
inline constexpr std::size_t plat_pipe_name_max = 246;

// A listener keeps its own copy of the name it serves.
#if defined(_WIN32)
inline constexpr std::size_t plat_pipe_listener_bytes = 376; // world SID, access list, descriptor, name, settings
inline constexpr std::size_t plat_pipe_reader_bytes = plat_pipe_chunk_bytes + 48;
inline constexpr std::size_t plat_pipe_writer_bytes = 40;
#else
inline constexpr std::size_t plat_pipe_listener_bytes = 272;
inline constexpr std::size_t plat_pipe_reader_bytes = plat_pipe_chunk_bytes + 32;
inline constexpr std::size_t plat_pipe_writer_bytes = 8;
#endif

// A name that this process serves.
struct plat_pipe_listener {
    alignas(8) unsigned char storage[plat_pipe_listener_bytes];
};
// The serving end of one accepted client: it reads.
struct plat_pipe_reader {
    alignas(8) unsigned char storage[plat_pipe_reader_bytes];
};
// A client's end of a served name: it writes.
struct plat_pipe_writer {
    alignas(8) unsigned char storage[plat_pipe_writer_bytes];
};

enum plat_pipe_direction : uint32_t {
    PLAT_PIPE_INBOUND = 0, // clients only write
    PLAT_PIPE_DUPLEX = 1,  // readers may also answer, for plat_pipe_call
};

// Serves `name`, which the listener copies. `max_instances` bounds the clients served at once; `in_buffer_bytes` is
// what a client may write ahead of our reads. Fails for a name longer than plat_pipe_name_max.
[[nodiscard]] plat_status plat_pipe_listener_create(plat_pipe_listener* listener, const char* name,
                                                    uint32_t max_instances, uint32_t in_buffer_bytes,
                                                    plat_pipe_direction direction);
// Close the listener's readers first. Harmless twice.
void plat_pipe_listener_close(plat_pipe_listener* listener);

// Makes `reader` a listening instance of `listener`: PLAT_OK when a client was already waiting, PLAT_PENDING
// while none has come, PLAT_FAILED. With a group, the accept and later reads make the group ready instead of the
// reader's own wait handle.
[[nodiscard]] plat_status plat_pipe_accept_start(plat_pipe_reader* reader, plat_pipe_listener* listener,
                                                 plat_wait_group* group);
// PLAT_OK once a client has connected, PLAT_PENDING before, PLAT_FAILED; never waits.
[[nodiscard]] plat_status plat_pipe_accept_poll(plat_pipe_reader* reader);

// Takes the next chunk without waiting: PLAT_OK with 1 to plat_pipe_chunk_bytes bytes in the reader's own buffer,
// valid until the next read or close; PLAT_PENDING when nothing is there; PLAT_CLOSED once the writer has gone and
// everything it wrote was taken (and for a closed reader); PLAT_FAILED.
[[nodiscard]] plat_status plat_pipe_read(plat_pipe_reader* reader, const uint8_t** data, uint32_t* size);

// Tells a connected reader that from now on every message its writer sends is at most `message_bytes` long (1 to
// plat_pipe_chunk_bytes), as the records a writer in this process hands over by address are. A read then takes
// every message waiting, as many as its buffer holds, back to back in one chunk, and learns from that same read
// whether it emptied the pipe: if it did, the next read gives PLAT_PENDING without looking again. A longer
// message fails the reader. On Windows a read takes one message whatever is said here.
void plat_pipe_reader_expect_messages(plat_pipe_reader* reader, uint32_t message_bytes);

// Ready while an accept has completed, a chunk waits or the writer has gone; it may also be ready with nothing to
// take, so waiters read until PLAT_PENDING. Ungrouped readers only.
[[nodiscard]] plat_wait_handle plat_pipe_reader_wait_handle(const plat_pipe_reader* reader);

// The process at the other end of an accepted reader, as the system reports it.
[[nodiscard]] bool plat_pipe_peer_process_id(const plat_pipe_reader* reader, uint32_t* process_id);

// Answers the client of a reader of a duplex listener with one message, waiting up to `timeout_ms`.
[[nodiscard]] plat_status plat_pipe_respond(plat_pipe_reader* reader, const void* data, uint32_t size,
                                            uint32_t timeout_ms);

// Cancels and awaits any accept or read in flight, so that the reader's memory is free again, then closes; it
// leaves its group. Harmless on a closed or cleared reader.
void plat_pipe_reader_close(plat_pipe_reader* reader);

// Opens the client end of `name` for writing. PLAT_BUSY when every instance is taken, PLAT_NOT_FOUND when
// nothing serves the name. As on Windows, the name matches a served one without regard to ASCII case.
[[nodiscard]] plat_status plat_pipe_open(plat_pipe_writer* writer, const char* name);
// Waits up to `timeout_ms` for an instance of `name` to be free: PLAT_OK, PLAT_TIMED_OUT or PLAT_NOT_FOUND.
[[nodiscard]] plat_status plat_pipe_wait_available(const char* name, uint32_t timeout_ms);

// Writes one message of at most plat_pipe_message_max bytes, waiting up to `timeout_ms` (0: only what completes at
// once). PLAT_OK, PLAT_TIMED_OUT, PLAT_CLOSED when the reader has gone, PLAT_FAILED. Whatever the answer, the
// write has ended when this returns, so `data` is the caller's again. A size of 0 writes nothing.
[[nodiscard]] plat_status plat_pipe_write(plat_pipe_writer* writer, const void* data, uint32_t size,
                                          uint32_t timeout_ms);

// One message of a batch.
struct plat_pipe_message {
    const void* data;
    uint32_t size; // 1 to plat_pipe_message_max
};

// Writes `count` messages in order, each whole as plat_pipe_write would and each waiting up to `timeout_ms` for
// room, and stores through `written` how many went. The answer is that of the first message that did not go, or
// PLAT_OK once all have: a batch that meets a full pipe ends as the same writes one by one would. An empty or too
// long message fails the batch before anything is written. On Linux messages that find room go together in one
// system call; on Windows each is its own write. As with plat_pipe_write, every write has ended on return.
[[nodiscard]] plat_status plat_pipe_write_many(plat_pipe_writer* writer, const plat_pipe_message* messages,
                                               uint32_t count, uint32_t timeout_ms, uint32_t* written);

// Whether every message of a batch may be written: none empty, none too long.
[[nodiscard]] inline bool plat_pipe_batch_fits(const plat_pipe_message* messages, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (messages[i].size == 0 || messages[i].size > plat_pipe_message_max) return false;
    }
    return true;
}

// Harmless on a closed or cleared writer.
void plat_pipe_writer_close(plat_pipe_writer* writer);
[[nodiscard]] bool plat_pipe_writer_is_open(const plat_pipe_writer* writer);

// Mark objects in zeroed memory as holding nothing, so that closing them is harmless.
void plat_pipe_listener_clear(plat_pipe_listener* listener);
void plat_pipe_reader_clear(plat_pipe_reader* reader);
void plat_pipe_writer_clear(plat_pipe_writer* writer);

// Whether a pipe of this name, compared without regard to ASCII case, is served at this moment.
[[nodiscard]] bool plat_pipe_exists(const char* name);

// Called with each served name; false ends the listing.
using plat_pipe_name_fn = bool (*)(const char* name, void* user);
// Calls `fn` with every listed pipe name: PLAT_OK when the listing ran to its end or `fn` ended it, PLAT_NOT_FOUND
// when it could not start, PLAT_FAILED when it broke off. Names too long for a Linux address are reachable but
// not listed.
[[nodiscard]] plat_status plat_pipe_list(plat_pipe_name_fn fn, void* user);

// One transaction on a duplex pipe: waits up to `timeout_ms` for an instance, sends `request`, reads one reply of
// at most `reply_capacity` bytes. PLAT_NOT_FOUND without such a pipe, PLAT_BUSY when none was free in time,
// PLAT_FAILED for a longer reply or any other failure.
[[nodiscard]] plat_status plat_pipe_call(const char* name, const void* request, uint32_t request_size, void* reply,
                                         uint32_t reply_capacity, uint32_t* reply_size, uint32_t timeout_ms);
