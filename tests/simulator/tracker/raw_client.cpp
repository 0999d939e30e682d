/*
 * Gives the tests a small blocking client over the transport, and a fixture that owns a simulator.
 * Received bytes go one way: pump() queues chunks as the transport delivers them, next() feeds
 * them to the message reader, and await() picks out the answer to one request. next_chunk() takes
 * from the same queue without the reader, so a connection should use one way or the other.
 */
#include "raw_client.h"

#include <chrono>

raw_client::raw_client() : reader_(std::make_unique<ztp_message_reader>()) {
    (void)ztp_message_reader_init(*reader_, nullptr, {});
}

raw_client::~raw_client() {
    // The transport was given memory_ to work in, so it must be let go before the members are
    // destroyed.
    disconnect();
    ztp_message_reader_release(*reader_);
}

transport_error raw_client::connect(const std::string& url, uint32_t channel) {
    // Only the closed mark is reset; queued chunks, the reader and the transaction counter carry
    // on from an earlier link.
    closed_ = false;
    const transport_error result = transport_connect(&transport_, url.c_str(), channel, 1000000, nullptr, nullptr,
                                                     nullptr, nullptr, memory_, sizeof memory_, nullptr);
    // A failed connect can still leave a transport behind. Releasing it also nulls the pointer,
    // which send_bytes() and pump() test.
    if (result != TRANSPORT_ERROR_NO_ERROR && transport_ != nullptr) disconnect();
    return result;
}

void raw_client::disconnect() {
    if (transport_ != nullptr) (void)transport_disconnect(transport_);
    transport_ = nullptr;
}

bool raw_client::send_bytes(const bytes& data) {
    return transport_ != nullptr && transport_send(transport_, data.data(), static_cast<int64_t>(data.size()),
                                                   1000000) == TRANSPORT_ERROR_NO_ERROR;
}

uint32_t raw_client::send(const ztp_request& request, std::initializer_list<ztp_arg> args) {
    bytes buffer(256 * 1024);
    // Counting up before use makes the first id 1 and leaves 0 free to mean failure. An id is used
    // up even when the request cannot be built or sent.
    const uint32_t id = ++transaction_id_;
    const uint64_t size = ztp_build(request, id, args, buffer);
    if (size == 0) return 0;
    buffer.resize(size);
    return send_bytes(buffer) ? id : 0;
}

bool raw_client::pump(uint32_t timeout_ms) {
    if (transport_ == nullptr || closed_) return false;
    transport_waitable* waitable = transport_get_waitable(transport_);
    if (transport_wait_any(&waitable, 1, uint64_t{timeout_ms} * 1000, nullptr) != TRANSPORT_ERROR_NO_ERROR) {
        return false;
    }
    const auto keep = [](const void* data, std::size_t size, void* user) {
        auto* self = static_cast<raw_client*>(user);
        const auto* b = static_cast<const uint8_t*>(data);
        // Copied, so that the bytes outlive the callback. One call of transport_process may queue
        // several chunks.
        self->chunks_.emplace_back(b, b + size);
        self->chunk_sizes_.push_back(size);
        return true;
    };
    if (transport_process(transport_, keep, this) == TRANSPORT_ERROR_CONNECTION_FAILED) closed_ = true;
    return true;
}

ztp_parse_result raw_client::next(ztp_message* message, uint32_t timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The reader is asked first because one chunk may hold several messages, and new bytes are
        // fed only when it has no whole one left.
        const ztp_parse_result result = ztp_message_reader_next(*reader_, message);
        if (result != ZTP_PARSE_INCOMPLETE) return result;
        if (!chunks_.empty()) {
            // Kept in a member, so the bytes stay in place after the feed while the reader works
            // through them.
            current_ = std::move(chunks_.front());
            chunks_.pop_front();
            (void)ztp_message_reader_feed(*reader_, current_);
            continue;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Checked only once the queue is empty, so messages received before the link closed are
        // still returned.
        if (left.count() <= 0 || closed_) return ZTP_PARSE_INCOMPLETE;
        (void)pump(static_cast<uint32_t>(left.count()));
    }
}

ztp_parse_result raw_client::await(uint32_t transaction_id, ztp_message* message, uint32_t timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // One deadline covers the whole wait: if a stream message arrives 300 ms into a 1000 ms
        // wait, 700 ms remain for the answer.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return ZTP_PARSE_INCOMPLETE;
        const ztp_parse_result result = next(message, static_cast<uint32_t>(left.count()));
        if (result == ZTP_PARSE_INCOMPLETE) return result;
        if (message->kind == ZTP_KIND_STREAM) ++streams_seen;
        if (message->kind == ZTP_KIND_NOTIFICATION) ++notifications_seen;
        if (message->kind == ZTP_KIND_RESPONSE && message->transaction_id == transaction_id) return result;
    }
}

ztp_parse_result raw_client::call(const ztp_request& request, std::initializer_list<ztp_arg> args, ztp_message* message,
                                  uint32_t timeout_ms) {
    const uint32_t id = send(request, args);
    // Nothing was sent, so there is no answer to wait for.
    if (id == 0) return ZTP_PARSE_MALFORMED;
    return await(id, message, timeout_ms);
}

ztp_parse_result raw_client::hello(uint32_t* version) {
    ztp_message message{};
    const ztp_parse_result result = call(ztp_request_hello, {}, &message);
    // Otherwise `*version` is left as the caller set it.
    if (result == ZTP_PARSE_OK && message.param_count == 1) *version = message.params[0].value.u32;
    return result;
}

bool raw_client::next_chunk(bytes* chunk, uint32_t timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (chunks_.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || closed_) return false;
        (void)pump(static_cast<uint32_t>(left.count()));
    }
    *chunk = std::move(chunks_.front());
    chunks_.pop_front();
    return true;
}

std::string unique_sim_address(sim_tracker_transport transport) {
    static std::atomic<uint32_t> counter{0};
    // The process id separates test programs running together, and the counter separates
    // simulators within one: process 4321 might get "sim-tracker-test-4321-0", then "-1".
    const uint32_t n = counter++;
    const uint32_t pid = plat_process_id();
    if (transport == SIM_TRACKER_PIPE) {
        return "sim-tracker-test-" + std::to_string(pid) + "-" + std::to_string(n);
    }
    return {}; // drawn when the simulator starts
}

sim_fixture::sim_fixture(sim_tracker_transport transport) {
    // Nothing is started yet, so a test can still change the options before start().
    options.transport = transport;
    options.address = unique_sim_address(transport);
}

sim_fixture::~sim_fixture() {
    sim_tracker_stop(sim);
}

bool sim_fixture::start() {
    return start_sim_tracker(options, &sim);
}

const char* transport_name(sim_tracker_transport transport) {
    return transport == SIM_TRACKER_TCP ? "tcp" : "pipe";
}
