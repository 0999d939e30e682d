/*
 * Plays the server end of a framed request/reply protocol over TCP or pipes, on a worker thread
 * the constructor starts. Each pass of run() accepts clients, reads what has arrived, passes it
 * through take_frames() to handle() for an answer, then writes queued data and drops closed links.
 * Other threads script answers, queue data and read back what was received; those exchanges go
 * through containers guarded by mutex_, while changed_ wakes waiters. The links belong to the
 * worker from its start until the destructor has joined it.
 */
#include "scripted_tracker.h"

#include <chrono>
#include <cstring>
#include <memory>

#include "legacy_ztp/wire/frame_reader.h"
#include "platform/event.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "support/loopback.h"

namespace {} // namespace

namespace {

// Each byte is widened before its shift so the top one cannot land in a signed int's sign bit.
// Bytes 01 02 00 00 give 0x0201.
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

} // namespace

// The process id separates test processes running side by side, and the counter separates trackers
// within one process.
std::string unique_tracker_name() {
    static std::atomic<int> counter{0};
    return "zorva-tracker-test-" + std::to_string(plat_process_id()) + "-" + std::to_string(counter++);
}

// One client connection on either carrier. All three handles are cleared up front because close()
// closes every one of them, including those the carrier in use never opened.
struct scripted_tracker::link {
    // TCP links keep this default, so their input is parsed as frames; a pipe link takes its
    // channel from the hello.
    uint32_t channel = 1;
    bool joined = false; // a pipe link has read its hello and opened the reply pipe
    plat_socket socket{};
    plat_pipe_reader reader{};
    plat_pipe_writer writer{};
    std::unique_ptr<ztp_frame_reader> frames = std::make_unique<ztp_frame_reader>();
    bool open = true;

    link() {
        plat_socket_clear(&socket);
        plat_pipe_reader_clear(&reader);
        plat_pipe_writer_clear(&writer);
        (void)ztp_reader_init(*frames, ztp_tracker_payload_limit);
    }
    // Also runs for links that run() has already closed, so close() has to tolerate a second call.
    ~link() { close(); }
    void close() {
        ztp_reader_free_payload(*frames);
        plat_socket_close(&socket);
        plat_pipe_writer_close(&writer);
        plat_pipe_reader_close(&reader);
        open = false;
    }
};

// What state_ points to. Links in accepting have no client yet; they move to links once one
// connects.
struct peer_state {
    plat_socket listener{};
    plat_pipe_listener pipe_listener{};
    // Instances listening for the next clients. Under Wine an opener that finds every instance taken is told to
    // wait, then finds the pipe busy again at once, so a client reconnecting right after an accept would spend
    // its few busy waits in no time; a second listener keeps one free across that moment.
    std::vector<std::unique_ptr<scripted_tracker::link>> accepting;
    std::vector<std::unique_ptr<scripted_tracker::link>> links;
};

scripted_tracker::scripted_tracker(tracker_carrier carrier) : carrier_(carrier) {
    auto* state = new peer_state;
    state_ = state;
    plat_socket_clear(&state->listener);
    plat_pipe_listener_clear(&state->pipe_listener);
    if (carrier == tracker_carrier::tcp) {
        // The port is fixed, so it is the address that has to be free. The lambda tells the helper
        // whether listening on a candidate address worked, and an empty result ends the process.
        host_ = listen_on_fresh_loopback([state](const std::string& address) {
            return plat_socket_listen(&state->listener, PLAT_SOCKET_STREAM, address.c_str(), "4455") == PLAT_OK;
        });
        if (host_.empty()) std::abort();
        url_ = "vek-tcp://" + host_;
    } else {
        pipe_ = unique_tracker_name();
        url_ = "zorva-ztp://" + pipe_;
        if (plat_pipe_listener_create(&state->pipe_listener, pipe_.c_str(), 8, 1 << 20, PLAT_PIPE_INBOUND) != PLAT_OK) {
            std::abort();
        }
        serve_pipe(); // the first instance listens before any client can look for it
    }
    // Started last, because run() uses state_ and the listener straight away.
    thread_ = std::thread([this] { run(); });
}

scripted_tracker::~scripted_tracker() {
    // The order matters: the worker must have stopped before the links and listeners it uses are
    // released.
    stop_ = true;
    thread_.join();
    auto* state = static_cast<peer_state*>(state_);
    state->links.clear();
    state->accepting.clear();
    plat_socket_close(&state->listener);
    plat_pipe_listener_close(&state->pipe_listener);
    delete state;
}

// A later answer for the same opcode replaces the earlier one, and it stays in force for every
// following request.
void scripted_tracker::answer(uint32_t opcode, scripted_answer answer) {
    const std::lock_guard<std::mutex> lock(mutex_);
    answers_[opcode] = std::move(answer);
}

void scripted_tracker::intercept(std::function<bool(scripted_tracker&, const received_request&)> fn) {
    const std::lock_guard<std::mutex> lock(mutex_);
    intercept_ = std::move(fn);
}

void scripted_tracker::on_timesync(std::function<std::optional<bytes>(const bytes&)> fn) {
    const std::lock_guard<std::mutex> lock(mutex_);
    timesync_ = std::move(fn);
}

// Only queues the data. unwritten_ rises under the same lock, so a wait_sent() that follows cannot
// miss this entry.
void scripted_tracker::send(const bytes& data) {
    const std::lock_guard<std::mutex> lock(mutex_);
    outgoing_.push_back(data);
    ++unwritten_;
}

// False means five seconds passed with data still queued. True means the queue was dealt with, not
// that a client got the data: entries are also counted off when no link was there to take them.
bool scripted_tracker::wait_sent() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return unwritten_ == 0; });
}

void scripted_tracker::mark_written(std::size_t count) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        unwritten_ -= count;
    }
    changed_.notify_all();
}

// Not counted in unwritten_, so wait_sent() says nothing about these datagrams.
void scripted_tracker::send_timesync(const bytes& datagram) {
    const std::lock_guard<std::mutex> lock(mutex_);
    outgoing_timesync_.push_back(datagram);
}

// Lets data queued during an intercept go out on the link being served, ahead of the reply. The
// queue is swapped out first so that mutex_ is not held during a write that may block.
void scripted_tracker::flush() {
    std::vector<bytes> outgoing;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        outgoing.swap(outgoing_);
    }
    for (const auto& data : outgoing) {
        if (serving_ != nullptr) write(*serving_, data);
    }
    mark_written(outgoing.size());
}

// Only raises a flag; the worker closes the links at the start of its next pass. An intercept can
// therefore call this without destroying the link it is being served on.
void scripted_tracker::vanish() {
    vanish_ = true;
}

std::vector<received_request> scripted_tracker::requests() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::size_t scripted_tracker::count(uint32_t opcode) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const auto& request : requests_) n += request.opcode == opcode ? 1 : 0;
    return n;
}

std::vector<bytes> scripted_tracker::datagrams() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return datagrams_;
}

// Counts over the whole history, so requests that arrived before the call count too. Waiting for n
// = 2 when one is already recorded needs just one more.
bool scripted_tracker::wait_for(uint32_t opcode, std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(2), [&] {
        std::size_t seen = 0;
        for (const auto& request : requests_) seen += request.opcode == opcode ? 1 : 0;
        return seen >= n;
    });
}

// Splits data into pieces of chunk_bytes_, or of the pipe limit when that is zero. With
// chunk_bytes_ at 3, 8 bytes go out as 3, 3 and 2. A failed piece marks the link closed, which
// ends the loop and leaves the rest unsent.
void scripted_tracker::write(link& target, const bytes& data) {
    const std::size_t chunk = chunk_bytes_ != 0 ? chunk_bytes_.load() : plat_pipe_chunk_bytes;
    for (std::size_t at = 0; at < data.size() && target.open; at += chunk) {
        const auto n = static_cast<uint32_t>(std::min(chunk, data.size() - at));
        const plat_status sent = carrier_ == tracker_carrier::tcp
                                     ? plat_socket_send(&target.socket, data.data() + at, n, 5000)
                                     : plat_pipe_write(&target.writer, data.data() + at, n, 5000);
        if (sent != PLAT_OK) target.open = false;
    }
}

void scripted_tracker::handle(link& main, const received_request& request) {
    std::function<bool(scripted_tracker&, const received_request&)> intercept;
    scripted_answer reply;
    bool scripted = false;
    {
        // The script is copied out under the lock and used after it is released, because the
        // intercept may call send() or count(), which take the same non-recursive mutex.
        const std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        intercept = intercept_;
        const auto found = answers_.find(request.opcode);
        if (found != answers_.end()) reply = found->second, scripted = true;
    }
    changed_.notify_all();
    serving_ = &main;
    const bool intercepted = intercept && intercept(*this, request);
    flush();
    serving_ = nullptr;
    // An intercept that returns true has taken over the request, so no reply is written here.
    if (intercepted) return;
    // Without a scripted answer, these two opcodes get filled-in fields; any other opcode is still
    // answered, with a default-constructed reply.
    if (!scripted) {
        if (request.opcode == 1000) reply.fields = u32f(version);
        if (request.opcode == 1600) reply.fields = u32f(realm[0]) + u32f(realm[1]) + u32f(realm[2]);
    }
    if (reply.silent) return;
    // Sleeps on the worker thread, so every other link and all queued data wait as well.
    if (reply.delay_ms != 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
    write(main, frame('R', request.transaction_id, request.opcode, reply.fields, reply.status));
}

void scripted_tracker::take_frames(link& target, const uint8_t* data, std::size_t size) {
    // Other channels carry no frames: each read is taken as one whole datagram, recorded, and
    // answered only if the callback returns a value.
    if (target.channel != 1) {
        bytes datagram(data, data + size);
        std::function<std::optional<bytes>(const bytes&)> answer;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            datagrams_.push_back(datagram);
            answer = timesync_;
        }
        changed_.notify_all();
        if (answer) {
            const std::optional<bytes> reply = answer(datagram);
            if (reply) write(target, *reply);
        }
        return;
    }
    ztp_reader_feed(*target.frames, {data, size});
    // One read may hold several frames or just part of one. The loop runs until the reader asks
    // for more input, and a partial frame stays in the link's own reader for the next read.
    for (;;) {
        const ztp_frame_result result = ztp_reader_process(*target.frames);
        if (result == ZTP_FRAME_NEED_INPUT) break;
        if (result == ZTP_FRAME_READY) {
            const ztp_cursor& payload = target.frames->payload_cursor;
            received_request request{target.frames->header.transaction_id, target.frames->header.opcode, {}};
            if (payload.readable > 0) {
                // Copied because the payload is freed at the end of this iteration, while the
                // request is kept in requests_.
                request.fields.assign(ztp_cursor_read_pointer(payload),
                                      ztp_cursor_read_pointer(payload) + payload.readable);
            }
            handle(target, request);
        }
        ztp_reader_free_payload(*target.frames);
    }
}

// Accepts at most one client per pass, then drains every open link until its socket has nothing
// more to give.
void scripted_tracker::serve_tcp() {
    auto* state = static_cast<peer_state*>(state_);
    auto accepted = std::make_unique<link>();
    if (plat_socket_accept(&state->listener, &accepted->socket) == PLAT_OK) {
        ++connections_;
        state->links.push_back(std::move(accepted));
    }
    // Static storage keeps 64 KiB off the stack, and thread_local gives each tracker's worker its
    // own buffer.
    static thread_local uint8_t buffer[65536];
    for (auto& target : state->links) {
        while (target->open) {
            uint32_t n = 0;
            const plat_status status = plat_socket_receive(&target->socket, buffer, sizeof buffer, &n);
            if (status == PLAT_OK) {
                take_frames(*target, buffer, n);
            } else {
                // Pending just means no data for now. Any other status ends the link, which run()
                // removes at the end of the pass.
                if (status != PLAT_PENDING) target->open = false;
                break;
            }
        }
    }
}

void scripted_tracker::serve_pipe() {
    auto* state = static_cast<peer_state*>(state_);
    constexpr std::size_t listeners = 2;
    for (auto& pending : state->accepting) {
        const plat_status polled = plat_pipe_accept_poll(&pending->reader);
        // Moving leaves a null pointer behind, as reset() does for a failed instance, so the erase
        // below clears both kinds.
        if (polled == PLAT_OK) state->links.push_back(std::move(pending));
        if (polled == PLAT_FAILED) pending.reset();
    }
    std::erase(state->accepting, nullptr);
    while (state->accepting.size() < listeners) {
        auto pending = std::make_unique<link>();
        const plat_status started = plat_pipe_accept_start(&pending->reader, &state->pipe_listener, nullptr);
        // Gives up for this pass instead of spinning; the next call tries again.
        if (started == PLAT_FAILED) break;
        if (started == PLAT_OK) {
            // A client was already there, so this instance does not count as a listener and the
            // loop starts another.
            state->links.push_back(std::move(pending));
        } else {
            state->accepting.push_back(std::move(pending));
        }
    }
    for (auto& target : state->links) {
        while (target->open) {
            const uint8_t* data = nullptr;
            uint32_t size = 0;
            const plat_status status = plat_pipe_read(&target->reader, &data, &size);
            if (status != PLAT_OK) {
                if (status != PLAT_PENDING) target->open = false;
                break;
            }
            if (!target->joined) {
                // A hello needs four channel bytes and at least one byte of pipe name. Anything
                // shorter is ignored and the link keeps waiting.
                if (size < 5) continue;
                target->channel = le32(data);
                // The name need not be terminated: strnlen stops at the end of the message, so a
                // 12-byte hello yields at most 8 characters.
                const std::string reply(reinterpret_cast<const char*>(data + 4),
                                        strnlen(reinterpret_cast<const char*>(data + 4), size - 4));
                target->joined = plat_pipe_open(&target->writer, reply.c_str()) == PLAT_OK;
                ++(target->channel == 1 ? connections_ : clock_connections_);
                continue;
            }
            take_frames(*target, data, size);
        }
    }
}

void scripted_tracker::run() {
    auto* state = static_cast<peer_state*>(state_);
    while (!stop_) {
        // The exchange consumes the request, so one vanish() closes the links once and clients can
        // reconnect afterwards.
        if (vanish_.exchange(false)) {
            for (auto& target : state->links) target->close();
        }
        if (carrier_ == tracker_carrier::tcp) {
            serve_tcp();
        } else {
            serve_pipe();
        }
        std::vector<bytes> outgoing;
        std::vector<bytes> datagrams;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            outgoing.swap(outgoing_);
            datagrams.swap(outgoing_timesync_);
        }
        link* main = nullptr;
        link* clock = nullptr;
        // New links are appended, so when several on a channel are open the last assignment picks
        // the newest.
        for (auto& target : state->links) {
            if (target->open && target->channel == 1) main = target.get();
            if (target->open && target->channel != 1) clock = target.get();
        }
        for (const auto& data : outgoing) {
            if (main != nullptr) write(*main, data);
        }
        // Counts entries dropped for want of a link too; otherwise wait_sent() would run into its
        // timeout.
        if (!outgoing.empty()) mark_written(outgoing.size());
        for (const auto& data : datagrams) {
            if (clock != nullptr) write(*clock, data);
        }
        // Has to come after the writes, since main and clock point into these links.
        std::erase_if(state->links, [](const std::unique_ptr<link>& target) { return !target->open; });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
