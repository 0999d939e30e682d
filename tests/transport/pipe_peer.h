#pragma once
// Scripted peers for the transport's tests, built on the platform's pipes alone: a service end that a client
// connects to, and a client end that talks to a server. Their messages are put together by hand here, so that
// the transport's own codec is checked against an independent reading of the handshakes.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/pipe.h"
#include "platform/process.h"

using bytes = std::vector<uint8_t>;

inline std::string unique_pipe_name(const char* what) {
    static std::atomic<int> counter{0};
    return "zorva-transport-test-" + std::to_string(plat_process_id()) + "-" + what + "-" + std::to_string(counter++);
}

inline bytes u32_bytes(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

inline uint32_t u32_at(const bytes& b, std::size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

inline bytes cat(std::initializer_list<bytes> parts) {
    bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline bytes text_bytes(const std::string& text) {
    bytes b(text.begin(), text.end());
    b.push_back(0);
    return b;
}

inline bool wait_ready(plat_wait_handle handle, uint32_t timeout_ms) {
    uint32_t index = 0;
    return plat_wait_any(&handle, 1, timeout_ms, &index) == PLAT_WAIT_SIGNALLED;
}

// One reader that takes what its writer sends, chunk by chunk, without waiting.
struct peer_reader {
    plat_pipe_listener listener{};
    plat_pipe_reader reader{};
    std::string name;
    bool accepted = false;
    bool closed = false;

    peer_reader() {
        plat_pipe_listener_clear(&listener);
        plat_pipe_reader_clear(&reader);
    }
    ~peer_reader() { close(); }
    bool serve(const std::string& pipe_name, uint32_t instances = 1) {
        name = pipe_name;
        return plat_pipe_listener_create(&listener, name.c_str(), instances, 65536, PLAT_PIPE_INBOUND) == PLAT_OK &&
               plat_pipe_accept_start(&reader, &listener, nullptr) != PLAT_FAILED;
    }
    // Accepts if a writer came, then takes every waiting chunk.
    std::vector<bytes> take() {
        std::vector<bytes> chunks;
        if (!accepted) accepted = plat_pipe_accept_poll(&reader) == PLAT_OK;
        while (accepted && !closed) {
            const uint8_t* data = nullptr;
            uint32_t size = 0;
            const plat_status status = plat_pipe_read(&reader, &data, &size);
            if (status == PLAT_OK) {
                chunks.emplace_back(data, data + size);
            } else {
                closed = status != PLAT_PENDING;
                break;
            }
        }
        return chunks;
    }
    // Waits up to `timeout_ms` for at least one chunk.
    std::vector<bytes> take_within(uint32_t timeout_ms) {
        std::vector<bytes> chunks;
        for (uint32_t waited = 0; chunks.empty() && !closed && waited < timeout_ms; waited += 10) {
            chunks = take();
            if (chunks.empty()) (void)wait_ready(plat_pipe_reader_wait_handle(&reader), 10);
        }
        return chunks;
    }
    void close() {
        plat_pipe_reader_close(&reader);
        plat_pipe_listener_close(&listener);
        accepted = false;
    }
};

// A writer into a named pipe.
struct peer_writer {
    plat_pipe_writer writer{};
    peer_writer() { plat_pipe_writer_clear(&writer); }
    ~peer_writer() { close(); }
    bool open(const std::string& name) { return plat_pipe_open(&writer, name.c_str()) == PLAT_OK; }
    bool send(const bytes& message) {
        return plat_pipe_write(&writer, message.data(), static_cast<uint32_t>(message.size()), 1000) == PLAT_OK;
    }
    void close() { plat_pipe_writer_close(&writer); }
};

// The service end of a pipe pair, driven from the connecting client's idle function: every chunk the client
// writes goes to `on_chunk`, which may answer through `reply`.
struct scripted_service {
    peer_reader in;
    peer_writer reply;
    std::vector<bytes> received;
    std::function<void(scripted_service&, const bytes&)> on_chunk;

    bool serve(const std::string& name) { return in.serve(name); }
    void pump() {
        for (auto& chunk : in.take()) {
            received.push_back(chunk);
            if (on_chunk) on_chunk(*this, chunk);
        }
    }
    // The reply pipe named in a hello whose name starts at `offset`.
    bool join(const bytes& hello, std::size_t offset) {
        if (hello.size() <= offset) return false;
        return reply.open(std::string(reinterpret_cast<const char*>(hello.data() + offset)));
    }
    static void idle(void* self) { static_cast<scripted_service*>(self)->pump(); }
};
