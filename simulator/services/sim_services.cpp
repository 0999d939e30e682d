#include "sim_services.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "service_protocol/onsp_context.h"
#include "service_protocol/onsp_parse.h"
#include "sim_services_frames.h"
#include "transport/client.h"
#include "transport/server.h"

namespace {

using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A test uses a client or two at a time, the benchmark one per device for sixteen devices and more; reconnects
// take fresh slots while the old ones listen again.
constexpr int32_t max_clients = 64;
constexpr int64_t send_timeout_us = 1000000;
// The longest the thread sleeps without looking at its queue.
constexpr milliseconds idle_wait{20};

void discard_log(uint32_t /*level*/, void* /*user*/, const char* /*source_tag*/, const char* /*text*/,
                 log_tags /*tags*/, const log_properties* /*properties*/) {}

struct client_state {
    bool open = false;
    uint32_t channel = 0;
    onsp_context* parser = nullptr;
    alignas(8) unsigned char parser_memory[onsp_context_size]{};
};

// Bytes for one client, or the order to drop every client, at a given time.
struct outgoing {
    uint32_t client;
    std::vector<uint8_t> bytes;
    clock_type::time_point due;
    bool drop;
};

struct planned {
    sim_services_plan plan;
    uint32_t times_left; // 0: until replaced
};

} // namespace

struct sim_services {
    std::mutex lock; // guards config, plans, requests and commands
    std::condition_variable command_done;
    sim_services_config config;
    std::map<uint32_t, planned> plans;
    std::vector<sim_services_request> requests;
    std::size_t cut_at = 0; // the request, counted in `requests`, that drops its client; 0 none
    std::deque<std::function<void()>> commands;
    uint64_t commands_queued = 0;
    uint64_t commands_run = 0;

    std::atomic<bool> running{true};
    std::atomic<uint32_t> head_poses_sent{0};
    std::atomic<uint32_t> notification_clients{0};
    std::thread thread;

    // The rest belongs to the endpoint's thread once it runs.
    transport_server_t* server = nullptr;
    alignas(8) unsigned char server_memory[transport_server_memory_bytes(max_clients)]{};
    transport_event* wake = nullptr;
    alignas(8) unsigned char wake_memory[transport_event_memory_bytes]{};
    client_state clients[max_clients];
    std::deque<outgoing> queue;
    bool head_pose_on = false;
    clock_type::time_point next_head_pose{};
    std::vector<uint32_t> to_disconnect;
};

namespace {

// What the parser of one client delivers to.
struct request_sink {
    sim_services* sim;
    uint32_t client;
};

void enqueue(sim_services* sim, outgoing item, uint32_t split_at, uint32_t split_delay_ms) {
    // One endpoint thread answers in order: a late reply holds back those behind it.
    if (!sim->queue.empty()) item.due = std::max(item.due, sim->queue.back().due);
    if (split_at == 0 || split_at >= item.bytes.size()) {
        sim->queue.push_back(std::move(item));
        return;
    }
    outgoing rest{
        item.client, {item.bytes.begin() + split_at, item.bytes.end()}, item.due + milliseconds(split_delay_ms), false};
    item.bytes.resize(split_at);
    sim->queue.push_back(std::move(item));
    sim->queue.push_back(std::move(rest));
}

sim_services_request record_of(const onsp_message& message, uint32_t client) {
    sim_services_request r{message.kind, message.request_id, client, {}, 0, {}, {}, {}, {}};
    switch (message.kind) {
    case ONSP_MESSAGE_INITIALIZE:
        r.client_name = message.initialize.client_name;
        r.client_id = message.initialize.client_id;
        break;
    case ONSP_MESSAGE_NOTIFY_STREAM_STATUS: {
        const onsp_stream_status& s = message.stream_status;
        r.began.assign(s.began, s.began + s.began_count);
        r.ended.assign(s.ended, s.ended + s.ended_count);
        break;
    }
    case ONSP_MESSAGE_SEND_STATISTICS:
        r.key = message.statistics.key;
        r.value = message.statistics.value;
        break;
    default: break;
    }
    return r;
}

void on_request(const onsp_message* message, void* user) {
    auto* sink = static_cast<request_sink*>(user);
    sim_services* sim = sink->sim;
    sim_services_plan plan;
    sim_services_config config;
    {
        std::lock_guard<std::mutex> guard(sim->lock);
        sim->requests.push_back(record_of(*message, sink->client));
        config = sim->config;
        auto found = sim->plans.find(message->kind);
        if (found != sim->plans.end()) {
            plan = found->second.plan;
            if (found->second.times_left > 0 && --found->second.times_left == 0) sim->plans.erase(found);
        }
        if (sim->requests.size() == sim->cut_at) plan = {SIM_SERVICES_DROP};
    }
    const bool answered = plan.fault == SIM_SERVICES_ANSWER && plan.status == 0;
    if (answered && message->kind == ONSP_MESSAGE_HEAD_POSE_START && !sim->head_pose_on) {
        sim->head_pose_on = true;
        sim->next_head_pose = clock_type::now();
    }
    if (answered && message->kind == ONSP_MESSAGE_HEAD_POSE_STOP) sim->head_pose_on = false;

    const uint32_t member = sim_reply_member(message->kind);
    outgoing item{sink->client, {}, clock_type::now() + milliseconds(plan.delay_ms), false};
    switch (plan.fault) {
    case SIM_SERVICES_SILENT: return;
    case SIM_SERVICES_OTHER_ID:
        item.bytes =
            sim_frame_reply(message->request_id + static_cast<uint32_t>(plan.id_offset), member, plan.status, config);
        break;
    case SIM_SERVICES_OTHER_MEMBER:
        item.bytes = sim_frame_reply(message->request_id, plan.member, plan.status, config);
        break;
    case SIM_SERVICES_NOT_SUPPORTED: item.bytes = sim_frame_reply(message->request_id, 1, 0, config); break;
    case SIM_SERVICES_GARBAGE: item.bytes = sim_frame_garbage(); break;
    case SIM_SERVICES_DROP: item.drop = true; break;
    default: item.bytes = sim_frame_reply(message->request_id, member, plan.status, config); break;
    }
    if (plan.trailing_bytes == 0) {
        enqueue(sim, std::move(item), plan.split_at, plan.split_delay_ms);
        return;
    }
    std::vector<uint8_t> further = sim_frame_reply(0, 1, 0, config);
    const uint32_t along = std::min<uint32_t>(plan.trailing_bytes, static_cast<uint32_t>(further.size()));
    item.bytes.insert(item.bytes.end(), further.begin(), further.begin() + along);
    const auto due = item.due;
    enqueue(sim, std::move(item), 0, 0);
    enqueue(sim,
            {sink->client, {further.begin() + along, further.end()}, due + milliseconds(plan.split_delay_ms), false}, 0,
            0);
}

void open_client(sim_services* sim, uint32_t client, uint32_t channel) {
    client_state& c = sim->clients[client];
    const log_sink sink{&discard_log, 0, "sim services", nullptr};
    if (onsp_context_create(&c.parser, c.parser_memory, sizeof c.parser_memory, nullptr, &sink) !=
        ONSP_ERROR_NO_ERROR) {
        c.parser = nullptr;
    }
    c.open = true;
    c.channel = channel;
    if (channel == TRANSPORT_CHANNEL_SERVICE_SECOND) ++sim->notification_clients;
}

void close_client(sim_services* sim, uint32_t client) {
    client_state& c = sim->clients[client];
    if (!c.open) return;
    if (c.parser != nullptr) (void)onsp_context_destroy(c.parser);
    if (c.channel == TRANSPORT_CHANNEL_SERVICE_SECOND) --sim->notification_clients;
    c = client_state{};
    (void)transport_server_disconnect_client(sim->server, static_cast<int32_t>(client));
}

void drop_all(sim_services* sim) {
    for (uint32_t i = 0; i < max_clients; ++i) close_client(sim, i);
    // Nothing queued for the old clients may reach the new ones in their slots.
    sim->queue.clear();
}

bool on_event(const transport_server_event* event, transport_handshake_reply* /*reply*/, void* user) {
    auto* sim = static_cast<sim_services*>(user);
    switch (event->type) {
    case TRANSPORT_SERVER_CONNECTED: open_client(sim, event->connected.client, event->connected.channel); break;
    case TRANSPORT_SERVER_DISCONNECTED: sim->to_disconnect.push_back(event->disconnected.client); break;
    case TRANSPORT_SERVER_DATA: {
        client_state& c = sim->clients[event->data.client];
        if (c.parser == nullptr) break;
        request_sink sink{sim, event->data.client};
        (void)onsp_parse_message(c.parser, event->data.data, event->data.size, &on_request, &sink);
        break;
    }
    default: break;
    }
    return true;
}

void send_to_notification_clients(sim_services* sim, const std::vector<uint8_t>& bytes, uint32_t split_at,
                                  uint32_t split_delay_ms) {
    for (uint32_t i = 0; i < max_clients; ++i) {
        if (!sim->clients[i].open || sim->clients[i].channel != TRANSPORT_CHANNEL_SERVICE_SECOND) continue;
        if (split_at == 0 || split_at >= bytes.size()) {
            (void)transport_server_send(sim->server, bytes.data(), static_cast<int64_t>(bytes.size()), i,
                                        send_timeout_us);
            continue;
        }
        (void)transport_server_send(sim->server, bytes.data(), split_at, i, send_timeout_us);
        enqueue(sim,
                {i, {bytes.begin() + split_at, bytes.end()}, clock_type::now() + milliseconds(split_delay_ms), false},
                0, 0);
    }
}

void flush_due(sim_services* sim) {
    const auto now = clock_type::now();
    while (!sim->queue.empty() && sim->queue.front().due <= now) {
        outgoing item = std::move(sim->queue.front());
        sim->queue.pop_front();
        if (item.drop) {
            drop_all(sim);
            return;
        }
        (void)transport_server_send(sim->server, item.bytes.data(), static_cast<int64_t>(item.bytes.size()),
                                    item.client, send_timeout_us);
    }
}

void push_head_pose_if_due(sim_services* sim, uint32_t interval_ms) {
    if (!sim->head_pose_on || interval_ms == 0 || clock_type::now() < sim->next_head_pose) return;
    sim->next_head_pose += milliseconds(interval_ms);
    sim_services_notification pose;
    pose.head_pose.timestamp = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(clock_type::now().time_since_epoch()).count());
    pose.head_pose.position_validity = 1;
    send_to_notification_clients(sim, sim_frame_notification(pose), 0, 0);
    ++sim->head_poses_sent;
}

void run_commands(sim_services* sim) {
    std::unique_lock<std::mutex> guard(sim->lock);
    while (!sim->commands.empty()) {
        std::function<void()> command = std::move(sim->commands.front());
        sim->commands.pop_front();
        guard.unlock();
        command();
        guard.lock();
        ++sim->commands_run;
    }
    sim->command_done.notify_all();
}

void serve(sim_services* sim) {
    transport_waitable* waitables[2] = {transport_server_get_waitable(sim->server),
                                        transport_event_get_waitable(sim->wake)};
    while (sim->running) {
        uint32_t interval_ms = 0;
        {
            std::lock_guard<std::mutex> guard(sim->lock);
            interval_ms = sim->config.head_pose_interval_ms;
        }
        auto wait = idle_wait;
        const auto now = clock_type::now();
        if (!sim->queue.empty()) {
            wait = std::min(wait, std::chrono::duration_cast<milliseconds>(sim->queue.front().due - now));
        }
        if (sim->head_pose_on && interval_ms > 0) {
            wait = std::min(wait, std::chrono::duration_cast<milliseconds>(sim->next_head_pose - now));
        }
        const auto wait_us = static_cast<uint64_t>(std::max<int64_t>(wait.count(), 0)) * 1000;
        (void)transport_wait_any(waitables, 2, wait_us, nullptr);
        (void)transport_server_process(sim->server, &on_event, sim);
        for (const uint32_t client : sim->to_disconnect) close_client(sim, client);
        sim->to_disconnect.clear();
        run_commands(sim);
        flush_due(sim);
        push_head_pose_if_due(sim, interval_ms);
    }
    drop_all(sim);
}

// Runs `command` on the endpoint's thread and returns once it ran.
void run_on_endpoint(sim_services* sim, std::function<void()> command) {
    std::unique_lock<std::mutex> guard(sim->lock);
    sim->commands.push_back(std::move(command));
    const uint64_t ticket = ++sim->commands_queued;
    guard.unlock();
    (void)transport_event_set(sim->wake);
    guard.lock();
    sim->command_done.wait(guard, [&] { return sim->commands_run >= ticket; });
}

} // namespace

void sim_services_stop(sim_services* sim) {
    if (sim == nullptr) return;
    if (sim->thread.joinable()) {
        sim->running = false;
        (void)transport_event_set(sim->wake);
        sim->thread.join();
    }
    if (sim->server != nullptr) (void)transport_server_destroy(sim->server);
    sim->server = nullptr;
    if (sim->wake != nullptr) (void)transport_event_destroy(sim->wake);
    sim->wake = nullptr;
}

std::unique_ptr<sim_services, void (*)(sim_services*)> sim_services_start(const sim_services_config& config) {
    auto deleter = [](sim_services* sim) {
        sim_services_stop(sim);
        delete sim;
    };
    std::unique_ptr<sim_services, void (*)(sim_services*)> sim(new sim_services, deleter);
    sim->config = config;
    if (transport_event_create(&sim->wake, sim->wake_memory, sizeof sim->wake_memory, nullptr) !=
            TRANSPORT_ERROR_NO_ERROR ||
        transport_server_create(&sim->server, config.url.c_str(), TRANSPORT_CHANNEL_SERVICE_FIRST, max_clients,
                                sim->server_memory, sizeof sim->server_memory, nullptr) != TRANSPORT_ERROR_NO_ERROR) {
        return {nullptr, deleter};
    }
    sim->thread = std::thread(&serve, sim.get());
    return sim;
}

void sim_services_set_plan(sim_services* sim, onsp_message_kind request_kind, const sim_services_plan& plan,
                           uint32_t times) {
    std::lock_guard<std::mutex> guard(sim->lock);
    sim->plans[request_kind] = {plan, times};
}

void sim_services_set_config(sim_services* sim, const sim_services_config& config) {
    std::lock_guard<std::mutex> guard(sim->lock);
    const std::string url = sim->config.url; // the pipe stays the one it serves
    sim->config = config;
    sim->config.url = url;
}

void sim_services_push(sim_services* sim, const sim_services_notification& notification) {
    run_on_endpoint(sim, [&] {
        send_to_notification_clients(sim, sim_frame_notification(notification), notification.split_at,
                                     notification.split_delay_ms);
        if (notification.member == 8 || notification.member == 49) ++sim->head_poses_sent;
    });
}

void sim_services_drop_clients(sim_services* sim) {
    run_on_endpoint(sim, [&] { drop_all(sim); });
}

void sim_services_cut_at(sim_services* sim, uint32_t n) {
    std::lock_guard<std::mutex> guard(sim->lock);
    sim->cut_at = n == 0 ? 0 : sim->requests.size() + n;
}

std::vector<sim_services_request> sim_services_requests(sim_services* sim) {
    std::lock_guard<std::mutex> guard(sim->lock);
    return sim->requests;
}

uint32_t sim_services_notification_clients(sim_services* sim) {
    return sim->notification_clients;
}

uint32_t sim_services_head_poses_sent(sim_services* sim) {
    return sim->head_poses_sent;
}
