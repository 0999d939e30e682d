#include <cstring>

#include "context/codes.h"
#include "service_protocol/legacy_service_display.h"
#include "service_protocol/legacy_service_request.h"
#include "service_protocol/onsp_parse.h"

namespace {

constexpr code_map<onsp_status, legacy_service_result> from_status[] = {
    {ONSP_STATUS_SUCCESS, LEGACY_SERVICE_OK},
    {ONSP_STATUS_NOT_SUPPORTED, LEGACY_SERVICE_NOT_SUPPORTED},
    {ONSP_STATUS_NOT_SUPPORTED_6, LEGACY_SERVICE_NOT_SUPPORTED},
    {ONSP_STATUS_CONNECTION_FAILED, LEGACY_SERVICE_CONNECTION_FAILED},
    {ONSP_STATUS_ALREADY_STARTED, LEGACY_SERVICE_ALREADY_STARTED},
    {ONSP_STATUS_NOT_STARTED, LEGACY_SERVICE_NOT_STARTED},
    {ONSP_STATUS_OPERATION_FAILED, LEGACY_SERVICE_OPERATION_FAILED},
};

legacy_service_result result_of_status(uint32_t status) {
    return map_code(from_status, static_cast<onsp_status>(status), LEGACY_SERVICE_NOT_SENT);
}

// The capability flags by index, from the initialize reply's fields.
constexpr uint32_t capability_field[legacy_service_capability_count] = {
    ONSP_INITIALIZE_HEAD_POSE_OFFERED,
    ONSP_INITIALIZE_DISPLAY_INFO_OFFERED,
    ONSP_INITIALIZE_STREAM_STATUS_TAKEN,
    8,
    10,
    9,
    ONSP_INITIALIZE_STATISTICS_TAKEN,
    7,
};

struct waiter {
    legacy_service_t* s;
    uint32_t request_id;
    void* output;
    onsp_message_kind expected_kind;
    bool done;
    legacy_service_result result;
};

void finish(waiter& w, legacy_service_result result) {
    w.done = true;
    w.result = result;
}

// An id we asked for before this one: its reply came after its wait had given up.
bool earlier_request(uint32_t id, uint32_t current) {
    return static_cast<int32_t>(current - id) > 0;
}

void take_initialize_reply(waiter& w, const onsp_initialize_reply& reply) {
    auto* capabilities = static_cast<uint8_t*>(w.output);
    for (uint32_t i = 0; i < legacy_service_capability_count; ++i) {
        legacy_service_capability_flag(capabilities[i]).store(reply.flag[capability_field[i]] == 1 ? 1 : 0);
    }
    finish(w, result_of_status(reply.status));
}

void take_display_info(waiter& w, const onsp_display_info& reply) {
    if (reply.status != ONSP_STATUS_SUCCESS) return finish(w, result_of_status(reply.status));
    legacy_service_display_info found{};
    if (!find_display_adapter(found.adapter_name, reply.monitor_id)) return finish(w, LEGACY_SERVICE_FAILURE);
    found.value_2 = reply.value_2;
    found.value_3 = reply.value_3;
    *static_cast<legacy_service_display_info*>(w.output) = found;
    finish(w, LEGACY_SERVICE_OK);
}

void on_reply(const onsp_message* message, void* user) {
    auto& w = *static_cast<waiter*>(user);
    // Whatever follows the reply in the same read answers nothing we asked.
    if (w.done) return;
    if (message->request_id != w.request_id) {
        if (!earlier_request(message->request_id, w.request_id)) finish(w, LEGACY_SERVICE_WRONG_REQUEST_ID);
        return;
    }
    // A waiter that expects a record must not take a bare status for it: its output would stay unwritten.
    const bool wants_record = w.expected_kind != ONSP_MESSAGE_NONE;
    switch (message->kind) {
    case ONSP_MESSAGE_NOT_SUPPORTED: return finish(w, LEGACY_SERVICE_NOT_SUPPORTED);
    case ONSP_MESSAGE_INITIALIZE_REPLY:
        if (w.expected_kind != ONSP_MESSAGE_INITIALIZE_REPLY) return finish(w, LEGACY_SERVICE_WRONG_KIND);
        return take_initialize_reply(w, message->initialize_reply);
    case ONSP_MESSAGE_DISPLAY_INFO_REPLY:
        if (w.expected_kind != ONSP_MESSAGE_DISPLAY_INFO_REPLY) return finish(w, LEGACY_SERVICE_WRONG_KIND);
        return take_display_info(w, message->display_info);
    case ONSP_MESSAGE_HEAD_POSE_START_REPLY:
    case ONSP_MESSAGE_HEAD_POSE_STOP_REPLY:
    case ONSP_MESSAGE_DEVICE_LIST_CHANGES_START_REPLY:
    case ONSP_MESSAGE_SEND_STATISTICS_REPLY:
    case ONSP_MESSAGE_STATUS_36:
    case ONSP_MESSAGE_UNREAD_39: // its status is not read, so it decodes as success
    case ONSP_MESSAGE_UNREAD_25:
    case ONSP_MESSAGE_NOTIFY_STREAM_STATUS_REPLY: // carries nothing at all
        return finish(w, wants_record ? LEGACY_SERVICE_WRONG_KIND : result_of_status(message->reply.status));
    default: return finish(w, LEGACY_SERVICE_WRONG_KIND);
    }
}

bool on_reply_data(const void* data, size_t size, void* user) {
    auto& w = *static_cast<waiter*>(user);
    switch (onsp_parse_message(w.s->requests, data, size, &on_reply, &w)) {
    case ONSP_ERROR_NO_ERROR:
    case ONSP_ERROR_NEED_MORE_DATA: break; // a partial frame stays with the parser for the next read
    case ONSP_ERROR_ALLOCATION_FAILED:
        if (!w.done) finish(w, LEGACY_SERVICE_RESOURCES);
        break;
    default:
        if (!w.done) finish(w, LEGACY_SERVICE_INVALID_DATA);
        break;
    }
    return !w.done;
}

} // namespace

void legacy_service_send(const void* frame, size_t size, void* user) {
    auto* sender = static_cast<legacy_service_sender*>(user);
    // After a failed reconnect there is no channel: that is a lost connection, not a request gone wrong.
    if (sender->s->request_channel == nullptr) {
        sender->status = TRANSPORT_ERROR_CONNECTION_FAILED;
        return;
    }
    sender->status = size == 0 ? TRANSPORT_ERROR_INVALID_PARAMETER
                               : transport_send(sender->s->request_channel, frame, static_cast<int64_t>(size),
                                                legacy_service_send_timeout_us);
}

legacy_service_result legacy_service_wait_reply(legacy_service_t* s, uint32_t request_id, void* output,
                                                onsp_message_kind expected_kind) {
    transport_waitable* channel = transport_get_waitable(s->request_channel);
    const uint64_t deadline = sif_clock_us(s->sif) + legacy_service_reply_timeout_us;
    while (sif_clock_us(s->sif) < deadline) {
        switch (transport_wait_any(&channel, 1, legacy_service_wait_slice_us, nullptr)) {
        case TRANSPORT_ERROR_NO_ERROR: break;
        case TRANSPORT_ERROR_TIMED_OUT: continue;
        default: return LEGACY_SERVICE_CONNECTION_FAILED;
        }
        waiter w{s, request_id, output, expected_kind, false, LEGACY_SERVICE_OK};
        const transport_error processed = transport_process(s->request_channel, &on_reply_data, &w);
        if (w.done) return w.result;
        if (processed != TRANSPORT_ERROR_NO_ERROR) return LEGACY_SERVICE_CONNECTION_FAILED;
    }
    return LEGACY_SERVICE_TIMED_OUT;
}
