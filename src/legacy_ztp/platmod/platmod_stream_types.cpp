// Which streams the tracker offers, by its cached list, and the three numberings a stream goes by.

#include "legacy_ztp/platmod/platmod_internal.h"
#include "legacy_ztp/platmod/platmod_log.h"
#include "legacy_ztp/platmod/platmod_models.h"

namespace {

constexpr uint32_t api_head_pose = 10;
constexpr uint32_t api_digital_syncport = 9;
constexpr uint32_t api_custom_alias = 12;
constexpr uint32_t api_other_stream = 14;

struct wanted_columns {
    const uint32_t* ids;
    int32_t count;
    uint32_t matched;
};

void count_matching_stream_columns(const tracker_stream_column_record* record, void* user) {
    auto* wanted = static_cast<wanted_columns*>(user);
    for (int32_t i = 0; i < wanted->count; ++i) {
        if (wanted->ids[i] == record->column_id) ++wanted->matched;
    }
}

uint32_t api_type_from_enumerated(uint32_t type) {
    if (type >= 1 && type <= 11) return type;
    return type == TRACKER_ENUMERATED_STREAM_OPCODE_1283 ? api_other_stream : 0;
}

struct stream_type_receiver {
    zorva_stream_type_receiver_t fn;
    void* user;
};

void forward_stream_type(const tracker_stream_type_record* record, void* user) {
    const auto* receiver = static_cast<const stream_type_receiver*>(user);
    zorva_stream_type_t out{};
    out.stream_type = api_type_from_enumerated(record->stream_type);
    out.second_word = record->word;
    copy_text(out.first_string, record->text_1, sizeof out.first_string);
    copy_text(out.second_string, record->text_2, sizeof out.second_string);
    receiver->fn(&out, receiver->user);
}

struct column_receiver {
    zorva_stream_type_column_receiver_t fn;
    void* user;
};

void forward_stream_type_column(const tracker_stream_column_record* record, void* user) {
    const auto* receiver = static_cast<const column_receiver*>(user);
    zorva_stream_type_column_t out{};
    out.column_id = record->column_id;
    out.second_word = record->word_2;
    out.third_word = record->word_3;
    copy_text(out.first_string, record->text_1, sizeof out.first_string);
    copy_text(out.second_string, record->text_2, sizeof out.second_string);
    receiver->fn(&out, receiver->user);
}

} // namespace

bool stream_type_supported(const platmod_t* p, uint32_t type) {
    if ((type == TRACKER_ENUMERATED_STREAM_IMAGE || type == TRACKER_ENUMERATED_STREAM_CLEAN_IR) &&
        starts_with(p->identity[0], platmod_model_settings.without_images)) {
        return false;
    }
    const int32_t stored =
        p->stream_type_count < platmod_stream_types_max ? p->stream_type_count : platmod_stream_types_max;
    for (int32_t i = 0; i < stored; ++i) {
        if (p->stream_types[i].stream_type == type) return true;
    }
    return false;
}

bool stream_type_has_columns(platmod_t* p, uint32_t type, const uint32_t* wanted, int32_t count) {
    if (!stream_type_supported(p, type)) return false;
    wanted_columns context{wanted, count, 0};
    const tracker_error result = tracker_enumerate_stream_type_columns(
        p->tracker, static_cast<tracker_enumerated_stream_type>(type), &count_matching_stream_columns, &context);
    return result == TRACKER_ERROR_NO_ERROR && context.matched == static_cast<uint32_t>(count < 0 ? 0 : count);
}

uint32_t tracker_stream_type_from_api(uint32_t api_type) {
    if (api_type == api_custom_alias) return TRACKER_ENUMERATED_STREAM_CUSTOM;
    if (api_type == api_other_stream) return TRACKER_ENUMERATED_STREAM_OPCODE_1283;
    if (api_type >= 1 && api_type <= 11 && api_type != api_head_pose) return api_type;
    return TRACKER_ENUMERATED_STREAM_NONE;
}

uint32_t legacy_api_stream_supported(const platmod_t* p, uint32_t api_type) {
    if (api_type == api_head_pose) return platmod_head_pose_available(p) ? 1 : 0;
    if (api_type == api_digital_syncport) return platmod_has_syncport_source(p) ? 1 : 0;
    return stream_type_supported(p, tracker_stream_type_from_api(api_type)) ? 1 : 0;
}

bool platmod_has_syncport_source(const platmod_t* p) {
    return p->syncport_source != PLATMOD_SOURCE_NONE;
}

zorva_error_t platmod_ztp_enumerate_stream_types(platmod_t* p, zorva_stream_type_receiver_t fn, void* user) {
    stream_type_receiver receiver{fn, user};
    const zorva_error_t result =
        map_ztp_request(tracker_enumerate_stream_types(p->tracker, &forward_stream_type, &receiver));
    return result == ZORVA_ERROR_NO_ERROR ? result : PLATMOD_ZTP_FAIL(p, result, "platmod_ztp_enumerate_stream_types");
}

zorva_error_t platmod_ztp_enumerate_stream_type_columns(platmod_t* p, uint32_t api_type,
                                                        zorva_stream_type_column_receiver_t fn, void* user) {
    constexpr const char* name = "platmod_ztp_enumerate_stream_type_columns";
    if (api_type == api_head_pose) return PLATMOD_ZTP_FAIL(p, ZORVA_ERROR_NOT_SUPPORTED, name);
    column_receiver receiver{fn, user};
    const zorva_error_t result = map_ztp_request(tracker_enumerate_stream_type_columns(
        p->tracker, static_cast<tracker_enumerated_stream_type>(tracker_stream_type_from_api(api_type)),
        &forward_stream_type_column, &receiver));
    return result == ZORVA_ERROR_NO_ERROR ? result : PLATMOD_ZTP_FAIL(p, result, name);
}
