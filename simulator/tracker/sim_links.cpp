// Accepting clients over TCP and pipes, reading their bytes into frames, and writing frames back.

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "simulator/tracker/sim_internal.h"

namespace {

constexpr const char* tcp_main_port = "4455";
constexpr uint32_t pipe_instances = 16;
constexpr uint32_t pipe_in_buffer_bytes = 512 * 1024;
constexpr uint32_t pipe_hello_min_bytes = 5; // the channel word and at least the name's NUL

// Each byte is widened to uint32_t before the shift, so a top byte of 0x80 or more cannot reach
// the sign bit of an int. The bytes 03 00 00 00 give 3, the time-sync channel.
uint32_t le32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// Puts a fresh link in place for the next pipe client, whose connection completes on that link's
// own reader. A status other than PLAT_FAILED keeps the link; on failure pipe_accepting is null,
// which the accept loop and the wait-handle collection both test for.
void start_pipe_accept(sim_tracker& sim) {
    sim.pipe_accepting = std::make_unique<sim_link>();
    if (plat_pipe_accept_start(&sim.pipe_accepting->reader, &sim.pipe_listener, nullptr) == PLAT_FAILED) {
        sim.pipe_accepting.reset();
    }
}

// Every frame of the link's input, handled in order; stops early when handling closed the link.
void take_frames(sim_tracker& sim, sim_link& link, std::span<const uint8_t> input) {
    // The reader keeps a partly received frame between calls, so the input may end anywhere: a
    // frame spread over three reads is handled once, on the third.
    ztp_reader_feed(link.frames, input);
    while (!link.closed) {
        const ztp_frame_result result = ztp_reader_process(link.frames);
        if (result == ZTP_FRAME_NEED_INPUT) break;
        if (result == ZTP_FRAME_READY) sim_handle_request(sim, link);
        ztp_reader_free_payload(link.frames);
    }
}

// The first message on a pipe: {u32 channel, reply pipe name and NUL}. We open the reply pipe at once, as the
// client waits for that before it sends anything more.
void take_pipe_hello(sim_tracker& sim, sim_link& link, const uint8_t* data, uint32_t size) {
    link.hello_seen = true;
    // Five bytes keep size - 4 at 1 or more for the search, and a NUL found inside the message
    // keeps the name from being read past its end.
    if (size < pipe_hello_min_bytes || std::memchr(data + 4, 0, size - 4) == nullptr) {
        sim_close_link(sim, link);
        return;
    }
    link.channel = le32(data);
    const char* reply_name = reinterpret_cast<const char*>(data + 4);
    if (plat_pipe_open(&link.writer, reply_name) != PLAT_OK) sim_close_link(sim, link);
}

// Reads messages until the pipe has none waiting. The first is the hello, which sets the channel;
// after it a time-sync link takes each message as one whole request without framing, while other
// channels feed the frame reader. The closed flag is tested every round because the hello, a
// request or a failed reply may close the link.
void serve_pipe_link(sim_tracker& sim, sim_link& link) {
    while (!link.closed) {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        const plat_status status = plat_pipe_read(&link.reader, &data, &size);
        if (status == PLAT_PENDING) return;
        if (status != PLAT_OK) {
            sim_close_link(sim, link);
            return;
        }
        if (!link.hello_seen) {
            take_pipe_hello(sim, link, data, size);
        } else if (link.channel == sim_channel_timesync) {
            std::vector<uint8_t> reply;
            if (sim_timesync_reply(sim, {data, size}, &reply)) (void)sim_send_frame(sim, link, reply);
        } else {
            take_frames(sim, link, {data, size});
        }
    }
}

// Drains the socket in chunks that need not match frame borders. PLAT_PENDING ends the turn and
// leaves the link open; another status that is not PLAT_OK closes it.
void serve_tcp_link(sim_tracker& sim, sim_link& link) {
    uint8_t buffer[16384];
    while (!link.closed) {
        uint32_t got = 0;
        const plat_status status = plat_socket_receive(&link.socket, buffer, sizeof buffer, &got);
        if (status == PLAT_PENDING) return;
        if (status != PLAT_OK) {
            sim_close_link(sim, link);
            return;
        }
        take_frames(sim, link, {buffer, got});
    }
}

// Where one frame is cut, as offsets inside it in rising order.
std::vector<uint32_t> cut_points(sim_tracker& sim, uint32_t size) {
    // With split_at holding 0, 10, 10 and 500 and a frame of 100 bytes, the result is just 10:
    // cuts at the ends or beyond are left out and doubles removed, so no piece is ever empty.
    std::vector<uint32_t> cuts;
    for (uint32_t at : sim.faults.split_at) {
        if (at > 0 && at < size) cuts.push_back(at);
    }
    if (sim.faults.split_seed != 0 && size > 1) {
        // One to three random cuts, each from 1 to size - 1. The size > 1 test above keeps the
        // modulus from being zero.
        const uint32_t n = 1 + sim.split_random() % 3;
        for (uint32_t i = 0; i < n; ++i) cuts.push_back(1 + sim.split_random() % (size - 1));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

bool send_piece(sim_link& link, const uint8_t* data, uint32_t size) {
    if (link.tcp) return plat_socket_send(&link.socket, data, size, sim_send_timeout_ms) == PLAT_OK;
    // A pipe message reaches the client in chunks of this size anyway; writing no more at once keeps every
    // write within what one message may carry.
    for (uint32_t done = 0; done < size;) {
        const uint32_t n = std::min(size - done, plat_pipe_chunk_bytes);
        if (plat_pipe_write(&link.writer, data + done, n, sim_send_timeout_ms) != PLAT_OK) return false;
        done += n;
    }
    return true;
}

} // namespace

sim_link::sim_link() {
    // The destructor and sim_close_link close the socket and both pipe ends whatever the
    // transport, so the handles a link never opens must hold their cleared value from the start.
    plat_socket_clear(&socket);
    plat_pipe_reader_clear(&reader);
    plat_pipe_writer_clear(&writer);
    (void)ztp_reader_init(frames, ztp_tracker_payload_limit);
}

// A link that sim_close_link has already closed passes through here again when it is forgotten, so
// these calls must accept handles that are closed already.
sim_link::~sim_link() {
    ztp_reader_free_payload(frames);
    plat_socket_close(&socket);
    plat_pipe_reader_close(&reader);
    plat_pipe_writer_close(&writer);
}

// Brings the listener in line with the refuse_connections fault and does nothing when it already
// is. Clients that are connected stay connected. On failure the listening flag stays false, so a
// later call tries again.
bool sim_update_listening(sim_tracker& sim) {
    const bool wanted = !sim.faults.refuse_connections;
    if (sim.options.transport == SIM_TRACKER_TCP) {
        if (wanted && !sim.tcp_listening) {
            if (plat_socket_listen(&sim.tcp_listener, PLAT_SOCKET_STREAM, sim.options.address.c_str(), tcp_main_port) !=
                PLAT_OK) {
                return false;
            }
            sim.tcp_listening = true;
        } else if (!wanted && sim.tcp_listening) {
            plat_socket_close(&sim.tcp_listener);
            sim.tcp_listening = false;
        }
        return true;
    }
    if (wanted && !sim.pipe_listening) {
        if (plat_pipe_listener_create(&sim.pipe_listener, sim.pipe_name.c_str(), pipe_instances, pipe_in_buffer_bytes,
                                      PLAT_PIPE_INBOUND) != PLAT_OK) {
            return false;
        }
        sim.pipe_listening = true;
        start_pipe_accept(sim);
    } else if (!wanted && sim.pipe_listening) {
        // The waiting instance goes before the listener it was started on.
        sim.pipe_accepting.reset();
        plat_pipe_listener_close(&sim.pipe_listener);
        sim.pipe_listening = false;
    }
    return true;
}

void sim_serve_listeners(sim_tracker& sim) {
    while (sim.tcp_listening) {
        // The link is made before the accept because the socket is accepted straight into it; when
        // no client is waiting, the unused link is destroyed on leaving the loop.
        auto link = std::make_unique<sim_link>();
        if (plat_socket_accept(&sim.tcp_listener, &link->socket) != PLAT_OK) break;
        link->tcp = true;
        // TCP has no pipe hello, so the link counts as greeted at once and keeps the default main
        // channel. Without this, broadcasts would pass it by.
        link->hello_seen = true;
        link->number = sim.next_link_number++;
        link->realm_open = sim.realm.open;
        sim.links.push_back(std::move(link));
        sim.changed.notify_all();
    }
    while (sim.pipe_listening && sim.pipe_accepting != nullptr &&
           plat_pipe_accept_poll(&sim.pipe_accepting->reader) == PLAT_OK) {
        sim.pipe_accepting->number = sim.next_link_number++;
        sim.pipe_accepting->realm_open = sim.realm.open;
        // The move leaves pipe_accepting null until start_pipe_accept fills it again; if that
        // fails, the loop condition ends the loop.
        sim.links.push_back(std::move(sim.pipe_accepting));
        sim.changed.notify_all();
        start_pipe_accept(sim);
    }
}

void sim_serve_links(sim_tracker& sim) {
    // Handling a request may close links but never adds one, and closed links stay listed until forgotten.
    for (const auto& link : sim.links) {
        if (link->closed) continue;
        if (link->tcp) {
            serve_tcp_link(sim, *link);
        } else {
            serve_pipe_link(sim, *link);
        }
    }
}

void sim_serve_timesync_datagrams(sim_tracker& sim) {
    for (;;) {
        uint8_t datagram[64];
        uint32_t got = 0;
        plat_socket_peer peer{};
        // A status other than PLAT_OK, an empty queue included, ends the turn. Datagrams of a
        // wrong length are turned down by sim_timesync_reply.
        if (plat_socket_receive_from(&sim.udp, datagram, sizeof datagram, &got, &peer) != PLAT_OK) return;
        std::vector<uint8_t> reply;
        if (sim_timesync_reply(sim, {datagram, got}, &reply)) {
            (void)plat_socket_send_to(&sim.udp, reply.data(), static_cast<uint32_t>(reply.size()), &peer);
        }
    }
}

// Releases the link's handles and payload but leaves the object in sim.links, so callers that are
// walking the list or hold a reference can go on. A second call returns at once.
void sim_close_link(sim_tracker& sim, sim_link& link) {
    if (link.closed) return;
    link.closed = true;
    link.subscriptions.clear();
    ztp_reader_free_payload(link.frames);
    plat_socket_close(&link.socket);
    plat_pipe_reader_close(&link.reader);
    plat_pipe_writer_close(&link.writer);
    sim.changed.notify_all();
}

// Destroys the closed links, so pointers from sim_find_link and references to them end here. It
// must not run while sim.links is being walked.
void sim_forget_closed_links(sim_tracker& sim) {
    std::erase_if(sim.links, [](const std::unique_ptr<sim_link>& link) { return link->closed; });
}

void sim_collect_wait_handles(sim_tracker& sim, std::vector<plat_wait_handle>& handles) {
    handles.push_back(plat_event_wait_handle(&sim.wake));
    if (sim.tcp_listening) handles.push_back(plat_socket_wait_handle(&sim.tcp_listener));
    if (sim.udp_bound) handles.push_back(plat_socket_wait_handle(&sim.udp));
    if (sim.pipe_accepting != nullptr) handles.push_back(plat_pipe_reader_wait_handle(&sim.pipe_accepting->reader));
    for (const auto& link : sim.links) {
        // The wake event and the listeners went in first, so they keep their places when the
        // number of links reaches the limit of one wait.
        if (handles.size() == plat_wait_max_handles) break;
        if (link->closed) continue;
        handles.push_back(link->tcp ? plat_socket_wait_handle(&link->socket)
                                    : plat_pipe_reader_wait_handle(&link->reader));
    }
}

bool sim_send_frame(sim_tracker& sim, sim_link& link, std::span<const uint8_t> frame) {
    // Under the silent fault an open link reports success though nothing is written, so callers
    // that count sent frames test the fault themselves.
    if (link.closed || sim.faults.silent) return !link.closed;
    if (!link.tcp && !plat_pipe_writer_is_open(&link.writer)) return false;
    const auto size = static_cast<uint32_t>(frame.size());
    uint32_t from = 0;
    std::vector<uint32_t> cuts = cut_points(sim, size);
    // The frame's end serves as the last cut: cuts 10 and 40 in 100 bytes send 0 to 10, 10 to 40
    // and 40 to 100. With no cuts the frame goes out whole.
    cuts.push_back(size);
    for (uint32_t to : cuts) {
        if (from > 0) plat_sleep_ms(1); // so that the pieces of a TCP frame leave as separate segments
        if (!send_piece(link, frame.data() + from, to - from)) {
            sim_close_link(sim, link);
            return false;
        }
        from = to;
    }
    return true;
}

// A failed send closes its link but does not take it off the list, so the walk stays valid and the
// other clients still get the frame.
void sim_broadcast(sim_tracker& sim, std::span<const uint8_t> frame) {
    for (const auto& link : sim.links) {
        if (!link->closed && link->hello_seen && link->channel == sim_channel_main) {
            (void)sim_send_frame(sim, *link, frame);
        }
    }
}

// Looking up by number lets work that was put off, such as a delayed answer, find out that its
// link has closed meanwhile.
sim_link* sim_find_link(sim_tracker& sim, uint32_t number) {
    for (const auto& link : sim.links) {
        if (link->number == number && !link->closed) return link.get();
    }
    return nullptr;
}
