#include "platform/pipe.h"

#include <errno.h>
#include <linux/sockios.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/posix/pipe_address.h"
#include "platform/posix/wait.h"
#include "platform/state_storage.h"

namespace {

// A writer may have this much on its way before it waits; the system caps it at its own maximum. Without it a
// writer holds only a few hundred small messages.
constexpr int send_buffer_bytes = 1 << 20;
// Empty messages read like the end of a pipe and are skipped, as is a reported reset; a read passes over at most
// this many in one call.
constexpr int skips_per_read = 64;
// Messages of a known bound that one read takes at most: a few more than a wake brings.
constexpr uint32_t messages_per_read = 16;
// Messages that one write hands to the system at once; a longer batch takes more calls.
constexpr uint32_t messages_per_write = 16;

struct listener_state {
    char name[plat_pipe_name_max + 1]; // our own copy: the address is bound on the first accept
    int32_t fd;                        // the listening socket, bound on the first accept
    int32_t group_fd;                  // the epoll set that the listener joins while readers accept on it, or -1
    uint32_t acceptors;
    uint32_t max_instances;
    uint32_t in_group;
};

enum reader_phase : uint32_t {
    READER_IDLE = 0,
    READER_ACCEPTING = 1,
    READER_CONNECTED = 2,
    READER_FINISHED = 3, // the writer has gone and everything was taken
};

struct reader_state {
    listener_state* listener;
    int32_t fd;
    int32_t group_fd;
    uint32_t phase;
    // A message longer than the buffer stays queued while its chunks are peeked at successive offsets.
    uint32_t long_size;
    uint32_t long_taken;
    uint16_t message_bytes; // the writer's bound, or 0 when it has none
    uint8_t emptied;        // the last read took the pipe's last message
    uint8_t buffer[plat_pipe_chunk_bytes];
};

struct writer_state {
    int32_t fd;
};

bool group_add(int group_fd, int fd) {
    epoll_event interest{};
    interest.events = EPOLLIN | EPOLLRDHUP;
    interest.data.fd = fd;
    return epoll_ctl(group_fd, EPOLL_CTL_ADD, fd, &interest) == 0;
}

void group_remove(int group_fd, int fd) {
    epoll_event ignored{};
    epoll_ctl(group_fd, EPOLL_CTL_DEL, fd, &ignored);
}

void leave_acceptors(listener_state* listener) {
    if (listener->acceptors > 0) --listener->acceptors;
    // A listener in the set while nobody accepts would keep the group ready for a waiting client for ever.
    if (listener->acceptors == 0 && listener->in_group != 0) {
        group_remove(listener->group_fd, listener->fd);
        listener->in_group = 0;
    }
}

bool bind_listener(listener_state* listener) {
    pipe_address where{};
    if (!pipe_address_of(listener->name, &where)) return false;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const auto backlog = static_cast<int>(listener->max_instances);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&where.address), where.size) != 0 || listen(fd, backlog) != 0) {
        close_descriptor(fd);
        return false;
    }
    listener->fd = fd;
    return true;
}

void raise_send_buffer(int fd) {
    // The system caps the size; what it grants is enough.
    (void)setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer_bytes, sizeof send_buffer_bytes);
}

plat_status connect_to(const pipe_address& where, int* out) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return PLAT_FAILED;
    raise_send_buffer(fd);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&where.address), where.size) == 0) {
        *out = fd;
        return PLAT_OK;
    }
    const int error = errno;
    close_descriptor(fd);
    if (error == EAGAIN) return PLAT_BUSY; // the listener's backlog is full
    if (error == ECONNREFUSED || error == ENOENT) return PLAT_NOT_FOUND;
    return PLAT_FAILED;
}

// Connects to the served name, which may differ from `name` in letter case as it may on Windows.
plat_status connect_to_name(const char* name, int* out) {
    pipe_address where{};
    if (!pipe_address_of(name, &where)) return PLAT_FAILED;
    const plat_status status = connect_to(where, out);
    if (status != PLAT_NOT_FOUND) return status;
    char served[plat_pipe_name_max + 1];
    if (!pipe_find_served(name, served) || std::strcmp(served, name) == 0) return PLAT_NOT_FOUND;
    if (!pipe_address_of(served, &where)) return PLAT_FAILED;
    return connect_to(where, out);
}

bool is_peer_gone(int error) {
    return error == EPIPE || error == ECONNRESET || error == ENOTCONN || error == ECONNREFUSED;
}

// sendmmsg for a batch; a lone packet goes through send, which costs the system less for one.
int send_batch(int fd, mmsghdr* headers, uint32_t batch) {
    constexpr int flags = MSG_NOSIGNAL | MSG_DONTWAIT;
    if (batch != 1) return sendmmsg(fd, headers, batch, flags);
    const iovec& piece = *headers[0].msg_hdr.msg_iov;
    const ssize_t went = send(fd, piece.iov_base, piece.iov_len, flags);
    if (went < 0) return -1;
    headers[0].msg_len = static_cast<uint32_t>(went);
    return 1;
}

// Sends the packets in order, as many in one system call as find room, each waiting for room up to `timeout_ms`
// from its first try, as a send of its own would; `*sent` counts those that went.
plat_status send_packets(int fd, const plat_pipe_message* messages, uint32_t count, uint32_t timeout_ms,
                         uint32_t* sent) {
    *sent = 0;
    if (fd < 0) return PLAT_CLOSED;
    uint64_t deadline = 0; // set when the next packet first finds no room
    while (*sent < count) {
        const uint32_t batch = std::min(count - *sent, messages_per_write);
        iovec pieces[messages_per_write];
        mmsghdr headers[messages_per_write];
        for (uint32_t i = 0; i < batch; ++i) {
            const plat_pipe_message& message = messages[*sent + i];
            pieces[i] = {const_cast<void*>(message.data), message.size};
            headers[i] = {};
            headers[i].msg_hdr.msg_iov = &pieces[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        const int went = send_batch(fd, headers, batch);
        if (went > 0) {
            for (int i = 0; i < went; ++i, ++*sent) {
                if (headers[i].msg_len != pieces[i].iov_len) return PLAT_FAILED; // a packet goes whole or not at all
            }
            deadline = 0;
            continue;
        }
        if (went == 0) return PLAT_FAILED;
        if (errno == EINTR) continue;
        if (is_peer_gone(errno)) return PLAT_CLOSED;
        if (errno != EAGAIN) return PLAT_FAILED;
        if (deadline == 0) deadline = monotonic_ms() + timeout_ms;
        const int left = poll_timeout_ms(deadline, false);
        if (left == 0 || !poll_one(fd, POLLOUT, static_cast<uint32_t>(left))) return PLAT_TIMED_OUT;
    }
    return PLAT_OK;
}

// One packet, waiting for room up to `timeout_ms`; nothing to send goes at once.
plat_status send_packet(int fd, const void* data, uint32_t size, uint32_t timeout_ms) {
    if (size == 0) return fd < 0 ? PLAT_CLOSED : PLAT_OK;
    const plat_pipe_message message{data, size};
    uint32_t sent = 0;
    return send_packets(fd, &message, 1, timeout_ms, &sent);
}

// Whether the writer has finished: it shut its end and nothing but empty packets remains queued.
bool writer_finished(int fd) {
    pollfd entry{fd, POLLRDHUP, 0};
    if (poll(&entry, 1, 0) != 1 || (entry.revents & (POLLRDHUP | POLLHUP)) == 0) return false;
    int queued = 0;
    return ioctl(fd, SIOCINQ, &queued) == 0 && queued == 0;
}

void discard_packet(int fd) {
    uint8_t byte = 0;
    (void)recv(fd, &byte, 1, MSG_DONTWAIT);
}

// Ends the reader's reading, with `status`. Nothing more will be taken from it, and a socket that is done stays
// readable: in the group it would keep the group ready for ever.
plat_status finish(reader_state* state, plat_status status = PLAT_CLOSED) {
    state->phase = READER_FINISHED;
    if (state->group_fd >= 0) group_remove(state->group_fd, state->fd);
    return status;
}

// The next chunk of the long message being delivered.
plat_status read_long_chunk(reader_state* state, uint32_t* size) {
    const int offset = static_cast<int>(state->long_taken);
    if (setsockopt(state->fd, SOL_SOCKET, SO_PEEK_OFF, &offset, sizeof offset) != 0) return PLAT_FAILED;
    const ssize_t got = recv(state->fd, state->buffer, sizeof state->buffer, MSG_PEEK | MSG_DONTWAIT);
    if (got <= 0) return PLAT_FAILED;
    state->long_taken += static_cast<uint32_t>(got);
    if (state->long_taken >= state->long_size) {
        discard_packet(state->fd);
        const int off = -1;
        (void)setsockopt(state->fd, SOL_SOCKET, SO_PEEK_OFF, &off, sizeof off);
        state->long_size = 0;
        state->long_taken = 0;
    }
    *size = static_cast<uint32_t>(got);
    return PLAT_OK;
}

// Everything waiting, up to `messages_per_read` messages of at most message_bytes each, in one system call, laid
// back to back. PLAT_PENDING when nothing was there; PLAT_NOT_FOUND when only the end or empty messages came, or
// the call failed, which the general read then sorts out.
plat_status read_bounded(reader_state* state, uint32_t* size) {
    const uint32_t slot = state->message_bytes;
    const uint32_t count = std::min(messages_per_read, plat_pipe_chunk_bytes / slot);
    iovec pieces[messages_per_read];
    mmsghdr messages[messages_per_read];
    for (uint32_t i = 0; i < count; ++i) {
        pieces[i] = {state->buffer + std::size_t{i} * slot, slot};
        msghdr& header = messages[i].msg_hdr;
        header.msg_name = nullptr;
        header.msg_namelen = 0;
        header.msg_iov = &pieces[i];
        header.msg_iovlen = 1;
        header.msg_control = nullptr;
        header.msg_controllen = 0;
        header.msg_flags = 0;
    }
    const int got = recvmmsg(state->fd, messages, count, MSG_DONTWAIT, nullptr);
    if (got < 0) return errno == EAGAIN ? PLAT_PENDING : PLAT_NOT_FOUND;
    uint32_t held = 0;
    bool empty_seen = false;
    for (int i = 0; i < got; ++i) {
        if ((messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0) return finish(state, PLAT_FAILED);
        const uint32_t length = messages[i].msg_len;
        empty_seen = empty_seen || length == 0;
        if (length == 0) continue;
        uint8_t* at = state->buffer + static_cast<std::size_t>(i) * slot;
        if (at != state->buffer + held) std::memmove(state->buffer + held, at, length);
        held += length;
    }
    if (held == 0) return PLAT_NOT_FOUND;
    // Fewer than asked for means the system found the pipe empty; an empty message may also be the end.
    state->emptied = static_cast<uint32_t>(got) < count && !empty_seen ? 1 : 0;
    *size = held;
    return PLAT_OK;
}

} // namespace

void plat_pipe_listener_clear(plat_pipe_listener* listener) {
    listener_state* state = state_reset<listener_state>(listener);
    state->fd = -1;
    state->group_fd = -1;
}

void plat_pipe_reader_clear(plat_pipe_reader* reader) {
    reader_state* state = state_reset<reader_state>(reader);
    state->fd = -1;
    state->group_fd = -1;
}

void plat_pipe_writer_clear(plat_pipe_writer* writer) {
    state_reset<writer_state>(writer)->fd = -1;
}

plat_status plat_pipe_listener_create(plat_pipe_listener* listener, const char* name, uint32_t max_instances,
                                      uint32_t /*in_buffer_bytes*/, plat_pipe_direction /*direction*/) {
    plat_pipe_listener_clear(listener);
    pipe_address where{};
    if (max_instances == 0 || !pipe_address_of(name, &where)) return PLAT_FAILED;
    listener_state* state = state_of<listener_state>(listener);
    std::memcpy(state->name, name, std::strlen(name) + 1);
    state->max_instances = max_instances;
    return PLAT_OK;
}

void plat_pipe_listener_close(plat_pipe_listener* listener) {
    listener_state* state = state_of<listener_state>(listener);
    if (state->in_group != 0) group_remove(state->group_fd, state->fd);
    if (state->fd >= 0) close_descriptor(state->fd);
    plat_pipe_listener_clear(listener);
}

plat_status plat_pipe_accept_start(plat_pipe_reader* reader, plat_pipe_listener* listener, plat_wait_group* group) {
    plat_pipe_reader_clear(reader);
    listener_state* owner = state_of<listener_state>(listener);
    // The address is taken on the first accept, as a Windows pipe comes into being with its first instance.
    if (owner->name[0] == '\0' || (owner->fd < 0 && !bind_listener(owner))) return PLAT_FAILED;
    reader_state* state = state_of<reader_state>(reader);
    state->listener = owner;
    state->phase = READER_ACCEPTING;
    if (group != nullptr) {
        state->group_fd = static_cast<int32_t>(group->native);
        if (owner->in_group == 0) {
            if (!group_add(state->group_fd, owner->fd)) return PLAT_FAILED;
            owner->group_fd = state->group_fd;
            owner->in_group = 1;
        }
    }
    ++owner->acceptors;
    return plat_pipe_accept_poll(reader);
}

plat_status plat_pipe_accept_poll(plat_pipe_reader* reader) {
    reader_state* state = state_of<reader_state>(reader);
    if (state->phase == READER_CONNECTED || state->phase == READER_FINISHED) return PLAT_OK;
    if (state->phase != READER_ACCEPTING) return PLAT_FAILED;
    const int fd = accept4(state->listener->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        return errno == EAGAIN || errno == EINTR || errno == ECONNABORTED ? PLAT_PENDING : PLAT_FAILED;
    }
    leave_acceptors(state->listener);
    state->fd = fd;
    state->phase = READER_CONNECTED;
    raise_send_buffer(fd);
    if (state->group_fd >= 0 && !group_add(state->group_fd, fd)) return PLAT_FAILED;
    return PLAT_OK;
}

plat_status plat_pipe_read(plat_pipe_reader* reader, const uint8_t** data, uint32_t* size) {
    reader_state* state = state_of<reader_state>(reader);
    if (state->phase == READER_ACCEPTING) return PLAT_PENDING;
    if (state->phase != READER_CONNECTED) return PLAT_CLOSED;
    if (state->emptied != 0) {
        state->emptied = 0;
        return PLAT_PENDING;
    }
    if (state->message_bytes != 0) {
        const plat_status bounded = read_bounded(state, size);
        if (bounded == PLAT_OK) *data = state->buffer;
        if (bounded != PLAT_NOT_FOUND) return bounded;
    }
    for (int skipped = 0; skipped < skips_per_read; ++skipped) {
        if (state->long_size == 0) {
            uint8_t probe = 0;
            const ssize_t full = recv(state->fd, &probe, 1, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
            if (full < 0) {
                if (errno == EAGAIN) return PLAT_PENDING;
                // A peer that closed with our input unread reports the reset once, ahead of what it had sent.
                if (errno == EINTR || errno == ECONNRESET) continue;
                return finish(state, PLAT_FAILED);
            }
            if (full == 0) {
                if (writer_finished(state->fd)) return finish(state);
                discard_packet(state->fd);
                continue;
            }
            if (full > static_cast<ssize_t>(sizeof state->buffer)) {
                state->long_size = static_cast<uint32_t>(full);
                state->long_taken = 0;
            } else {
                const ssize_t got = recv(state->fd, state->buffer, sizeof state->buffer, MSG_DONTWAIT);
                if (got != full) return finish(state, PLAT_FAILED);
                *data = state->buffer;
                *size = static_cast<uint32_t>(got);
                return PLAT_OK;
            }
        }
        if (read_long_chunk(state, size) != PLAT_OK) return finish(state, PLAT_FAILED);
        *data = state->buffer;
        return PLAT_OK;
    }
    return PLAT_PENDING;
}

void plat_pipe_reader_expect_messages(plat_pipe_reader* reader, uint32_t message_bytes) {
    if (message_bytes == 0 || message_bytes > plat_pipe_chunk_bytes) return;
    state_of<reader_state>(reader)->message_bytes = static_cast<uint16_t>(message_bytes);
}

plat_wait_handle plat_pipe_reader_wait_handle(const plat_pipe_reader* reader) {
    const reader_state* state = state_of<reader_state>(reader);
    if (state->phase == READER_ACCEPTING) return wait_handle(state->listener->fd, WAIT_READABLE);
    return wait_handle(state->fd, WAIT_READABLE);
}

bool plat_pipe_peer_process_id(const plat_pipe_reader* reader, uint32_t* process_id) {
    const reader_state* state = state_of<reader_state>(reader);
    if (state->fd < 0) return false;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(state->fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) return false;
    *process_id = static_cast<uint32_t>(peer.pid);
    return true;
}

plat_status plat_pipe_respond(plat_pipe_reader* reader, const void* data, uint32_t size, uint32_t timeout_ms) {
    return send_packet(state_of<reader_state>(reader)->fd, data, size, timeout_ms);
}

void plat_pipe_reader_close(plat_pipe_reader* reader) {
    reader_state* state = state_of<reader_state>(reader);
    if (state->phase == READER_ACCEPTING) leave_acceptors(state->listener);
    if (state->fd >= 0) {
        if (state->group_fd >= 0 && state->phase == READER_CONNECTED) group_remove(state->group_fd, state->fd);
        close_descriptor(state->fd);
    }
    plat_pipe_reader_clear(reader);
}

plat_status plat_pipe_open(plat_pipe_writer* writer, const char* name) {
    plat_pipe_writer_clear(writer);
    int fd = -1;
    const plat_status status = connect_to_name(name, &fd);
    if (status == PLAT_OK) state_of<writer_state>(writer)->fd = fd;
    return status;
}

plat_status plat_pipe_wait_available(const char* name, uint32_t /*timeout_ms*/) {
    // A served name queues connections up to its backlog, so an instance is as good as free whenever the name
    // is served.
    return plat_pipe_exists(name) ? PLAT_OK : PLAT_NOT_FOUND;
}

plat_status plat_pipe_write(plat_pipe_writer* writer, const void* data, uint32_t size, uint32_t timeout_ms) {
    if (size > plat_pipe_message_max) return PLAT_FAILED;
    return send_packet(state_of<writer_state>(writer)->fd, data, size, timeout_ms);
}

plat_status plat_pipe_write_many(plat_pipe_writer* writer, const plat_pipe_message* messages, uint32_t count,
                                 uint32_t timeout_ms, uint32_t* written) {
    *written = 0;
    if (!plat_pipe_batch_fits(messages, count)) return PLAT_FAILED;
    return send_packets(state_of<writer_state>(writer)->fd, messages, count, timeout_ms, written);
}

void plat_pipe_writer_close(plat_pipe_writer* writer) {
    writer_state* state = state_of<writer_state>(writer);
    if (state->fd >= 0) close_descriptor(state->fd);
    state->fd = -1;
}

bool plat_pipe_writer_is_open(const plat_pipe_writer* writer) {
    return state_of<writer_state>(writer)->fd >= 0;
}

bool plat_pipe_exists(const char* name) {
    pipe_address where{};
    if (!pipe_address_of(name, &where)) return false;
    struct search {
        const char* name;
        std::size_t length;
        bool found;
    } wanted{};
    pipe_address_name(where, &wanted.name, &wanted.length);
    const auto match = [](const char* served, std::size_t length, void* user) {
        auto* s = static_cast<search*>(user);
        if (length != s->length || !pipe_names_match(served, s->name, length)) return true;
        s->found = true;
        return false;
    };
    return pipe_walk_served(match, &wanted) && wanted.found;
}

plat_status plat_pipe_list(plat_pipe_name_fn fn, void* user) {
    struct forward {
        plat_pipe_name_fn fn;
        void* user;
    } target{fn, user};
    const auto each = [](const char* served, std::size_t length, void* u) {
        if (pipe_name_is_shortened(served, length)) return true;
        const auto* f = static_cast<forward*>(u);
        return f->fn(served, f->user);
    };
    return pipe_walk_served(each, &target) ? PLAT_OK : PLAT_NOT_FOUND;
}

plat_status plat_pipe_call(const char* name, const void* request, uint32_t request_size, void* reply,
                           uint32_t reply_capacity, uint32_t* reply_size, uint32_t timeout_ms) {
    int fd = -1;
    const plat_status opened = connect_to_name(name, &fd);
    if (opened != PLAT_OK) return opened;
    const uint64_t deadline = monotonic_ms() + timeout_ms;
    plat_status status = send_packet(fd, request, request_size, timeout_ms);
    if (status == PLAT_OK) {
        const int left = poll_timeout_ms(deadline, false);
        status = PLAT_FAILED;
        if (poll_one(fd, POLLIN, static_cast<uint32_t>(left))) {
            const ssize_t got = recv(fd, reply, reply_capacity, MSG_TRUNC | MSG_DONTWAIT);
            if (got > 0 && got <= static_cast<ssize_t>(reply_capacity)) {
                *reply_size = static_cast<uint32_t>(got);
                status = PLAT_OK;
            }
        }
    } else {
        status = PLAT_FAILED;
    }
    close_descriptor(fd);
    return status;
}
