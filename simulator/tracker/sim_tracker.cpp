// The simulator's object, its thread, and the steering functions tests call.

#include "simulator/tracker/sim_tracker.h"

#include <algorithm>
#include <chrono>

#include "platform/clock.h"
#include "platform/process.h"
#include "simulator/tracker/sim_internal.h"

namespace {

// One thread runs serve, which does the reading, writing and listening, while the steering
// functions are called from other threads. Functions that only read or change fields take
// sim->lock themselves; those that must write to links or close them queue a job, which run_jobs
// executes at the start of the next round. Each round then serves listeners, links, late answers
// and streams under the lock, and sleeps without it until a handle is signalled or the nearest
// timer is due. The condition variable `changed` wakes callers waiting for a job or a count. Start
// completes all setup that can fail before it creates the thread, and stop joins the thread before
// freeing the object.
constexpr const char* tcp_timesync_port = "4457";
constexpr const char* tracker_pipe_prefix = "ZORVA-";
// The thread looks at its timers at least this often.
constexpr int64_t longest_wait_us = 20000;

// Shared by start and restart. Clearing the delayed answers keeps a reply from before a restart
// from going out after it. Recorded requests, counters and queued jobs are left as they are.
void reset_to_options(sim_tracker& sim) {
    sim.state = sim.options.state;
    sim.realm = sim.options.realm;
    sim.faults = {};
    sim.protocol_version = sim.options.protocol_version;
    sim.timesync_mode = sim.options.timesync;
    sim.delayed.clear();
    sim.pending_notifications.clear();
}

void send_due_answers(sim_tracker& sim, int64_t now_us) {
    // Due answers leave the list before the first is sent, so no send happens while the list is
    // being walked. Answers due in the same round keep their queue order.
    std::vector<sim_delayed> due;
    for (auto it = sim.delayed.begin(); it != sim.delayed.end();) {
        if (it->due_us <= now_us) {
            due.push_back(std::move(*it));
            it = sim.delayed.erase(it);
        } else {
            ++it;
        }
    }
    for (sim_delayed& answer : due) {
        // The link may have gone during the delay, so it is looked up again and the answer is
        // dropped if none is found.
        if (sim_link* link = sim_find_link(sim, answer.link)) (void)sim_send_frame(sim, *link, answer.frame);
    }
}

// Runs with the lock held, so a job must neither take the lock nor call run_on_thread.
void run_jobs(sim_tracker& sim) {
    while (!sim.jobs.empty()) {
        std::function<void()> job = std::move(sim.jobs.front());
        sim.jobs.pop_front();
        job();
        // Counted only after the job returns: jobs run in queue order, so jobs_done reaching 3
        // means that tickets 1 to 3 are finished.
        ++sim.jobs_done;
        sim.changed.notify_all();
    }
}

void close_everything(sim_tracker& sim) {
    for (const auto& link : sim.links) sim_close_link(sim, *link);
    sim.links.clear();
    sim.pipe_accepting.reset();
    if (sim.pipe_listening) plat_pipe_listener_close(&sim.pipe_listener);
    sim.pipe_listening = false;
    if (sim.tcp_listening) plat_socket_close(&sim.tcp_listener);
    sim.tcp_listening = false;
    plat_socket_close(&sim.udp);
}

void serve(sim_tracker* sim) {
    std::vector<plat_wait_handle> handles;
    for (;;) {
        uint32_t wait_ms = 0;
        {
            std::unique_lock<std::mutex> guard(sim->lock);
            // Checked before the jobs, so whatever is still queued when stopping is set never
            // runs.
            if (sim->stopping) break;
            run_jobs(*sim);
            (void)sim_update_listening(*sim);
            sim_serve_listeners(*sim);
            sim_serve_links(*sim);
            if (sim->udp_bound) sim_serve_timesync_datagrams(*sim);
            const int64_t now = sim_tracker_pc_clock_us();
            send_due_answers(*sim, now);
            if (!sim->faults.silent) sim_serve_streams(*sim, sim_tracker_time_us(*sim));
            sim_forget_closed_links(*sim);
            handles.clear();
            sim_collect_wait_handles(*sim, handles);
            // Stream timers run on the tracker's clock, answers on the PC's; the offset cancels out here.
            const int64_t tracker_now = sim_tracker_time_us(*sim);
            // Starts from the longest wait and is pulled earlier by each late answer or stream
            // timer that falls before it.
            int64_t next = now + longest_wait_us;
            for (const sim_delayed& answer : sim->delayed) next = std::min(next, answer.due_us);
            for (int64_t due : sim->next_sample_us) {
                // Zero means the stream has no timer running.
                if (due != 0) next = std::min(next, due - tracker_now + now);
            }
            // The clock is read again because the work above took time; a deadline already passed
            // gives 0, a wait that does not block.
            const int64_t wait_us = std::max<int64_t>(0, next - sim_tracker_pc_clock_us());
            // Rounded up so the thread does not wake just short of the deadline and go round again
            // for nothing: 5200 us becomes 6 ms, not 5.
            wait_ms = static_cast<uint32_t>((wait_us + 999) / 1000);
        }
        // The wait is outside the lock so that other threads can get in. Which handle woke it does
        // not matter, since each round looks at everything.
        uint32_t index = 0;
        (void)plat_wait_any(handles.data(), static_cast<uint32_t>(handles.size()), wait_ms, &index);
    }
    std::lock_guard<std::mutex> guard(sim->lock);
    close_everything(*sim);
}

// Hands `job` to the simulator's thread, which owns the I/O; returns its ticket.
uint64_t post_to_thread(sim_tracker* sim, std::unique_lock<std::mutex>& guard, std::function<void()> job) {
    (void)guard;
    // The guard parameter is there only to make callers hold the lock, which protects the queue
    // and its counters.
    sim->jobs.push_back(std::move(job));
    (void)plat_event_set(&sim->wake);
    return ++sim->jobs_queued;
}

// The same, waiting until the job has run.
void run_on_thread(sim_tracker* sim, std::function<void()> job) {
    std::unique_lock<std::mutex> guard(sim->lock);
    const uint64_t ticket = post_to_thread(sim, guard, std::move(job));
    // Waiting releases the lock so the thread can take it; calling this from the simulator's own
    // thread would therefore never return. If stopping ends the wait first, the job will not run
    // later, so references it holds to the caller's variables are not used after they are gone.
    sim->changed.wait(guard, [&] { return sim->jobs_done >= ticket || sim->stopping; });
}

template <typename Done>
bool wait_until(sim_tracker* sim, uint32_t timeout_ms, Done done) {
    std::unique_lock<std::mutex> guard(sim->lock);
    // The condition is tested with the lock held, at once and after each wake-up, so one that
    // already holds returns true without waiting.
    return sim->changed.wait_for(guard, std::chrono::milliseconds(timeout_ms), [&] { return done(); });
}

} // namespace

int64_t sim_tracker_pc_clock_us() {
    uint64_t counts = 0;
    uint64_t frequency = 0;
    if (!plat_counter_read(&counts) || !plat_counter_frequency(&frequency) || frequency == 0) return 0;
    // Whole seconds and the remainder are converted separately, because counts * 1000000 would
    // overflow 64 bits after about 21 days at 10 MHz. At that rate 25000005 counts give 2000000 +
    // 500000 = 2500000 us.
    return static_cast<int64_t>(counts / frequency * 1000000 + counts % frequency * 1000000 / frequency);
}

bool sim_tracker_start(const sim_tracker_options& options, sim_tracker** out) {
    *out = nullptr;
    auto sim = std::make_unique<sim_tracker>();
    sim->options = options;
    reset_to_options(*sim);
    plat_socket_clear(&sim->tcp_listener);
    plat_socket_clear(&sim->udp);
    plat_pipe_listener_clear(&sim->pipe_listener);
    plat_event_clear(&sim->wake);
    if (!plat_event_create(&sim->wake, PLAT_EVENT_AUTO_RESET, false)) return false;
    if (options.transport == SIM_TRACKER_PIPE) {
        // With the prefix, address "desk" is served as "ZORVA-desk".
        sim->pipe_name = (options.pipe_prefixed ? tracker_pipe_prefix : "") + options.address;
    } else {
        // Under Wine a datagram socket takes its port on every address, which would shut out the one tracker that
        // needs time sync there; so there only that one takes it.
        const bool wanted = options.timesync_required || !plat_running_under_wine();
        // A failed bind is remembered in udp_bound and only ends the start when time sync is
        // required; otherwise TCP is served without it.
        sim->udp_bound = wanted && plat_socket_listen(&sim->udp, PLAT_SOCKET_DATAGRAM, options.address.c_str(),
                                                      tcp_timesync_port) == PLAT_OK;
        if (!sim->udp_bound && options.timesync_required) {
            plat_event_close(&sim->wake);
            return false;
        }
    }
    // Tried once on the caller's thread so that an address that cannot be served makes start fail;
    // the thread repeats the call every round.
    if (!sim_update_listening(*sim)) {
        close_everything(*sim);
        plat_event_close(&sim->wake);
        return false;
    }
    // Started last: from here on the thread shares the object, and changes need the lock.
    sim->thread = std::thread(serve, sim.get());
    *out = sim.release();
    return true;
}

void sim_tracker_stop(sim_tracker* sim) {
    if (sim == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(sim->lock);
        sim->stopping = true;
        (void)plat_event_set(&sim->wake);
        sim->changed.notify_all();
    }
    // The lock is released before joining, because the thread needs it to see stopping and to
    // close its links.
    sim->thread.join();
    plat_event_close(&sim->wake);
    delete sim;
}

std::string sim_tracker_url(const sim_tracker* sim) {
    // The address goes in without the pipe prefix, even when the pipe itself is served with it.
    return (sim->options.transport == SIM_TRACKER_TCP ? "vek-tcp://" : "zorva-ztp://") + sim->options.address;
}

sim_tracker_state sim_tracker_get_state(sim_tracker* sim) {
    std::lock_guard<std::mutex> guard(sim->lock);
    return sim->state;
}

void sim_tracker_update_state(sim_tracker* sim, const std::function<void(sim_tracker_state&)>& change) {
    std::lock_guard<std::mutex> guard(sim->lock);
    // The callback runs under the lock, so it must not call a function here that takes it, such as
    // sim_tracker_get_state.
    change(sim->state);
}

sim_tracker_realm sim_tracker_get_realm(sim_tracker* sim) {
    std::lock_guard<std::mutex> guard(sim->lock);
    return sim->realm;
}

void sim_tracker_set_realm(sim_tracker* sim, const sim_tracker_realm& realm) {
    std::lock_guard<std::mutex> guard(sim->lock);
    sim->realm = realm;
}

uint32_t sim_tracker_realm_openings(sim_tracker* sim) {
    std::lock_guard<std::mutex> guard(sim->lock);
    return sim->realm_openings;
}

void sim_tracker_set_protocol_version(sim_tracker* sim, uint32_t version) {
    std::lock_guard<std::mutex> guard(sim->lock);
    sim->protocol_version = version;
}

sim_tracker_faults sim_tracker_get_faults(sim_tracker* sim) {
    std::lock_guard<std::mutex> guard(sim->lock);
    return sim->faults;
}

void sim_tracker_set_faults(sim_tracker* sim, const sim_tracker_faults& faults) {
    std::lock_guard<std::mutex> guard(sim->lock);
    sim->faults = faults;
    // Reseeding on every call makes the same seed give the same series of cuts again.
    sim->split_random.seed(faults.split_seed);
    (void)plat_event_set(&sim->wake);
}

void sim_tracker_set_timesync_mode(sim_tracker* sim, sim_timesync_mode mode) {
    std::lock_guard<std::mutex> guard(sim->lock);
    sim->timesync_mode = mode;
    // Restarts the alternation, so SIM_TIMESYNC_SECOND_ONLY begins with the first datagram of a
    // pair.
    sim->timesync_parity = 0;
}

bool sim_tracker_notify(sim_tracker* sim, ztp_opcode opcode) {
    bool known = false;
    // Capturing by reference works because run_on_thread waits. If the simulator is stopped before
    // the job runs, known stays false.
    run_on_thread(sim, [&] {
        std::vector<uint8_t> frame;
        known = sim_build_notification(*sim, opcode, &frame);
        if (known) sim_broadcast(*sim, frame);
    });
    return known;
}

void sim_tracker_emit(sim_tracker* sim, tracker_stream_type stream, uint32_t count) {
    // Captured by value, since this function returns before the job runs.
    std::unique_lock<std::mutex> guard(sim->lock);
    (void)post_to_thread(sim, guard, [sim, stream, count] { sim_send_samples(*sim, stream, count); });
}

void sim_tracker_send_raw(sim_tracker* sim, const std::vector<uint8_t>& bytes) {
    run_on_thread(sim, [&] { sim_broadcast(*sim, bytes); });
}

void sim_tracker_drop_links(sim_tracker* sim) {
    run_on_thread(sim, [&] {
        // Links are closed but stay in the list, which must not change during this loop; the
        // serving round removes them afterwards.
        for (const auto& link : sim->links) sim_close_link(*sim, *link);
    });
}

void sim_tracker_restart(sim_tracker* sim) {
    run_on_thread(sim, [&] {
        for (const auto& link : sim->links) sim_close_link(*sim, *link);
        reset_to_options(*sim);
    });
}

std::vector<sim_tracker_request> sim_tracker_requests(sim_tracker* sim) {
    std::lock_guard<std::mutex> guard(sim->lock);
    return sim->requests;
}

uint32_t sim_tracker_request_count(sim_tracker* sim, uint32_t opcode) {
    std::lock_guard<std::mutex> guard(sim->lock);
    return static_cast<uint32_t>(std::count_if(sim->requests.begin(), sim->requests.end(),
                                               [&](const sim_tracker_request& r) { return r.opcode == opcode; }));
}

bool sim_tracker_wait_requests(sim_tracker* sim, uint32_t opcode, uint32_t count, uint32_t timeout_ms) {
    return wait_until(sim, timeout_ms, [&] {
        // Counts from the last sim_tracker_clear_requests, so clear before the action under test
        // to wait for new requests only.
        return std::count_if(sim->requests.begin(), sim->requests.end(),
                             [&](const sim_tracker_request& r) { return r.opcode == opcode; }) >= count;
    });
}

void sim_tracker_clear_requests(sim_tracker* sim) {
    std::lock_guard<std::mutex> guard(sim->lock);
    sim->requests.clear();
}

uint32_t sim_tracker_timesync_count(sim_tracker* sim) {
    std::lock_guard<std::mutex> guard(sim->lock);
    return sim->timesync_count;
}

namespace {

uint32_t open_main_links(const sim_tracker& sim) {
    return static_cast<uint32_t>(std::count_if(sim.links.begin(), sim.links.end(), [](const auto& link) {
        // A connection counts only once its hello has arrived, and a closed one still in the list
        // does not.
        return !link->closed && link->hello_seen && link->channel == sim_channel_main;
    }));
}

} // namespace

uint32_t sim_tracker_connection_count(sim_tracker* sim) {
    std::lock_guard<std::mutex> guard(sim->lock);
    return open_main_links(*sim);
}

bool sim_tracker_wait_connections(sim_tracker* sim, uint32_t count, uint32_t timeout_ms) {
    // The match is exact, so a count of 0 waits until every main connection has gone.
    return wait_until(sim, timeout_ms, [&] { return open_main_links(*sim) == count; });
}

bool sim_tracker_subscribed(sim_tracker* sim, tracker_stream_type stream) {
    std::lock_guard<std::mutex> guard(sim->lock);
    return std::any_of(sim->links.begin(), sim->links.end(),
                       [&](const auto& link) { return !link->closed && link->subscriptions.count(stream) != 0; });
}

uint64_t sim_tracker_frames_sent(sim_tracker* sim, tracker_stream_type stream) {
    std::lock_guard<std::mutex> guard(sim->lock);
    // A stream value of 12 or more gives 0 instead of indexing past the counters.
    return stream < 12 ? sim->frames_sent[stream] : 0;
}

bool sim_tracker_serves_timesync(const sim_tracker* sim) {
    // Read without the lock because start settles both values before the thread exists.
    return sim->options.transport == SIM_TRACKER_PIPE || sim->udp_bound;
}

int64_t sim_tracker_clock_us(const sim_tracker* sim) {
    return sim_tracker_time_us(*sim);
}
