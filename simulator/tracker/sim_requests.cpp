// Taking a request: its payload is read by the codec's own request descriptor, the faults decide whether and
// when it is answered, and its handler (the hello and the realm here, the rest in the answer files) answers.

#include <algorithm>
#include <cstring>

#include "legacy_ztp/wire/md5.h"
#include "simulator/tracker/sim_answers.h"

namespace {

// Reads one field of the given kind and returns 0 on success, as the codec's readers do. A kind
// outside the switch falls through to -1, which read_args turns into a refused request.
int read_arg(ztp_cursor& cursor, ztp_arg_kind kind, ztp_arg* arg, sim_args& args) {
    arg->kind = kind;
    switch (kind) {
    case ZTP_ARG_U32: return ztp_field_read_u32(cursor, &arg->u32);
    case ZTP_ARG_FIXED_FLOAT: return ztp_field_read_fixed_float(cursor, &arg->f32);
    case ZTP_ARG_FIXED_DOUBLE: return ztp_field_read_fixed_double(cursor, &arg->f64);
    case ZTP_ARG_STRING: return ztp_field_read_string(cursor, &arg->text);
    case ZTP_ARG_BLOB: {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (ztp_field_read_blob(cursor, &data, &size) != 0) return -1;
        // Only the pointer and the size are kept, no copy is made here.
        arg->bytes = {data, size};
        return 0;
    }
    case ZTP_ARG_U32_ARRAY: {
        if (sim_read_u32_array(cursor, args.array, &args.array_count) != 0) return -1;
        // The cap bounds both the span and the loop in hello. The array lives in args and not in
        // the value, so a request has room for one array field; a second would overwrite the
        // first.
        args.array_count = std::min(args.array_count, sim_offered_versions_max);
        arg->u32s = {args.array, args.array_count};
        return 0;
    }
    case ZTP_ARG_POINT3: {
        ztp_point3d point{};
        if (ztp_struct_read(cursor, ztp_point3d_layout, &point) != 0) return -1;
        arg->point[0] = point.x, arg->point[1] = point.y, arg->point[2] = point.z;
        return 0;
    }
    case ZTP_ARG_U32_PAIR: {
        ztp_u32_pair pair{};
        if (ztp_struct_read(cursor, ztp_u32_pair_layout, &pair) != 0) return -1;
        arg->pair[0] = pair.first, arg->pair[1] = pair.second;
        return 0;
    }
    case ZTP_ARG_LIST_HEADER: return ztp_field_read_list_header(cursor, &arg->list.count, &arg->list.item_type);
    case ZTP_ARG_STREAM: {
        uint32_t opcode = 0;
        if (ztp_field_read_u32(cursor, &opcode) != 0) return -1;
        // The wire names a stream by its opcode, while handlers work with the stream type.
        arg->stream = ztp_stream_type_from_opcode(opcode);
        return 0;
    }
    }
    return -1;
}

// Reads every field the descriptor names, fixed ones included, and nothing more may follow.
bool read_args(ztp_cursor& cursor, const ztp_request& request, sim_args& args) {
    for (uint32_t i = 0; i < request.field_count; ++i) {
        if (read_arg(cursor, request.fields[i].kind, &args.values[i], args) != 0) return false;
    }
    args.count = request.field_count;
    // Leftover bytes fail the read just as a missing field does, and the caller then answers
    // SIM_STATUS_INVALID_PARAMETER without running the handler.
    return cursor.readable == 0;
}

// The newest version both sides speak; a tracker newer than every offered one still answers the newest offered.
uint32_t hello(sim_tracker& sim, sim_link& link, const sim_args& args, sim_out& out) {
    // Zero means that nothing fits. With protocol version 4 and offers 2, 3 and 5, the 5 is passed
    // over and 3 is chosen; with an offer of 5 alone the request is refused and link.version stays
    // as it was.
    uint32_t chosen = 0;
    for (uint32_t i = 0; i < args.array_count; ++i) {
        if (args.array[i] <= sim.protocol_version) chosen = std::max(chosen, args.array[i]);
    }
    if (chosen == 0) return SIM_STATUS_NOT_SUPPORTED;
    // The link keeps the version really chosen even when the hello_version fault puts another
    // number in the answer, so later checks against min_version are not affected by the fault.
    link.version = chosen;
    out.u32(sim.faults.hello_version != 0 ? sim.faults.hello_version : chosen);
    return SIM_STATUS_OK;
}

// Whether a realm is announced, and its id, belong to the tracker; whether it is open belongs to
// the asking link, so two clients can get different answers.
uint32_t realm_state(sim_tracker& sim, sim_link& link, const sim_args&, sim_out& out) {
    out.u32(sim.realm.announced ? 1 : 0);
    out.u32(sim.realm.realm_id);
    out.u32(link.realm_open ? 1 : 0);
    return SIM_STATUS_OK;
}

// Hands out the two words and the challenge, which realm_response expects back as the same words
// and a keyed digest of the challenge. Nothing is stored on the link here, so realm_response does
// not check that this step came first.
uint32_t open_realm(sim_tracker& sim, sim_link&, const sim_args& args, sim_out& out) {
    if (!sim.realm.announced || args.values[0].u32 != sim.realm.realm_id) return SIM_STATUS_INVALID_PARAMETER;
    out.u32(sim.realm.challenge_words[0]);
    out.u32(sim.realm.challenge_words[1]);
    out.blob({reinterpret_cast<const uint8_t*>(sim.realm.challenge.data()), sim.realm.challenge.size()});
    return SIM_STATUS_OK;
}

// A wrong digest or words that are not those of the challenge refuse the answer as an invalid parameter.
uint32_t realm_response(sim_tracker& sim, sim_link& link, const sim_args& args, sim_out&) {
    // The expected digest is the HMAC-MD5 of the challenge under the realm's key.
    uint8_t expected[md5_digest_bytes];
    hmac_md5({reinterpret_cast<const uint8_t*>(sim.realm.challenge.data()), sim.realm.challenge.size()}, sim.realm.key,
             expected);
    const ztp_bytes_arg& digest = args.values[2].bytes;
    const bool words_match =
        args.values[0].u32 == sim.realm.challenge_words[0] && args.values[1].u32 == sim.realm.challenge_words[1];
    // The size is tested before memcmp, so a short or empty digest is refused without reading past
    // its end.
    if (!sim.realm.announced || !words_match || digest.size != md5_digest_bytes ||
        std::memcmp(digest.data, expected, md5_digest_bytes) != 0) {
        return SIM_STATUS_INVALID_PARAMETER;
    }
    // Opens the realm for this link alone; other links have to give their own answer.
    link.realm_open = true;
    ++sim.realm_openings;
    return SIM_STATUS_OK;
}

} // namespace

// The hello and the realm exchanges.
const sim_request_rule session_rules_table[] = {
    {&ztp_request_hello, sim_protocol_oldest, hello},
    {&ztp_request_get_realm_state, sim_protocol_oldest, realm_state},
    {&ztp_request_open_realm, sim_protocol_oldest, open_realm},
    {&ztp_request_realm_response, sim_protocol_oldest, realm_response},
};
const std::span<const sim_request_rule> sim_session_rules = session_rules_table;

namespace {

// Searches the four tables in turn and returns the first rule with this opcode, or null, which
// sim_handle_request answers as not supported. The pointer refers to the tables themselves.
const sim_request_rule* rule_of(uint32_t opcode) {
    for (std::span<const sim_request_rule> table :
         {sim_session_rules, sim_calibration_rules, sim_device_rules, sim_settings_rules}) {
        for (const sim_request_rule& rule : table) {
            if (rule.request->opcode == opcode) return &rule;
        }
    }
    return nullptr;
}

// These four requests stay available while the realm is closed; without them a client could never
// open it.
bool realm_exchange(uint32_t opcode) {
    return opcode == ZTP_OPCODE_HELLO || opcode == ZTP_OPCODE_GET_REALM_STATE || opcode == ZTP_OPCODE_OPEN_REALM ||
           opcode == ZTP_OPCODE_REALM_RESPONSE;
}

// A payload that fits no response schema: nothing the client reads is a u64.
void write_malformed(sim_out& out) {
    // The field is whole in itself: a type byte, a length of 8 and eight value bytes. Only its
    // type is out of place.
    out.check(ztp_cursor_put_u8(*out.cursor, ZTP_FIELD_U64));
    out.check(ztp_cursor_put_u32(*out.cursor, 8));
    out.check(ztp_cursor_put_u64(*out.cursor, 0x5151515151515151));
}

// Rebuilds the request from the parsed header and the payload. For a payload of 12 bytes the
// result is ztp_header_bytes + 12 long.
std::vector<uint8_t> recorded_frame(const ztp_frame_reader& frames) {
    std::vector<uint8_t> bytes(ztp_header_bytes + frames.header.payload_size);
    ztp_cursor cursor{};
    ztp_cursor_init(cursor, bytes.data(), static_cast<uint32_t>(bytes.size()));
    (void)ztp_header_put(cursor, frames.header);
    if (frames.header.payload_size > 0) {
        std::memcpy(bytes.data() + ztp_header_bytes, frames.payload_cursor.data, frames.header.payload_size);
    }
    return bytes;
}

// The answer's room: the largest blob any answer carries, besides what the fields take.
std::size_t answer_capacity(const sim_tracker& sim, const ztp_frame_header& request) {
    constexpr std::size_t fields_bytes = 64 * 1024;
    return fields_bytes + request.payload_size + sim.state.calibration_data.size() + sim.state.diagnostics_data.size() +
           sim.realm.challenge.size();
}

} // namespace

void sim_handle_request(sim_tracker& sim, sim_link& link) {
    const ztp_frame_header& header = link.frames.header;
    // Recording comes before the faults, so requests that are dropped or refused are in the list
    // too.
    sim.requests.push_back({header.opcode, header.transaction_id, link.number, recorded_frame(link.frames)});
    sim.changed.notify_all();
    // Counts recorded frames from 1: with 3, the third frame is recorded and then the link closes
    // without an answer. The list is never empty here, so 0 turns the fault off.
    if (sim.requests.size() == sim.faults.drop_at_request) {
        sim_close_link(sim, link);
        return;
    }
    // Frames of another kind stay in the record but get no answer.
    if (header.kind != ZTP_LETTER_REQUEST) return;
    if (sim.faults.drop_on.count(header.opcode) != 0) {
        sim_close_link(sim, link);
        return;
    }

    sim_frame answer(answer_capacity(sim, header));
    uint32_t status = SIM_STATUS_OK;
    const sim_request_rule* rule = rule_of(header.opcode);
    // The tests run from the strongest: an injected status, then version, realm and the malformed
    // answer. In all of these the handler does not run, so the tracker's state stays unchanged.
    const auto injected = sim.faults.error_status.find(header.opcode);
    if (injected != sim.faults.error_status.end()) {
        status = injected->second;
    } else if (rule == nullptr || (header.opcode != ZTP_OPCODE_HELLO && link.version < rule->min_version)) {
        status = SIM_STATUS_NOT_SUPPORTED;
    } else if (sim.realm.announced && !link.realm_open && sim.realm.closed_status != SIM_STATUS_OK &&
               !realm_exchange(header.opcode)) {
        status = sim.realm.closed_status;
    } else if (sim.faults.malformed_response.count(header.opcode) != 0) {
        write_malformed(answer.out);
    } else {
        ztp_cursor payload{};
        ztp_cursor_init(payload, nullptr, 0);
        // An empty payload uses the empty cursor set up above and not the reader's. The cursor is
        // copied, so reading the arguments does not move the reader's own.
        if (header.payload_size > 0) payload = link.frames.payload_cursor;
        sim_args args;
        status = read_args(payload, *rule->request, args) ? rule->handler(sim, link, args, answer.out)
                                                          : SIM_STATUS_INVALID_PARAMETER;
    }
    std::vector<uint8_t> frame;
    // When the answer cannot be completed, the client still gets a response with its transaction
    // id, carrying SIM_STATUS_INTERNAL and no fields, and is not left waiting.
    if (answer.finish(ZTP_LETTER_RESPONSE, header.transaction_id, header.opcode, status)) {
        frame = std::move(answer.bytes);
    } else {
        sim_frame failure(0);
        (void)failure.finish(ZTP_LETTER_RESPONSE, header.transaction_id, header.opcode, SIM_STATUS_INTERNAL);
        frame = std::move(failure.bytes);
    }

    std::vector<ztp_opcode> notifications;
    // Taking the whole list empties it for the next request, so a change is announced once.
    notifications.swap(sim.pending_notifications);
    const auto late = sim.faults.delay_ms.find(header.opcode);
    if (late != sim.faults.delay_ms.end()) {
        // The fault counts milliseconds and the clock microseconds, so 250 becomes 250000. The
        // link is kept by number because it may be gone when the answer falls due.
        sim.delayed.push_back(
            {sim_tracker_pc_clock_us() + int64_t{late->second} * 1000, link.number, std::move(frame)});
    } else {
        // The announcements of a change leave with its answer in one write, so that a client on TCP does not
        // wait out its delayed acknowledgement for them.
        for (ztp_opcode opcode : notifications) {
            std::vector<uint8_t> notification;
            if (sim_build_notification(sim, opcode, &notification)) {
                frame.insert(frame.end(), notification.begin(), notification.end());
            }
        }
        (void)sim_send_frame(sim, link, frame);
    }
    for (const auto& other : sim.links) {
        // The requester was told above unless its answer was put off. In that case it gets the
        // notifications here, ahead of the answer.
        const bool already_told = late == sim.faults.delay_ms.end() && other.get() == &link;
        if (already_told || other->closed || !other->hello_seen || other->channel != sim_channel_main) continue;
        for (ztp_opcode opcode : notifications) {
            std::vector<uint8_t> notification;
            if (sim_build_notification(sim, opcode, &notification)) (void)sim_send_frame(sim, *other, notification);
        }
    }
}
