#pragma once
// A scripted corlane service for tests: the three channels of a real service (command 20001, subscription 20002,
// timesync 20003) on the library's own pipe server, with the handshakes an in-process service gives. It answers
// every request, by default sensibly and otherwise as a test scripts it (a status, a late answer, a wrong one, none
// at all), pushes packages on demand, drops its clients, and records everything it was sent.
//
// Serialized services pump themselves on a thread of their own, so a test's client may block in a request.
// Embedded ones hand packets over by address, as the in-process service does; they are pumped by whoever calls
// pump(), normally the client's idle function on the client's thread, and count every packet they lend until it
// is given back.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "clp_client/clp_embedded.h"
#include "corlane_protocol/clp_packet.h"
#include "platform/sync.h"
#include "transport/client.h"
#include "transport/server.h"

namespace corlane_sim {

// A lock on the platform's own mutex. Under MinGW the standard mutexes come from the runtime's thread library,
// which gives a mutex a system event, and the thread that waits a further handle to itself, the first time two
// threads meet on it, and keeps them: a test that counts the process's handles would count the service's locks,
// or not, by the timing of the run.
class service_mutex {
public:
    service_mutex() {
        if (!plat_mutex_init(&mutex_)) std::abort();
    }
    ~service_mutex() { plat_mutex_destroy(&mutex_); }
    service_mutex(const service_mutex&) = delete;
    service_mutex& operator=(const service_mutex&) = delete;
    void lock() { plat_mutex_lock(&mutex_); }
    void unlock() { plat_mutex_unlock(&mutex_); }

private:
    plat_mutex mutex_;
};

using bytes = std::vector<uint8_t>;

enum class wire {
    serialized,
    embedded
};

// Which answers a script entry applies to: the operation of the request and its id word (command, property).
struct request_key {
    uint32_t operation;
    uint32_t id;
    bool operator<(const request_key& other) const {
        return operation != other.operation ? operation < other.operation : id < other.id;
    }
};
[[nodiscard]] request_key command(uint32_t command_id);
[[nodiscard]] request_key property_get(uint32_t property);
[[nodiscard]] request_key property_set(uint32_t property);
[[nodiscard]] request_key enumeration(uint32_t property);
[[nodiscard]] request_key timesync();

// How to answer one request. The default answers at once, correctly, with status 0.
struct answer {
    uint32_t status = 0;            // the response's status word
    uint32_t delay_ms = 0;          // a late answer
    bool silent = false;            // no answer at all
    bool drop = false;              // disconnect the asking client instead of answering
    int32_t transaction_offset = 0; // answer as another transaction: -1 an earlier one, +1000 a stranger
    uint32_t operation = 0;         // 0: the response operation that belongs to the request; else this one
    bool wrong_id = false;          // name another property or command than was asked
    bool then_correct = false;      // after a wrong answer, send the right one as well
    uint32_t split_at = 0;          // frames only: the frame goes in two pipe messages, cut after this many bytes
    bool garbage = false;           // frames only: bytes that are no frame instead of the answer
};

// One request as it arrived. Blobs point into `storage`, which the record owns.
struct request_record {
    uint32_t channel; // TRANSPORT_CHANNEL_CLP_COMMAND or TRANSPORT_CHANNEL_CLP_TIMESYNC
    uint32_t client;  // slot on that channel's server
    clp_packet packet;
    std::vector<bytes> storage;
};
using request_ptr = std::shared_ptr<const request_record>;

struct options {
    std::string name;   // the pipe's base name; a unique one when empty
    std::string scheme; // "zorva-clp://" for serialized services, "clp-embedded://" for embedded ones when empty
    wire mode = wire::serialized;
    int32_t slots = 2;
    bool offer_timesync_url = true;        // false: the command handshake names no timesync channel
    std::string subscription_url_override; // given in the command handshake instead of the real one
    bool assign_subscription_id = true;    // false: the subscription handshake names no client (0xFFFFFFFF)
};

class service {
public:
    explicit service(options given = {});
    ~service();
    service(const service&) = delete;
    service& operator=(const service&) = delete;

    // Serves the three channels (and, serialized, starts pumping); false when a server cannot be made. stop()
    // closes them all, as a service that went away; start() serves again under the same names.
    [[nodiscard]] bool start();
    void stop();
    [[nodiscard]] std::string url() const; // the command channel, for clients
    [[nodiscard]] std::string subscription_url() const;
    [[nodiscard]] std::string timesync_url() const;
    [[nodiscard]] wire mode() const { return options_.mode; }

    // One round of work: handshakes, requests, due late answers. Embedded services are pumped this way only;
    // `pump_function` fits a client's idle function with the service as its user.
    void pump();
    static void pump_function(void* self) { static_cast<service*>(self)->pump(); }

    // What CONNECT answers; change it before the client connects. offer_everything() lists every stream,
    // property (readable, writable, notifying and enumerable), command and compound stream the protocol knows.
    clp_connect_response& offer() { return offer_; }
    void offer_everything();

    // Scripts: each entry answers one request of its key, in the order given; without one the default answers.
    void script(request_key key, const answer& how, int times = 1);
    void set_property(uint32_t property, const clp_property_value& value);
    [[nodiscard]] clp_property_value property(uint32_t property) const;
    void set_enumeration(const std::vector<uint32_t>& values);
    // The record of a command's successful answer. Blobs must stay valid while the service answers with it.
    void set_command_response(uint32_t command_id, const clp_command_response& response);
    void set_tracker_time(std::function<int64_t()> clock);

    // Packages to every client of the subscription channel; false when one could not be sent.
    [[nodiscard]] bool push(const clp_packet& package);
    [[nodiscard]] bool push_stream(uint32_t stream, const clp_stream_record& record);
    [[nodiscard]] bool push_compound(uint32_t compound_stream, const clp_compound_stream_record& record);
    [[nodiscard]] bool push_notification(uint32_t property, const clp_property_value& value);
    // Serialized only: exactly these bytes as one pipe message, to build split and merged deliveries.
    [[nodiscard]] bool push_raw(const bytes& data);
    [[nodiscard]] bool send_command_raw(const bytes& data);
    // A package's frame, for push_raw.
    [[nodiscard]] static bytes frame(const clp_packet& packet);

    // Disconnects every client of every channel.
    void drop_clients();
    // Counts the traffic from now on: every request received and every package pushed. The n-th of them is neither
    // answered nor sent; every client of every channel is dropped instead, and the channels serve on. 0 cuts
    // nothing. traffic() is the count so far.
    void cut_at(uint64_t n);
    [[nodiscard]] uint64_t traffic() const;

    // What was received, in order; requests of a key.
    [[nodiscard]] std::vector<request_ptr> requests() const;
    [[nodiscard]] std::vector<request_ptr> requests(request_key key) const;
    [[nodiscard]] std::size_t connections(uint32_t channel) const; // handshakes completed so far
    [[nodiscard]] std::size_t connected(uint32_t channel) const;   // clients connected now
    [[nodiscard]] std::size_t bad_frames() const;                  // requests that could not be decoded
    [[nodiscard]] std::size_t messages(uint32_t channel) const;    // pipe messages received
    // Waits (pumping, for an embedded service) until `condition` holds or `timeout` passed.
    bool wait_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    // Embedded accounting: packets lent and not given back, given back, and given back twice or never lent.
    [[nodiscard]] int64_t outstanding() const;
    [[nodiscard]] uint64_t released() const;
    [[nodiscard]] uint64_t bad_releases() const;

private:
    struct channel_server;
    struct pending;
    struct lent;

    static bool on_event(const transport_server_event* event, transport_handshake_reply* reply, void* user);
    static void release(clp_packet* message, void* context);
    void run();
    void process_locked();
    void take(channel_server& server, uint32_t slot, const uint8_t* data, uint64_t size);
    void handle(channel_server& server, uint32_t slot, std::shared_ptr<request_record> request);
    void build_answer(const clp_packet& request, const answer& how, clp_packet* response);
    void deliver(channel_server& server, uint32_t slot, const clp_packet& response, const answer& how);
    bool send_packet(channel_server& server, uint32_t slot, const clp_packet& packet, uint32_t split_at);
    bool send_raw_to_all(uint32_t channel, const bytes& data);
    void flush_due_locked();
    [[nodiscard]] bool cut_due_locked();
    [[nodiscard]] answer next_answer(request_key key);
    channel_server* server_of(uint32_t channel);
    [[nodiscard]] const channel_server* server_of(uint32_t channel) const;

    options options_;
    std::string command_url_;
    std::string subscription_url_;
    std::string timesync_url_;
    mutable service_mutex mutex_; // guards everything below and every use of the servers; recursive
    std::vector<std::unique_ptr<channel_server>> servers_;
    clp_connect_response offer_{};
    std::map<request_key, std::deque<answer>> scripts_;
    std::map<uint32_t, clp_property_value> properties_;
    std::vector<uint32_t> enumeration_;
    std::map<uint32_t, clp_command_response> command_responses_;
    std::function<int64_t()> tracker_time_;
    std::vector<request_ptr> received_;
    std::vector<pending> pending_;
    std::size_t bad_frames_ = 0;
    uint64_t traffic_ = 0;
    uint64_t cut_at_ = 0;
    std::atomic<bool> running_{false};
    std::thread thread_;

    mutable service_mutex lent_mutex_; // guards the lent packets, given back from the client's thread
    std::set<lent*> lent_;
    uint64_t released_ = 0;
    uint64_t bad_releases_ = 0;
};

} // namespace corlane_sim
