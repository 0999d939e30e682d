#pragma once
// A tracker played by a test: it serves the tracker client's connections over TCP or a pipe pair on a thread
// of its own, reads the requests with the wire codec's frame reader and answers by a script. Unless told
// otherwise it accepts the hello, announces no realm and answers every other request without parameters.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "wire_bytes.h"

struct received_request {
    uint32_t transaction_id;
    uint32_t opcode;
    bytes fields; // the payload after its zero prefix
};

struct scripted_answer {
    bytes fields;
    uint32_t status = 0;
    uint32_t delay_ms = 0;
    bool silent = false;
};

enum class tracker_carrier {
    tcp,
    pipe
};

class scripted_tracker {
public:
    explicit scripted_tracker(tracker_carrier carrier);
    ~scripted_tracker();
    scripted_tracker(const scripted_tracker&) = delete;
    scripted_tracker& operator=(const scripted_tracker&) = delete;

    [[nodiscard]] std::string url() const { return url_; }

    // The answer to every later request with this opcode.
    void answer(uint32_t opcode, scripted_answer answer);
    void answer(uint32_t opcode, bytes fields) { answer(opcode, scripted_answer{std::move(fields)}); }
    void silence(uint32_t opcode) { answer(opcode, scripted_answer{{}, 0, 0, true}); }
    // Called before the script for each request; true when it answered the request itself.
    void intercept(std::function<bool(scripted_tracker&, const received_request&)> fn);
    // What the clock channel answers to each datagram; nothing for no answer.
    void on_timesync(std::function<std::optional<bytes>(const bytes& datagram)> fn);

    // Bytes for the main connection, sent in pieces of `chunk_bytes` (0: whole).
    void send(const bytes& data);
    // Waits until everything given to send() has been written to the connection; false after 5 s.
    bool wait_sent();
    // A datagram on the clock channel, unasked.
    void send_timesync(const bytes& datagram);
    // From inside an intercept: writes what was sent so far at once instead of after the intercept.
    void flush();
    void set_chunk_bytes(std::size_t n) { chunk_bytes_ = n; }
    // Closes every connection the client opened, as a tracker that vanishes does.
    void vanish();

    [[nodiscard]] std::vector<received_request> requests() const;
    [[nodiscard]] std::size_t count(uint32_t opcode) const;
    [[nodiscard]] std::vector<bytes> datagrams() const;
    [[nodiscard]] std::size_t connections() const { return connections_; }
    // The clock channels the client opened (pipes only).
    [[nodiscard]] std::size_t clock_connections() const { return clock_connections_; }
    // Waits until `n` requests of this opcode have come; false after two seconds.
    bool wait_for(uint32_t opcode, std::size_t n);

    uint32_t version = 0x10008;
    uint32_t realm[3] = {0, 0, 0};

public:
    struct link; // one connection the client opened

private:
    void run();
    void handle(link& main, const received_request& request);
    void write(link& target, const bytes& data);
    void mark_written(std::size_t count);
    void serve_tcp();
    void serve_pipe();
    void take_frames(link& target, const uint8_t* data, std::size_t size);

    tracker_carrier carrier_;
    std::string url_;
    std::string host_;
    std::string pipe_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<uint32_t, scripted_answer> answers_;
    std::function<bool(scripted_tracker&, const received_request&)> intercept_;
    std::function<std::optional<bytes>(const bytes&)> timesync_;
    std::vector<received_request> requests_;
    std::vector<bytes> datagrams_;
    std::vector<bytes> outgoing_;
    std::size_t unwritten_ = 0; // sends not yet written, guarded by mutex_
    std::vector<bytes> outgoing_timesync_;
    std::atomic<std::size_t> chunk_bytes_{0};
    std::atomic<bool> vanish_{false};
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> connections_{0};
    std::atomic<std::size_t> clock_connections_{0};
    void* state_ = nullptr;
    link* serving_ = nullptr; // the main link whose request is being handled
    std::thread thread_;
};

// A unique name for one test's pipes.
std::string unique_tracker_name();
