#pragma once
// Local message pipes by name. On Windows these are named pipes "\\.\pipe\NAME" with overlapped I/O; on Linux an
// AF_UNIX SOCK_SEQPACKET socket at the abstract address "zorva-pipe/NAME" (no trailing NUL; a name too long for
// an address is shortened with a hash). Every local user may connect to, read and write a pipe that this process
// serves, and do nothing more.
//
// A pipe carries messages one way. A listener serves a name; each accepted instance is a reader of what one
// client writes. A client opens a name as a writer. A message longer than plat_pipe_chunk_bytes reaches the
// reader as several chunks.

#include <cstddef>
#include <cstdint>

#include "platform/event.h"
#include "platform/status.h"

inline constexpr uint32_t plat_pipe_chunk_bytes = 4096;
inline constexpr std::size_t plat_pipe_name_max = 255; // characters of a name after "\\.\pipe\"

#if defined(_WIN32)
inline constexpr std::size_t plat_pipe_listener_bytes = 128; // world SID, access list, descriptor, attributes
inline constexpr std::size_t plat_pipe_reader_bytes = 4096 + 56;
inline constexpr std::size_t plat_pipe_writer_bytes = 48;
#else
inline constexpr std::size_t plat_pipe_listener_bytes = 16;
inline constexpr std::size_t plat_pipe_reader_bytes = 4096 + 32;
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

// Serves `name`, which must stay valid until the listener is closed. `max_instances` 1 allows one client at a
// time; `in_buffer_bytes` is what a client may write ahead of our reads.
[[nodiscard]] plat_status plat_pipe_listener_create(plat_pipe_listener* listener, const char* name,
                                                    uint32_t max_instances, uint32_t in_buffer_bytes);
// Harmless twice. Accepted readers live on.
void plat_pipe_listener_close(plat_pipe_listener* listener);

// Makes `reader` a listening instance of `listener`: PLAT_OK when a client was already waiting, PLAT_PENDING
// while none has come, PLAT_FAILED. With a group, the accept and later reads signal the group instead of the
// reader's own wait handle.
[[nodiscard]] plat_status plat_pipe_accept_start(plat_pipe_reader* reader, plat_pipe_listener* listener,
                                                 plat_wait_group* group);
// PLAT_OK once a client has connected, PLAT_PENDING before, PLAT_FAILED; never waits.
[[nodiscard]] plat_status plat_pipe_accept_poll(plat_pipe_reader* reader);

// Takes the next chunk without waiting: PLAT_OK with 1 to plat_pipe_chunk_bytes bytes in the reader's own buffer,
// valid until the next read or close; PLAT_PENDING when nothing is there; PLAT_CLOSED when the writer has gone.
[[nodiscard]] plat_status plat_pipe_read(plat_pipe_reader* reader, const uint8_t** data, uint32_t* size);

// Ready while an accept has completed, a chunk waits or the writer has gone. Ungrouped readers only.
[[nodiscard]] plat_wait_handle plat_pipe_reader_wait_handle(const plat_pipe_reader* reader);

// The process at the other end of an accepted reader, as the system reports it.
[[nodiscard]] bool plat_pipe_peer_process_id(const plat_pipe_reader* reader, uint32_t* process_id);

// Cancels and awaits any read in flight, then closes; harmless on a closed or cleared reader.
void plat_pipe_reader_close(plat_pipe_reader* reader);

// Opens the client end of `name` for writing. PLAT_BUSY when every instance is taken, PLAT_NOT_FOUND when
// nothing serves the name.
[[nodiscard]] plat_status plat_pipe_open(plat_pipe_writer* writer, const char* name);
// Waits up to `timeout_ms` for an instance of `name` to be free: PLAT_OK, PLAT_TIMED_OUT or PLAT_NOT_FOUND.
[[nodiscard]] plat_status plat_pipe_wait_available(const char* name, uint32_t timeout_ms);

// Writes one message of at most plat_pipe_chunk_bytes, waiting up to `timeout_ms` (0: only what completes at
// once). On PLAT_TIMED_OUT the write has been cancelled and has ended, so `data` is free again.
[[nodiscard]] plat_status plat_pipe_write(plat_pipe_writer* writer, const void* data, uint32_t size,
                                          uint32_t timeout_ms);

// Harmless on a closed or cleared writer.
void plat_pipe_writer_close(plat_pipe_writer* writer);

// Mark objects in zeroed memory as holding nothing, so that closing them is harmless.
void plat_pipe_listener_clear(plat_pipe_listener* listener);
void plat_pipe_reader_clear(plat_pipe_reader* reader);
void plat_pipe_writer_clear(plat_pipe_writer* writer);

// Whether a pipe of exactly this name, compared without regard to ASCII case, is served at this moment.
[[nodiscard]] bool plat_pipe_exists(const char* name);

using plat_pipe_name_fn = void (*)(const char* name, void* user);
// Calls `fn` with every listed pipe name. Names too long for a Linux address are reachable but not listed.
[[nodiscard]] plat_status plat_pipe_list(plat_pipe_name_fn fn, void* user);

// Sends one request to a duplex pipe served in message mode and reads one reply of up to `reply_capacity` bytes.
[[nodiscard]] plat_status plat_pipe_call(const char* name, const void* request, uint32_t request_size, void* reply,
                                         uint32_t reply_capacity, uint32_t* reply_size, uint32_t timeout_ms);
