/*
 * Measures a bare socket receiver on the calling thread. bench_floor_round connects, sends two
 * requests and then calls receive in a loop: receive waits in poll and appends what recv gives to
 * the link's buffer, and take_frames cuts whole frames out of it, pushing one latency and one
 * processing time per gaze sample. The first loop's figures are thrown away; the CPU clocks are
 * read around the second.
 */
#include "bench_floor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "bench_clock.h"
#include "legacy_ztp/wire/cursor.h"
#include "legacy_ztp/wire/fields.h"
#include "legacy_ztp/wire/frame_header.h"
#include "legacy_ztp/wire/requests.h"

namespace {

constexpr uint16_t tracker_port = 4455;
constexpr int silence_ms = 2000; // as for the library: a sender that stopped
// A frame must fit in this with its header: once the buffer is full without a whole frame in it,
// recv is given a length of zero and receive returns false.
constexpr std::size_t receive_room = 256 * 1024;

// Reads the big-endian bytes one at a time, so neither alignment nor the host's byte order
// matters: 00 00 01 02 gives 258.
uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The stamp of a gaze sample: the first column of its record, after the payload's two zero bytes.
bool gaze_stamp(uint8_t* payload, uint32_t size, int64_t* stamp) {
    ztp_cursor c{};
    ztp_cursor_init_filled(c, payload, size);
    uint32_t word = 0;
    uint32_t column = 0;
    // Each call moves the cursor on, so the order here is the record's layout. The first failure,
    // or a first column other than 1, ends the chain and the frame is not taken as a sample.
    return ztp_cursor_skip(c, ztp_prefix_bytes) == 0 && ztp_field_read_struct_header(c, &word) == 0 &&
           ztp_field_read_struct_header(c, &word) == 0 && ztp_field_read_u32(c, &column) == 0 && column == 1 &&
           ztp_field_read_s64(c, stamp) == 0;
}

struct floor_link {
    int fd = -1;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(receive_room);
    std::size_t held = 0;
    int64_t woke_us = 0;                // when the last poll returned
    std::vector<int64_t> processing_us; // for each sample, from then to its stamp read
    ~floor_link() {
        if (fd >= 0) close(fd);
    }
};

bool send_request(floor_link& link, const ztp_request& request, uint32_t transaction_id,
                  std::initializer_list<ztp_arg> args) {
    uint8_t frame[512];
    const uint64_t size = ztp_build(request, transaction_id, args, frame);
    // MSG_NOSIGNAL makes a closed connection a failed send instead of a SIGPIPE, which by default
    // ends the process. A short send counts as failure too.
    return size != 0 && send(link.fd, frame, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

// Takes every whole frame out of the link's bytes: responses count into *answered, gaze samples are stamped
// against `now_us`.
void take_frames(floor_link& link, uint32_t* answered, int64_t now_us, std::vector<int64_t>& latencies) {
    std::size_t at = 0;
    while (link.held - at >= ztp_header_bytes) {
        uint8_t* frame = link.bytes.data() + at;
        const uint32_t payload = be32(frame + 20);
        if (link.held - at < ztp_header_bytes + std::size_t{payload}) break;
        int64_t stamp = 0;
        if (be32(frame) == ZTP_LETTER_RESPONSE) ++*answered;
        if (be32(frame) == ZTP_LETTER_STREAM && gaze_stamp(frame + ztp_header_bytes, payload, &stamp)) {
            latencies.push_back(now_us - stamp);
            link.processing_us.push_back(now_us - link.woke_us);
        }
        at += ztp_header_bytes + payload;
    }
    // The unfinished tail moves to the front, where the next recv appends to it: with 100 bytes
    // held and one whole frame of 60, 40 bytes move and held becomes 40. The ranges can overlap,
    // hence memmove.
    std::memmove(link.bytes.data(), link.bytes.data() + at, link.held - at);
    link.held -= at;
}

// One wait and one read; false when the link fails or stays silent.
bool receive(floor_link& link, uint32_t* answered, std::vector<int64_t>& latencies) {
    pollfd p{link.fd, POLLIN, 0};
    if (poll(&p, 1, silence_ms) != 1) return false;
    link.woke_us = bench_clock_us();
    const ssize_t got = recv(link.fd, link.bytes.data() + link.held, link.bytes.size() - link.held, 0);
    if (got <= 0) return false;
    link.held += static_cast<std::size_t>(got);
    // The clock is read once after recv, so samples that came in the same read share one arrival
    // time.
    take_frames(link, answered, bench_clock_us(), latencies);
    return true;
}

} // namespace

bool bench_floor_round(const std::string& address, uint32_t warmup, uint32_t samples, bench_round& out,
                       std::string& error) {
    floor_link link;
    link.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(tracker_port);
    if (link.fd < 0 || inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1 ||
        connect(link.fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        error = "floor: cannot connect to " + address + ": " + std::strerror(errno);
        return false;
    }
    std::vector<int64_t> latencies;
    latencies.reserve(std::size_t{warmup} + samples + 64);
    uint32_t answered = 0;
    if (!send_request(link, ztp_request_hello, 1, {}) ||
        !send_request(link, ztp_request_subscribe, 2, {ztp_arg_stream(TRACKER_STREAM_GAZE)})) {
        error = "floor: cannot send its hello and subscription";
        return false;
    }
    while (answered < 2 || latencies.size() < warmup) {
        if (!receive(link, &answered, latencies)) {
            error = "floor: no answer or no samples from the sender";
            return false;
        }
    }
    // The two vectors are filled in step, one entry each per sample, so they are emptied together.
    latencies.clear();
    link.processing_us.clear();
    const int64_t cpu_from = bench_thread_cpu_ns();
    const int64_t system_from = bench_thread_system_ns();
    while (latencies.size() < samples) {
        if (!receive(link, &answered, latencies)) {
            error = "floor: the samples stopped";
            return false;
        }
    }
    out.cpu_ns = bench_thread_cpu_ns() - cpu_from;
    out.system_ns = bench_thread_system_ns() - system_from;
    // This can exceed `samples`, since the last read may complete several frames. It has to be
    // read before the move below empties the vector.
    out.samples = latencies.size();
    out.latency_us = std::move(latencies);
    out.processing_us = std::move(link.processing_us);
    return true;
}
