#pragma once
// The simulator's insides, shared by its files: the object, its links and the steps its thread runs.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "legacy_ztp/wire/frame_reader.h"
#include "platform/event.h"
#include "platform/pipe.h"
#include "platform/socket.h"
#include "simulator/tracker/sim_tracker.h"

inline constexpr uint32_t sim_channel_main = 1;
inline constexpr uint32_t sim_channel_timesync = 3;
// How long one write may wait for a client that does not read before the link is given up.
inline constexpr uint32_t sim_send_timeout_ms = 2000;

// One client connection: a TCP stream, or a pipe pair whose hello told its channel.
struct sim_link {
    uint32_t number = 0;
    bool tcp = false;
    bool hello_seen = false; // pipes: the first message names the channel and the reply pipe
    uint32_t channel = sim_channel_main;
    bool closed = false;
    plat_socket socket{};
    plat_pipe_reader reader{};
    plat_pipe_writer writer{};
    ztp_frame_reader frames{};
    std::set<tracker_stream_type> subscriptions;
    bool realm_open = false;
    uint32_t version = 0; // negotiated in the hello; 0 before it

    sim_link();
    ~sim_link();
    sim_link(const sim_link&) = delete;
    sim_link& operator=(const sim_link&) = delete;
};

struct sim_delayed {
    int64_t due_us;
    uint32_t link;
    std::vector<uint8_t> frame;
};

struct sim_tracker {
    sim_tracker_options options;

    // Guards everything below; the thread holds it while it serves, the steering functions while they look.
    std::mutex lock;
    std::condition_variable changed;

    sim_tracker_state state;
    sim_tracker_realm realm;
    sim_tracker_faults faults;
    uint32_t protocol_version = 0;
    sim_timesync_mode timesync_mode = SIM_TIMESYNC_ANSWER;
    std::mt19937 split_random;
    // Notifications that requests caused, sent behind the response.
    std::vector<ztp_opcode> pending_notifications;

    std::vector<sim_tracker_request> requests;
    uint32_t timesync_count = 0;
    uint32_t timesync_parity = 0;
    uint32_t realm_openings = 0;
    uint64_t frames_sent[12] = {};
    int64_t next_sample_us[12] = {};
    uint64_t sample_index = 0;
    int64_t last_stamp_us = 0;   // the latest timestamp written at send
    int64_t stepped_time_us = 0; // the latest sample's timestamp when samples step by a fixed time

    // Work the steering functions hand to the thread, and how far it has got.
    std::deque<std::function<void()>> jobs;
    uint64_t jobs_queued = 0;
    uint64_t jobs_done = 0;
    std::vector<sim_delayed> delayed;

    // I/O, touched by the thread alone.
    std::vector<std::unique_ptr<sim_link>> links;
    uint32_t next_link_number = 1;
    plat_socket tcp_listener{};
    bool tcp_listening = false;
    plat_socket udp{};
    bool udp_bound = false;
    std::string pipe_name;
    plat_pipe_listener pipe_listener{};
    bool pipe_listening = false;
    std::unique_ptr<sim_link> pipe_accepting; // the instance waiting for the next client
    plat_event wake{};

    bool stopping = false;
    std::thread thread;
};

// Thread steps, called with the lock held.
void sim_serve_listeners(sim_tracker& sim);
void sim_serve_links(sim_tracker& sim);
void sim_serve_timesync_datagrams(sim_tracker& sim);
void sim_close_link(sim_tracker& sim, sim_link& link);
void sim_forget_closed_links(sim_tracker& sim);
[[nodiscard]] bool sim_update_listening(sim_tracker& sim);
void sim_collect_wait_handles(sim_tracker& sim, std::vector<plat_wait_handle>& handles);

// Sends a whole frame on a link, cut as the faults say. False when the link failed and was closed.
bool sim_send_frame(sim_tracker& sim, sim_link& link, std::span<const uint8_t> frame);
// To every open main link.
void sim_broadcast(sim_tracker& sim, std::span<const uint8_t> frame);
[[nodiscard]] sim_link* sim_find_link(sim_tracker& sim, uint32_t number);

// One complete request frame from a main link, taken from the link's frame reader.
void sim_handle_request(sim_tracker& sim, sim_link& link);
// One time-sync datagram; the reply, if any, goes into *reply.
[[nodiscard]] bool sim_timesync_reply(sim_tracker& sim, std::span<const uint8_t> request, std::vector<uint8_t>* reply);

// Notifications and stream data built from the state.
[[nodiscard]] bool sim_build_notification(sim_tracker& sim, ztp_opcode opcode, std::vector<uint8_t>* frame);
void sim_notify(sim_tracker& sim, ztp_opcode opcode);
// *timestamp_at, when given, receives the offset in the frame of the timestamp's eight value bytes.
[[nodiscard]] bool sim_build_sample(sim_tracker& sim, tracker_stream_type stream, std::vector<uint8_t>* frame,
                                    std::size_t* timestamp_at = nullptr);
void sim_send_samples(sim_tracker& sim, tracker_stream_type stream, uint32_t count);
void sim_serve_streams(sim_tracker& sim, int64_t now_us);
// The columns a stream's data carries, for the column enumeration.
struct sim_column_description {
    uint32_t id;
    const char* name;
    const char* type;
};
[[nodiscard]] std::vector<sim_column_description> sim_stream_columns(const sim_tracker_state& state,
                                                                     tracker_stream_type stream);
[[nodiscard]] int64_t sim_tracker_time_us(const sim_tracker& sim);
