// Subscriptions, the stream-type and column lists, and extensions.
#include "legacy_ztp/tracker/tracker_engine.h"
#include "legacy_ztp/tracker/tracker_log.h"
#include "legacy_ztp/tracker/tracker_requests.h"

namespace {

constexpr tracker_request_spec subscribe{.name = "tracker_subscribe", .request = &ztp_request_subscribe};
constexpr tracker_request_spec unsubscribe{.name = "tracker_unsubscribe", .request = &ztp_request_unsubscribe};

constexpr uint32_t lists = TRACKER_REQUEST_LOG_FAILURE | TRACKER_REQUEST_DELIVERS;
constexpr tracker_request_spec stream_types{.name = "tracker_enumerate_stream_types",
                                            .request = &ztp_request_enumerate_stream_types,
                                            .flags = lists,
                                            .param_count = 1,
                                            .types = {ZTP_VALUE_STREAM_TYPE_LIST}};
constexpr tracker_request_spec stream_columns{.name = "tracker_enumerate_stream_type_columns",
                                              .request = &ztp_request_enumerate_stream_type_columns,
                                              .flags = lists,
                                              .param_count = 1,
                                              .types = {ZTP_VALUE_STREAM_COLUMN_LIST}};
constexpr tracker_request_spec extensions{.name = "tracker_enumerate_extensions",
                                          .request = &ztp_request_enumerate_extensions,
                                          .flags = lists,
                                          .param_count = 1,
                                          .types = {ZTP_VALUE_EXTENSION_LIST}};
constexpr tracker_request_spec enabled_extensions{.name = "tracker_enumerate_enabled_extensions",
                                                  .request = &ztp_request_enumerate_enabled_extensions,
                                                  .flags = lists,
                                                  .param_count = 1,
                                                  .types = {ZTP_VALUE_EXTENSION_LIST}};
constexpr tracker_request_spec enable_extension{.name = "tracker_enable_extension",
                                                .request = &ztp_request_enable_extension};

tracker_error list_extensions(tracker_t* tracker, const tracker_request_spec& descriptor, tracker_extension_fn receiver,
                              void* user) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (receiver == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, descriptor.name);
    auto read = [&](const ztp_message& response) {
        const ztp_list<ztp_extension_record>& list = response.params[0].value.extensions;
        for (uint32_t i = 0; i < list.count; ++i) {
            tracker_extension_record record{list.items[i].word_1, list.items[i].word_2, {}, list.items[i].word_3};
            copy_string(record.name, list.items[i].name, sizeof record.name);
            receiver(&record, user);
        }
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, descriptor, {}, tracker_read(read));
}

} // namespace

#define TRACKER_STREAM_PAIR(stream, type)                                     \
    tracker_error tracker_##stream##_subscribe(tracker_t* tracker) {          \
        return tracker_request(tracker, subscribe, {ztp_arg_stream(type)});   \
    }                                                                         \
    tracker_error tracker_##stream##_unsubscribe(tracker_t* tracker) {        \
        return tracker_request(tracker, unsubscribe, {ztp_arg_stream(type)}); \
    }

TRACKER_STREAM_PAIR(gaze, TRACKER_STREAM_GAZE)
TRACKER_STREAM_PAIR(image, TRACKER_STREAM_IMAGE)
TRACKER_STREAM_PAIR(clean_ir, TRACKER_STREAM_CLEAN_IR)
TRACKER_STREAM_PAIR(presence, TRACKER_STREAM_PRESENCE)
TRACKER_STREAM_PAIR(wearable, TRACKER_STREAM_WEARABLE)
TRACKER_STREAM_PAIR(custom_stream, TRACKER_STREAM_CUSTOM)
TRACKER_STREAM_PAIR(diagnostics_image, TRACKER_STREAM_DIAGNOSTICS_IMAGE)
TRACKER_STREAM_PAIR(digital_syncport, TRACKER_STREAM_DIGITAL_SYNCPORT)
TRACKER_STREAM_PAIR(image_collection, TRACKER_STREAM_IMAGE_COLLECTION)

tracker_error tracker_enumerate_stream_types(tracker_t* tracker, tracker_stream_type_fn callback, void* user) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (callback == nullptr) {
        return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, stream_types.name);
    }
    auto read = [&](const ztp_message& response) {
        const ztp_list<ztp_stream_type_record>& list = response.params[0].value.stream_types;
        for (uint32_t i = 0; i < list.count; ++i) {
            const ztp_stream_type_record& item = list.items[i];
            tracker_stream_type_record record{ztp_stream_type_to_enumerated(item.stream_type), item.word, {}, {}};
            copy_string(record.text_1, item.text_1, sizeof record.text_1);
            copy_string(record.text_2, item.text_2, sizeof record.text_2);
            callback(&record, user);
        }
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, stream_types, {}, tracker_read(read));
}

tracker_error tracker_enumerate_stream_type_columns(tracker_t* tracker, tracker_enumerated_stream_type type,
                                                    tracker_stream_column_fn callback, void* user) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (callback == nullptr) {
        return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, stream_columns.name);
    }
    auto read = [&](const ztp_message& response) {
        const ztp_list<ztp_stream_column_record>& list = response.params[0].value.stream_columns;
        for (uint32_t i = 0; i < list.count; ++i) {
            const ztp_stream_column_record& item = list.items[i];
            tracker_stream_column_record record{item.column_id, item.word_2, item.word_3, {}, {}};
            copy_string(record.text_1, item.text_1, sizeof record.text_1);
            copy_string(record.text_2, item.text_2, sizeof record.text_2);
            callback(&record, user);
        }
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, stream_columns, {ztp_arg_stream(ztp_stream_type_from_enumerated(type))},
                           tracker_read(read));
}

tracker_error tracker_enumerate_extensions(tracker_t* tracker, tracker_extension_fn receiver, void* user) {
    return list_extensions(tracker, extensions, receiver, user);
}

tracker_error tracker_enumerate_enabled_extensions(tracker_t* tracker, tracker_extension_fn receiver, void* user) {
    return list_extensions(tracker, enabled_extensions, receiver, user);
}

tracker_error tracker_enable_extension(tracker_t* tracker, uint32_t extension) {
    return tracker_request(tracker, enable_extension, {ztp_arg_u32(extension)});
}
