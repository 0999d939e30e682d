#include "platform/socket.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/wait.h"

namespace {

enum socket_state : uint32_t {
    SOCKET_CLOSED = 0,
    SOCKET_CONNECTING = 1,
    SOCKET_CONNECTED = 2,
    SOCKET_LISTENING = 3, // a stream listener, or a bound datagram socket
    SOCKET_ACCEPTED = 4,  // a stream connection that a listener took
};

bool is_connected(const plat_socket* socket) {
    return socket->state == SOCKET_CONNECTED || socket->state == SOCKET_ACCEPTED;
}

int system_type(uint32_t type) {
    return type == PLAT_SOCKET_DATAGRAM ? SOCK_DGRAM : SOCK_STREAM;
}

bool is_peer_gone(int error) {
    return error == ECONNRESET || error == ECONNREFUSED || error == ENOTCONN || error == EPIPE || error == ECONNABORTED;
}

int fd_of(const plat_socket* socket) {
    return static_cast<int>(socket->native);
}

// A tracker's samples and answers are small and each is wanted at once: waiting to coalesce them with later ones
// would only add latency.
void send_without_delay(int fd) {
    const int on = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Unless a connection looks interactive, Linux acknowledges a stream's small segments one by one as the reader
// empties its queue, and each acknowledgement makes its way through the stack on the reading thread. Asked to delay
// them, it acknowledges every second segment, as Windows does anyway. The mode lapses once an acknowledgement has
// waited its full delay, as after a lone answer, so every request asks for it again before what it starts.
void acknowledge_later(int fd) {
    const int off = 0;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off);
}

// Opens a socket of `type` for the first IPv4 address of host and port, and hands it with that address to `use`.
template <typename Use>
plat_status with_address(plat_socket* socket, plat_socket_type type, const char* host, const char* port, Use use) {
    plat_socket_clear(socket);
    socket->type = type;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = system_type(type);
    addrinfo* found = nullptr;
    if (host == nullptr || getaddrinfo(host, port, &hints, &found) != 0 || found == nullptr) return PLAT_FAILED;
    const int fd = ::socket(AF_INET, system_type(type) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    plat_status status = PLAT_FAILED;
    if (fd >= 0) {
        socket->native = fd;
        if (type == PLAT_SOCKET_STREAM) send_without_delay(fd);
        status = use(fd, found->ai_addr, found->ai_addrlen);
        if (status != PLAT_OK && status != PLAT_PENDING) plat_socket_close(socket);
    }
    freeaddrinfo(found);
    return status;
}

} // namespace

void plat_socket_clear(plat_socket* socket) {
    *socket = {-1, -1, PLAT_SOCKET_STREAM, SOCKET_CLOSED};
}

plat_status plat_socket_connect_start(plat_socket* socket, plat_socket_type type, const char* host, const char* port) {
    return with_address(socket, type, host, port, [socket](int fd, const sockaddr* address, socklen_t size) {
        if (connect(fd, address, size) == 0) {
            socket->state = SOCKET_CONNECTED;
            return PLAT_OK;
        }
        if (errno == EINPROGRESS) {
            socket->state = SOCKET_CONNECTING;
            return PLAT_PENDING;
        }
        return errno == ECONNREFUSED ? PLAT_NOT_FOUND : PLAT_FAILED;
    });
}

plat_status plat_socket_connect_poll(plat_socket* socket) {
    if (is_connected(socket)) return PLAT_OK;
    if (socket->state != SOCKET_CONNECTING) return PLAT_FAILED;
    pollfd entry{fd_of(socket), POLLOUT, 0};
    if (poll(&entry, 1, 0) != 1) return PLAT_PENDING;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd_of(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return PLAT_FAILED;
    if (error == 0) {
        socket->state = SOCKET_CONNECTED;
        return PLAT_OK;
    }
    return error == ECONNREFUSED ? PLAT_NOT_FOUND : PLAT_FAILED;
}

plat_status plat_socket_send(plat_socket* socket, const void* data, uint32_t size, uint32_t timeout_ms) {
    if (socket->native < 0) return PLAT_CLOSED;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint64_t deadline = monotonic_ms() + timeout_ms;
    uint32_t done = 0;
    while (done < size) {
        const ssize_t sent = send(fd_of(socket), bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            done += static_cast<uint32_t>(sent);
            continue;
        }
        if (errno == EINTR) continue;
        if (is_peer_gone(errno)) return PLAT_CLOSED;
        if (errno != EAGAIN) return PLAT_FAILED;
        const int left = poll_timeout_ms(deadline, false);
        if (left == 0 || !poll_one(fd_of(socket), POLLOUT, static_cast<uint32_t>(left))) return PLAT_TIMED_OUT;
    }
    // The connections this side opens are a tracker's, whose answers and samples come back on them; those it
    // accepted only serve.
    if (socket->type == PLAT_SOCKET_STREAM && socket->state == SOCKET_CONNECTED) acknowledge_later(fd_of(socket));
    return PLAT_OK;
}

plat_status plat_socket_receive_from(plat_socket* socket, void* buffer, uint32_t capacity, uint32_t* received,
                                     plat_socket_peer* peer) {
    if (socket->native < 0) return PLAT_CLOSED;
    const bool datagram = socket->type == PLAT_SOCKET_DATAGRAM;
    for (;;) {
        sockaddr_in from{};
        socklen_t from_size = sizeof from;
        const int flags = MSG_DONTWAIT | (datagram ? MSG_TRUNC : 0);
        const ssize_t got = recvfrom(fd_of(socket), buffer, capacity, flags,
                                     peer != nullptr ? reinterpret_cast<sockaddr*>(&from) : nullptr,
                                     peer != nullptr ? &from_size : nullptr);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return PLAT_PENDING;
            return is_peer_gone(errno) ? PLAT_CLOSED : PLAT_FAILED;
        }
        if (got == 0 && !datagram) return PLAT_CLOSED;
        // A datagram that did not fit is lost whole, as is an empty one.
        if (got == 0 || got > static_cast<ssize_t>(capacity)) continue;
        if (peer != nullptr) {
            static_assert(sizeof from <= sizeof peer->storage);
            std::memcpy(peer->storage, &from, sizeof from);
            peer->size = from_size;
        }
        *received = static_cast<uint32_t>(got);
        return PLAT_OK;
    }
}

plat_status plat_socket_receive(plat_socket* socket, void* buffer, uint32_t capacity, uint32_t* received) {
    return plat_socket_receive_from(socket, buffer, capacity, received, nullptr);
}

plat_wait_handle plat_socket_wait_handle(const plat_socket* socket) {
    return wait_handle(fd_of(socket), socket->state == SOCKET_CONNECTING ? WAIT_WRITABLE : WAIT_READABLE);
}

plat_status plat_socket_listen(plat_socket* socket, plat_socket_type type, const char* host, const char* port) {
    return with_address(socket, type, host, port, [socket, type](int fd, const sockaddr* address, socklen_t size) {
        // A stream listener may take its port again while old connections linger; a datagram socket may not,
        // since two sockets on one port would take each other's datagrams.
        const int reuse = 1;
        if (type == PLAT_SOCKET_STREAM) (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        if (bind(fd, address, size) != 0) return PLAT_FAILED;
        if (type == PLAT_SOCKET_STREAM && listen(fd, SOMAXCONN) != 0) return PLAT_FAILED;
        socket->state = SOCKET_LISTENING;
        return PLAT_OK;
    });
}

bool plat_socket_local_port(const plat_socket* socket, uint16_t* port) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (getsockname(fd_of(socket), reinterpret_cast<sockaddr*>(&local), &size) != 0) return false;
    *port = ntohs(local.sin_port);
    return true;
}

plat_status plat_socket_accept(plat_socket* listener, plat_socket* accepted) {
    plat_socket_clear(accepted);
    const int fd = accept4(fd_of(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return errno == EAGAIN || errno == EINTR || errno == ECONNABORTED ? PLAT_PENDING : PLAT_FAILED;
    send_without_delay(fd);
    *accepted = {fd, -1, PLAT_SOCKET_STREAM, SOCKET_ACCEPTED};
    return PLAT_OK;
}

plat_status plat_socket_send_to(plat_socket* socket, const void* data, uint32_t size, const plat_socket_peer* peer) {
    const ssize_t sent = sendto(fd_of(socket), data, size, MSG_NOSIGNAL | MSG_DONTWAIT,
                                reinterpret_cast<const sockaddr*>(peer->storage), peer->size);
    return sent == static_cast<ssize_t>(size) ? PLAT_OK : PLAT_FAILED;
}

void plat_socket_close(plat_socket* socket) {
    if (socket->native >= 0) {
        if (is_connected(socket)) (void)shutdown(fd_of(socket), SHUT_RDWR);
        close_descriptor(fd_of(socket));
    }
    plat_socket_clear(socket);
}
