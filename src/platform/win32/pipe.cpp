#include "platform/pipe.h"

#include <windows.h>

#include <cstring>

#include "platform/state_storage.h"
#include "platform/win32/no_handle.h"
#include "platform/win32/pipe_io.h"
#include "platform/win32/pipe_path.h"
#include "platform/win32/pipe_security.h"

namespace {

constexpr DWORD default_timeout_ms = 5000;
constexpr DWORD unlimited_instances = PIPE_UNLIMITED_INSTANCES;
// A client that came and went before we listened leaves the instance to be disconnected; after that many in a
// row the instance is given up.
constexpr int vanished_clients_per_listen = 4;
// Empty messages are skipped, and reads cancelled under us are started again; a read passes over at most this
// many in one call.
constexpr int skips_per_read = 64;
// A client opens for writing data, and attributes for the read mode. GENERIC_WRITE would also ask for the right to
// create instances, which our pipes deny.
constexpr DWORD client_access = FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

struct listener_state {
    pipe_security security;
    char name[plat_pipe_name_max + 1]; // our own copy: every accept creates an instance by this name
    uint32_t max_instances;
    uint32_t in_buffer_bytes;
    uint32_t direction;
    uint32_t secured; // the descriptor was built
};

enum reader_phase : uint32_t {
    READER_IDLE = 0,
    READER_ACCEPTING = 1,
    READER_CONNECTED = 2,
    READER_FINISHED = 3, // the writer has gone and everything was taken
};

struct reader_state {
    HANDLE pipe;
    OVERLAPPED overlapped; // the accept and then every read; its event is our own or the group's
    uint32_t phase;
    // Our own record of an operation in flight: after some failures the overlapped record still looks pending.
    uint8_t in_flight;
    uint8_t grouped;
    uint8_t buffer[plat_pipe_chunk_bytes];
};

struct writer_state {
    HANDLE pipe;
    OVERLAPPED overlapped; // its event is the writer's own
};

// A group's event is reset by every operation started on any member. Setting it again after each start means
// that a completion of another member just before cannot be lost; it costs the owner one more look.
void started(reader_state* state) {
    if (state->grouped != 0) SetEvent(state->overlapped.hEvent);
}

void cancel(reader_state* state) {
    if (state->in_flight == 0) return;
    CancelIoEx(state->pipe, &state->overlapped);
    pipe_await_end(&state->overlapped, state->grouped != 0);
    state->in_flight = 0;
}

plat_status start_accept(reader_state* state) {
    for (int vanished = 0; vanished < vanished_clients_per_listen; ++vanished) {
        const BOOL done = ConnectNamedPipe(state->pipe, &state->overlapped);
        const DWORD error = done ? ERROR_PIPE_CONNECTED : GetLastError();
        started(state);
        if (error == ERROR_IO_PENDING) {
            state->in_flight = 1;
            return PLAT_PENDING;
        }
        if (error == ERROR_PIPE_CONNECTED) {
            // Nothing was queued, so nothing sets the event; a waiter must still see the client.
            state->phase = READER_CONNECTED;
            SetEvent(state->overlapped.hEvent);
            return PLAT_OK;
        }
        if (error != ERROR_NO_DATA) return PLAT_FAILED;
        DisconnectNamedPipe(state->pipe);
    }
    return PLAT_FAILED;
}

// Starts the next read: PLAT_OK when one is in flight (or done at once), PLAT_CLOSED, PLAT_FAILED.
plat_status start_read(reader_state* state) {
    const BOOL done = ReadFile(state->pipe, state->buffer, sizeof state->buffer, nullptr, &state->overlapped);
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    started(state);
    if (done || error == ERROR_IO_PENDING || error == ERROR_MORE_DATA) {
        state->in_flight = 1;
        return PLAT_OK;
    }
    return pipe_is_broken(error) ? PLAT_CLOSED : PLAT_FAILED;
}

// Ends the reader's reading with `status`: nothing more will be taken from it.
plat_status finish(reader_state* state, plat_status status = PLAT_CLOSED) {
    state->phase = READER_FINISHED;
    return status;
}

} // namespace

// Waits, however long it takes, until the system is done with a cancelled operation: its record and buffer go
// back to the caller after this, and the system may still write into them until it completes. A cancel need not
// end the operation at once on Windows, so no bound on the wait is safe. The operation's end sets the event of
// its record; a group's event is set by other members too and may already be set, so it is emptied before each
// look and made ready again afterwards for the completions that were taken out of the way.
void pipe_await_end(OVERLAPPED* overlapped, bool shared_event) {
    while (!HasOverlappedIoCompleted(overlapped)) {
        ResetEvent(overlapped->hEvent);
        if (HasOverlappedIoCompleted(overlapped)) break;
        WaitForSingleObject(overlapped->hEvent, INFINITE);
    }
    if (shared_event) SetEvent(overlapped->hEvent);
}

// Writes one message and waits for it up to `timeout_ms`; on the way out the write has ended either way.
plat_status pipe_write_message(HANDLE pipe, OVERLAPPED* overlapped, const void* data, uint32_t size,
                               uint32_t timeout_ms) {
    DWORD written = 0;
    const BOOL done = WriteFile(pipe, data, size, nullptr, overlapped);
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    if (!done && error != ERROR_IO_PENDING) return pipe_is_broken(error) ? PLAT_CLOSED : PLAT_FAILED;
    if (!done && WaitForSingleObject(overlapped->hEvent, timeout_ms) != WAIT_OBJECT_0) {
        // The caller may reuse or free `data` as soon as we return: the write must not outlive this call.
        CancelIoEx(pipe, overlapped);
        pipe_await_end(overlapped, false);
        const BOOL late = GetOverlappedResult(pipe, overlapped, &written, FALSE);
        return late && written == size ? PLAT_OK : PLAT_TIMED_OUT;
    }
    if (!GetOverlappedResult(pipe, overlapped, &written, FALSE)) {
        return pipe_is_broken(GetLastError()) ? PLAT_CLOSED : PLAT_FAILED;
    }
    return written == size ? PLAT_OK : PLAT_FAILED;
}

void plat_pipe_listener_clear(plat_pipe_listener* listener) {
    state_reset<listener_state>(listener);
}

void plat_pipe_reader_clear(plat_pipe_reader* reader) {
    state_reset<reader_state>(reader)->pipe = no_handle;
}

void plat_pipe_writer_clear(plat_pipe_writer* writer) {
    state_reset<writer_state>(writer)->pipe = no_handle;
}

plat_status plat_pipe_listener_create(plat_pipe_listener* listener, const char* name, uint32_t max_instances,
                                      uint32_t in_buffer_bytes, plat_pipe_direction direction) {
    plat_pipe_listener_clear(listener);
    pipe_path path{};
    if (max_instances == 0 || !pipe_path_of(name, &path)) return PLAT_FAILED;
    listener_state* state = state_of<listener_state>(listener);
    std::memcpy(state->name, name, std::strlen(name) + 1);
    state->max_instances = max_instances < unlimited_instances ? max_instances : unlimited_instances;
    state->in_buffer_bytes = in_buffer_bytes;
    state->direction = direction;
    state->secured = pipe_security_build(&state->security) ? 1 : 0;
    return PLAT_OK;
}

void plat_pipe_listener_close(plat_pipe_listener* listener) {
    plat_pipe_listener_clear(listener);
}

plat_status plat_pipe_accept_start(plat_pipe_reader* reader, plat_pipe_listener* listener, plat_wait_group* group) {
    plat_pipe_reader_clear(reader);
    listener_state* owner = state_of<listener_state>(listener);
    pipe_path path{};
    if (owner->name[0] == '\0' || !pipe_path_of(owner->name, &path)) return PLAT_FAILED;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, owner->secured != 0 ? &owner->security.descriptor : nullptr,
                                   FALSE};
    const bool duplex = owner->direction == PLAT_PIPE_DUPLEX;
    const DWORD open_mode = (duplex ? PIPE_ACCESS_DUPLEX : PIPE_ACCESS_INBOUND) | FILE_FLAG_OVERLAPPED;
    const DWORD pipe_mode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
    reader_state* state = state_of<reader_state>(reader);
    state->pipe = handle_or_none(CreateNamedPipeA(path.text, open_mode, pipe_mode, owner->max_instances,
                                                  duplex ? owner->in_buffer_bytes : 0, owner->in_buffer_bytes,
                                                  default_timeout_ms, &attributes));
    if (state->pipe == no_handle) return PLAT_FAILED;
    state->grouped = group != nullptr ? 1 : 0;
    state->overlapped.hEvent =
        group != nullptr ? reinterpret_cast<HANDLE>(group->native) : CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (state->overlapped.hEvent == no_handle) {
        plat_pipe_reader_close(reader);
        return PLAT_FAILED;
    }
    state->phase = READER_ACCEPTING;
    const plat_status status = start_accept(state);
    if (status == PLAT_FAILED) plat_pipe_reader_close(reader);
    return status;
}

plat_status plat_pipe_accept_poll(plat_pipe_reader* reader) {
    reader_state* state = state_of<reader_state>(reader);
    if (state->phase == READER_CONNECTED || state->phase == READER_FINISHED) return PLAT_OK;
    if (state->phase != READER_ACCEPTING) return PLAT_FAILED;
    if (state->in_flight == 0) return start_accept(state);
    DWORD ignored = 0;
    if (GetOverlappedResult(state->pipe, &state->overlapped, &ignored, FALSE)) {
        state->in_flight = 0;
        state->phase = READER_CONNECTED;
        return PLAT_OK;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_IO_INCOMPLETE) return PLAT_PENDING;
    state->in_flight = 0;
    if (error == ERROR_PIPE_CONNECTED) {
        state->phase = READER_CONNECTED;
        return PLAT_OK;
    }
    // Under Wine an accept is cancelled when the thread that started it ends; a client that came and went
    // leaves the instance to be disconnected. Either way, listen again.
    if (error == ERROR_OPERATION_ABORTED) return start_accept(state);
    if (error == ERROR_NO_DATA) {
        DisconnectNamedPipe(state->pipe);
        return start_accept(state);
    }
    return PLAT_FAILED;
}

plat_status plat_pipe_read(plat_pipe_reader* reader, const uint8_t** data, uint32_t* size) {
    reader_state* state = state_of<reader_state>(reader);
    if (state->phase == READER_ACCEPTING) return PLAT_PENDING;
    if (state->phase != READER_CONNECTED) return PLAT_CLOSED;
    for (int skipped = 0; skipped < skips_per_read; ++skipped) {
        if (state->in_flight == 0) {
            const plat_status started_read = start_read(state);
            if (started_read != PLAT_OK) return finish(state, started_read);
        }
        DWORD got = 0;
        if (!GetOverlappedResult(state->pipe, &state->overlapped, &got, FALSE)) {
            const DWORD error = GetLastError();
            if (error == ERROR_IO_INCOMPLETE) return PLAT_PENDING;
            state->in_flight = 0;
            // Under Wine a read is cancelled when the thread that started it ends: start another.
            if (error == ERROR_OPERATION_ABORTED) continue;
            if (pipe_is_broken(error)) return finish(state);
            // More data: this chunk is full and the rest of the message follows in the next reads.
            if (error != ERROR_MORE_DATA) return finish(state, PLAT_FAILED);
        }
        state->in_flight = 0;
        if (got == 0) continue;
        *data = state->buffer;
        *size = got;
        return PLAT_OK;
    }
    return PLAT_PENDING;
}

void plat_pipe_reader_expect_messages(plat_pipe_reader* /*reader*/, uint32_t /*message_bytes*/) {
    // A message-mode read takes one whole message already.
}

plat_wait_handle plat_pipe_reader_wait_handle(const plat_pipe_reader* reader) {
    return {reinterpret_cast<intptr_t>(state_of<reader_state>(reader)->overlapped.hEvent), 0};
}

bool plat_pipe_peer_process_id(const plat_pipe_reader* reader, uint32_t* process_id) {
    const reader_state* state = state_of<reader_state>(reader);
    ULONG id = 0;
    const bool joined = state->phase == READER_CONNECTED || state->phase == READER_FINISHED;
    if (!joined || !GetNamedPipeClientProcessId(state->pipe, &id) || id == 0) {
        return false;
    }
    *process_id = id;
    return true;
}

plat_status plat_pipe_respond(plat_pipe_reader* reader, const void* data, uint32_t size, uint32_t timeout_ms) {
    reader_state* state = state_of<reader_state>(reader);
    if (state->pipe == no_handle) return PLAT_CLOSED;
    if (size == 0) return PLAT_OK;
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == no_handle) return PLAT_FAILED;
    const plat_status status = pipe_write_message(state->pipe, &overlapped, data, size, timeout_ms);
    CloseHandle(overlapped.hEvent);
    return status;
}

void plat_pipe_reader_close(plat_pipe_reader* reader) {
    reader_state* state = state_of<reader_state>(reader);
    if (state->pipe != no_handle) {
        // The pending operation writes into this memory, which the caller may reuse once we return.
        cancel(state);
        if (state->phase == READER_CONNECTED || state->phase == READER_FINISHED) DisconnectNamedPipe(state->pipe);
        CloseHandle(state->pipe);
    }
    if (state->grouped == 0 && state->overlapped.hEvent != no_handle) CloseHandle(state->overlapped.hEvent);
    plat_pipe_reader_clear(reader);
}

plat_status plat_pipe_open(plat_pipe_writer* writer, const char* name) {
    plat_pipe_writer_clear(writer);
    pipe_path path{};
    if (!pipe_path_of(name, &path)) return PLAT_FAILED;
    const HANDLE pipe = handle_or_none(CreateFileA(path.text, client_access, 0, nullptr, OPEN_EXISTING,
                                                   FILE_FLAG_OVERLAPPED | pipe_client_quality, nullptr));
    if (pipe == no_handle) {
        const DWORD error = GetLastError();
        if (error == ERROR_PIPE_BUSY) return PLAT_BUSY;
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PLAT_NOT_FOUND : PLAT_FAILED;
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr) || event == no_handle) {
        if (event != no_handle) CloseHandle(event);
        CloseHandle(pipe);
        return PLAT_FAILED;
    }
    writer_state* state = state_of<writer_state>(writer);
    state->pipe = pipe;
    state->overlapped.hEvent = event;
    return PLAT_OK;
}

plat_status plat_pipe_write(plat_pipe_writer* writer, const void* data, uint32_t size, uint32_t timeout_ms) {
    writer_state* state = state_of<writer_state>(writer);
    if (state->pipe == no_handle) return PLAT_CLOSED;
    if (size > plat_pipe_message_max) return PLAT_FAILED;
    if (size == 0) return PLAT_OK;
    return pipe_write_message(state->pipe, &state->overlapped, data, size, timeout_ms);
}

plat_status plat_pipe_write_many(plat_pipe_writer* writer, const plat_pipe_message* messages, uint32_t count,
                                 uint32_t timeout_ms, uint32_t* written) {
    *written = 0;
    if (!plat_pipe_batch_fits(messages, count)) return PLAT_FAILED;
    // A message-mode pipe takes one message a write.
    for (; *written < count; ++*written) {
        const plat_pipe_message& message = messages[*written];
        const plat_status status = plat_pipe_write(writer, message.data, message.size, timeout_ms);
        if (status != PLAT_OK) return status;
    }
    return PLAT_OK;
}

void plat_pipe_writer_close(plat_pipe_writer* writer) {
    writer_state* state = state_of<writer_state>(writer);
    if (state->pipe != no_handle) CloseHandle(state->pipe);
    if (state->overlapped.hEvent != no_handle) CloseHandle(state->overlapped.hEvent);
    plat_pipe_writer_clear(writer);
}

bool plat_pipe_writer_is_open(const plat_pipe_writer* writer) {
    return state_of<writer_state>(writer)->pipe != no_handle;
}
