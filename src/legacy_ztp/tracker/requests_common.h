#pragma once
// What the request files share: the eye rule, and the requests that read or write one short text.

#include <cstdint>

#include "legacy_ztp/tracker/tracker_engine.h"
#include "legacy_ztp/tracker/tracker_log.h"
#include "legacy_ztp/tracker/tracker_requests.h"

// 1 and 2 name one eye; any other value stands for both.
[[nodiscard]] constexpr uint32_t tracker_reduce_eye(uint32_t eye) {
    return eye == 1 || eye == 2 ? eye : tracker_eye_both;
}

// The answer's one text, cut to 63 characters. 1 for a null output, reported under the request's name.
[[nodiscard]] inline tracker_error tracker_text_get(tracker_t* tracker, const tracker_request_spec& descriptor,
                                                    char* out) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (out == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, descriptor.name);
    auto read = [&](const ztp_message& response) {
        copy_string(out, response.params[0].value.string, tracker_name_bytes);
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, descriptor, {}, tracker_read(read));
}

// 1 for a null text, reported under the request's name.
[[nodiscard]] inline tracker_error tracker_text_set(tracker_t* tracker, const tracker_request_spec& descriptor,
                                                    const char* text) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (text == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, descriptor.name);
    return tracker_request(tracker, descriptor, {ztp_arg_string(text)});
}
