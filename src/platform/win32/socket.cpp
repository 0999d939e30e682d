#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "platform/win32/no_handle.h"

namespace {

// The low bits say what the socket is for; the flags above them what it holds and has seen.
enum socket_state : uint32_t {
    SOCKET_CLOSED = 0,
    SOCKET_CONNECTING = 1,
    SOCKET_CONNECTED = 2,
    SOCKET_LISTENING = 3, // a stream listener, or a bound datagram socket
    SOCKET_PHASE_MASK = 0xFF,
    SOCKET_STARTED = 0x100,     // Windows Sockets was started for this socket
    SOCKET_PEER_CLOSED = 0x200, // the close notification has been taken from the network event
};

// A peer's close is selected as well, or a wait would not wake when the peer goes.
constexpr long connection_events = FD_READ | FD_CONNECT | FD_CLOSE;
constexpr long listener_events = FD_ACCEPT | FD_READ | FD_CLOSE;

SOCKET socket_of(const plat_socket* socket) {
    return static_cast<SOCKET>(socket->native);
}

WSAEVENT event_of(const plat_socket* socket) {
    return reinterpret_cast<WSAEVENT>(socket->event);
}

uint32_t phase_of(const plat_socket* socket) {
    return socket->state & SOCKET_PHASE_MASK;
}

void set_phase(plat_socket* socket, uint32_t phase) {
    socket->state = (socket->state & ~uint32_t{SOCKET_PHASE_MASK}) | phase;
}

bool is_peer_gone(int error) {
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENOTCONN || error == WSAESHUTDOWN ||
           error == WSAECONNREFUSED || error == WSAENETRESET;
}

// Takes the recorded network events, which resets the event. A close seen here is kept, and the event set again,
// so that the socket stays ready until its owner has seen the end, as a closed descriptor does on Linux.
bool take_network_events(plat_socket* socket, WSANETWORKEVENTS* seen) {
    *seen = {};
    if (WSAEnumNetworkEvents(socket_of(socket), event_of(socket), seen) != 0) return false;
    if ((seen->lNetworkEvents & FD_CLOSE) != 0) socket->state |= SOCKET_PEER_CLOSED;
    // A read or close noticed while connecting would otherwise be lost with the reset.
    if ((socket->state & SOCKET_PEER_CLOSED) != 0 || (seen->lNetworkEvents & FD_READ) != 0) {
        WSASetEvent(event_of(socket));
    }
    return true;
}

// A tracker's samples and answers are small and each is wanted at once: waiting to coalesce them with later ones
// would only add latency.
void send_without_delay(SOCKET s) {
    const BOOL on = TRUE;
    (void)setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

// Starts Windows Sockets, opens a non-blocking socket of `type` with its network event selecting `events`, and
// hands it with the first IPv4 address of host and port to `use`.
template <typename Use>
plat_status with_address(plat_socket* socket, plat_socket_type type, const char* host, const char* port, long events,
                         Use use) {
    plat_socket_clear(socket);
    socket->type = type;
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return PLAT_FAILED;
    socket->state = SOCKET_STARTED;
    const int system_type = type == PLAT_SOCKET_DATAGRAM ? SOCK_DGRAM : SOCK_STREAM;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = system_type;
    addrinfo* found = nullptr;
    if (host == nullptr || getaddrinfo(host, port, &hints, &found) != 0 || found == nullptr) {
        plat_socket_close(socket);
        return PLAT_FAILED;
    }
    plat_status status = PLAT_FAILED;
    const SOCKET s = ::socket(AF_INET, system_type, 0);
    if (s != INVALID_SOCKET) {
        socket->native = static_cast<intptr_t>(s);
        const WSAEVENT event = WSACreateEvent();
        if (event != WSA_INVALID_EVENT) {
            socket->event = reinterpret_cast<intptr_t>(event);
            u_long non_blocking = 1;
            if (system_type == SOCK_STREAM) send_without_delay(s);
            if (ioctlsocket(s, FIONBIO, &non_blocking) == 0 && WSAEventSelect(s, event, events) == 0) {
                status = use(s, found->ai_addr, static_cast<int>(found->ai_addrlen));
            }
        }
    }
    freeaddrinfo(found);
    if (status != PLAT_OK && status != PLAT_PENDING) plat_socket_close(socket);
    return status;
}

} // namespace

void plat_socket_clear(plat_socket* socket) {
    *socket = {static_cast<intptr_t>(INVALID_SOCKET), no_handle_value, PLAT_SOCKET_STREAM, SOCKET_CLOSED};
}

plat_status plat_socket_connect_start(plat_socket* socket, plat_socket_type type, const char* host, const char* port) {
    const auto start = [socket](SOCKET s, const sockaddr* address, int size) {
        // A datagram socket only records its peer, at once; it never reports the connect as an event.
        if (connect(s, address, size) == 0) {
            set_phase(socket, SOCKET_CONNECTED);
            return PLAT_OK;
        }
        const int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            set_phase(socket, SOCKET_CONNECTING);
            return PLAT_PENDING;
        }
        return error == WSAECONNREFUSED ? PLAT_NOT_FOUND : PLAT_FAILED;
    };
    return with_address(socket, type, host, port, connection_events, start);
}

plat_status plat_socket_connect_poll(plat_socket* socket) {
    if (phase_of(socket) == SOCKET_CONNECTED) return PLAT_OK;
    if (phase_of(socket) != SOCKET_CONNECTING) return PLAT_FAILED;
    WSANETWORKEVENTS seen{};
    if (!take_network_events(socket, &seen)) return PLAT_FAILED;
    if ((seen.lNetworkEvents & FD_CONNECT) == 0) return PLAT_PENDING;
    const int error = seen.iErrorCode[FD_CONNECT_BIT];
    if (error == 0) {
        set_phase(socket, SOCKET_CONNECTED);
        return PLAT_OK;
    }
    return error == WSAECONNREFUSED ? PLAT_NOT_FOUND : PLAT_FAILED;
}

plat_status plat_socket_send(plat_socket* socket, const void* data, uint32_t size, uint32_t timeout_ms) {
    if (socket_of(socket) == INVALID_SOCKET) return PLAT_CLOSED;
    const auto* bytes = static_cast<const char*>(data);
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    uint32_t done = 0;
    while (done < size) {
        const int sent = send(socket_of(socket), bytes + done, static_cast<int>(size - done), 0);
        if (sent >= 0) {
            done += static_cast<uint32_t>(sent);
            continue;
        }
        const int error = WSAGetLastError();
        if (is_peer_gone(error)) return PLAT_CLOSED;
        if (error != WSAEWOULDBLOCK) return PLAT_FAILED;
        // Room to write is not among the selected events; select() tells it without changing them.
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return PLAT_TIMED_OUT;
        const ULONGLONG left = deadline - now;
        timeval wait{static_cast<long>(left / 1000), static_cast<long>(left % 1000) * 1000};
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(socket_of(socket), &writable);
        fd_set failed = writable;
        const int ready = select(0, nullptr, &writable, &failed, &wait);
        if (ready == 0) return PLAT_TIMED_OUT;
        if (ready < 0) return PLAT_FAILED;
    }
    return PLAT_OK;
}

plat_status plat_socket_receive_from(plat_socket* socket, void* buffer, uint32_t capacity, uint32_t* received,
                                     plat_socket_peer* peer) {
    if (socket_of(socket) == INVALID_SOCKET) return PLAT_CLOSED;
    if (WaitForSingleObject(event_of(socket), 0) == WAIT_OBJECT_0) {
        WSANETWORKEVENTS seen{};
        if (!take_network_events(socket, &seen)) return PLAT_FAILED;
    }
    const bool datagram = socket->type == PLAT_SOCKET_DATAGRAM;
    for (;;) {
        sockaddr_in from{};
        int from_size = sizeof from;
        const int got = recvfrom(socket_of(socket), static_cast<char*>(buffer), static_cast<int>(capacity), 0,
                                 peer != nullptr ? reinterpret_cast<sockaddr*>(&from) : nullptr,
                                 peer != nullptr ? &from_size : nullptr);
        if (got == 0 && !datagram) {
            socket->state |= SOCKET_PEER_CLOSED;
            WSASetEvent(event_of(socket));
            return PLAT_CLOSED;
        }
        if (got == 0) continue; // an empty datagram
        if (got < 0) {
            const int error = WSAGetLastError();
            if (error == WSAEMSGSIZE) continue; // a datagram too long for the buffer is lost whole
            if (error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS || error == WSAETIMEDOUT) {
                return PLAT_PENDING;
            }
            return is_peer_gone(error) ? PLAT_CLOSED : PLAT_FAILED;
        }
        if (peer != nullptr) {
            static_assert(sizeof from <= sizeof peer->storage);
            std::memcpy(peer->storage, &from, sizeof from);
            peer->size = static_cast<uint32_t>(from_size);
        }
        *received = static_cast<uint32_t>(got);
        return PLAT_OK;
    }
}

plat_status plat_socket_receive(plat_socket* socket, void* buffer, uint32_t capacity, uint32_t* received) {
    return plat_socket_receive_from(socket, buffer, capacity, received, nullptr);
}

plat_wait_handle plat_socket_wait_handle(const plat_socket* socket) {
    return {socket->event, 0};
}

plat_status plat_socket_listen(plat_socket* socket, plat_socket_type type, const char* host, const char* port) {
    const auto bind_and_listen = [socket, type](SOCKET s, const sockaddr* address, int size) {
        if (bind(s, address, size) != 0) return PLAT_FAILED;
        if (type == PLAT_SOCKET_STREAM && listen(s, SOMAXCONN) != 0) return PLAT_FAILED;
        set_phase(socket, SOCKET_LISTENING);
        return PLAT_OK;
    };
    return with_address(socket, type, host, port, listener_events, bind_and_listen);
}

bool plat_socket_local_port(const plat_socket* socket, uint16_t* port) {
    sockaddr_in local{};
    int size = sizeof local;
    if (getsockname(socket_of(socket), reinterpret_cast<sockaddr*>(&local), &size) != 0) return false;
    *port = ntohs(local.sin_port);
    return true;
}

plat_status plat_socket_accept(plat_socket* listener, plat_socket* accepted) {
    plat_socket_clear(accepted);
    WSANETWORKEVENTS seen{};
    if (!take_network_events(listener, &seen)) return PLAT_FAILED;
    const SOCKET s = accept(socket_of(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) return WSAGetLastError() == WSAEWOULDBLOCK ? PLAT_PENDING : PLAT_FAILED;
    send_without_delay(s);
    WSADATA data{};
    const bool started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    *accepted = {static_cast<intptr_t>(s), no_handle_value, PLAT_SOCKET_STREAM,
                 SOCKET_CONNECTED | (started ? SOCKET_STARTED : 0u)};
    // An accepted socket inherits the listener's event; it needs its own.
    const WSAEVENT event = WSACreateEvent();
    if (!started || event == WSA_INVALID_EVENT) {
        if (event != WSA_INVALID_EVENT) WSACloseEvent(event);
        plat_socket_close(accepted);
        return PLAT_FAILED;
    }
    accepted->event = reinterpret_cast<intptr_t>(event);
    if (WSAEventSelect(s, event, connection_events) != 0) {
        plat_socket_close(accepted);
        return PLAT_FAILED;
    }
    return PLAT_OK;
}

plat_status plat_socket_send_to(plat_socket* socket, const void* data, uint32_t size, const plat_socket_peer* peer) {
    const int sent = sendto(socket_of(socket), static_cast<const char*>(data), static_cast<int>(size), 0,
                            reinterpret_cast<const sockaddr*>(peer->storage), static_cast<int>(peer->size));
    return sent == static_cast<int>(size) ? PLAT_OK : PLAT_FAILED;
}

void plat_socket_close(plat_socket* socket) {
    if (socket_of(socket) != INVALID_SOCKET) {
        if (phase_of(socket) == SOCKET_CONNECTED) shutdown(socket_of(socket), SD_BOTH);
        closesocket(socket_of(socket));
    }
    if (socket->event != no_handle_value) WSACloseEvent(event_of(socket));
    if ((socket->state & SOCKET_STARTED) != 0) WSACleanup();
    plat_socket_clear(socket);
}
