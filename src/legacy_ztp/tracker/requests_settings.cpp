// The tracker's working settings: output frequency in both generations, eye, lenses, power, pause,
// illumination, low blink and face type.
#include <cstring>

#include "legacy_ztp/tracker/requests_common.h"

namespace {

// Reads, writes and lists the tracker's settings by passing constant specs to tracker_request,
// with a reader lambda wherever an answer is expected. Single texts go through tracker_text_get
// and tracker_text_set, and lists are handed to the caller's function one item at a time.
// Frequencies exist in two forms, a single float and a pair of integers whose order on the wire is
// the reverse of the parameter order here. Low blink is the one setting that needs a step
// beforehand: its extension is enabled before the request goes out.
constexpr uint32_t logged = TRACKER_REQUEST_LOG_FAILURE;
// Used by the specs that list values, whose readers call the caller's function for each item
// instead of filling a buffer.
constexpr uint32_t delivered = TRACKER_REQUEST_LOG_FAILURE | TRACKER_REQUEST_DELIVERS;
constexpr uint32_t low_blink_extension = 1;
// Pause and resume share one request, and this argument is what tells them apart.
constexpr uint32_t paused_value = 1;
constexpr uint32_t resumed_value = 0;

constexpr tracker_request_spec get_frequency{.name = "tracker_get_output_frequency",
                                             .request = &ztp_request_get_output_frequency,
                                             .flags = logged,
                                             .param_count = 1,
                                             .types = {ZTP_VALUE_FLOAT}};
constexpr tracker_request_spec set_frequency{.name = "tracker_set_output_frequency",
                                             .request = &ztp_request_set_output_frequency};
constexpr tracker_request_spec list_frequencies{.name = "tracker_enumerate_output_frequencies",
                                                .request = &ztp_request_enumerate_output_frequencies,
                                                .flags = delivered,
                                                .param_count = 1,
                                                .types = {ZTP_VALUE_FLOAT_ARRAY}};
// One parameter holds both numbers, so param_count is 1 although the getter fills two outputs.
constexpr tracker_request_spec get_pair{.name = "tracker_get_frequencies",
                                        .request = &ztp_request_get_frequencies,
                                        .flags = logged,
                                        .param_count = 1,
                                        .types = {ZTP_VALUE_U32_PAIR}};
constexpr tracker_request_spec set_pair{.name = "tracker_set_frequencies", .request = &ztp_request_set_frequencies};
constexpr tracker_request_spec list_pairs{.name = "tracker_enumerate_frequencies",
                                          .request = &ztp_request_enumerate_frequencies,
                                          .flags = delivered,
                                          .param_count = 1,
                                          .types = {ZTP_VALUE_U32_PAIR_LIST}};
// The getter and the setter carry the same minimum protocol, so the two stay available together.
constexpr tracker_request_spec get_eye{.name = "tracker_get_enabled_eye",
                                       .request = &ztp_request_get_enabled_eye,
                                       .min_version = TRACKER_PROTOCOL_7,
                                       .flags = logged,
                                       .param_count = 1,
                                       .types = {ZTP_VALUE_U32}};
constexpr tracker_request_spec set_eye{
    .name = "tracker_set_enabled_eye", .request = &ztp_request_set_enabled_eye, .min_version = TRACKER_PROTOCOL_7};
// Two points make up the six floats of the public array.
constexpr tracker_request_spec get_lenses{.name = "tracker_get_lens_configuration",
                                          .request = &ztp_request_get_lens_configuration,
                                          .flags = logged,
                                          .param_count = 2,
                                          .types = {ZTP_VALUE_POINT3, ZTP_VALUE_POINT3}};
constexpr tracker_request_spec set_lenses{.name = "tracker_set_lens_configuration",
                                          .request = &ztp_request_set_lens_configuration};
constexpr tracker_request_spec power_save_on{.name = "tracker_power_save_activate",
                                             .request = &ztp_request_power_save_activate,
                                             .min_version = TRACKER_PROTOCOL_3,
                                             .flags = logged};
constexpr tracker_request_spec power_save_off{.name = "tracker_power_save_deactivate",
                                              .request = &ztp_request_power_save_deactivate,
                                              .min_version = TRACKER_PROTOCOL_3,
                                              .flags = logged};
constexpr tracker_request_spec remote_wake_on{.name = "tracker_remote_wake_activate",
                                              .request = &ztp_request_remote_wake_activate,
                                              .min_version = TRACKER_PROTOCOL_3,
                                              .flags = logged};
constexpr tracker_request_spec remote_wake_off{.name = "tracker_remote_wake_deactivate",
                                               .request = &ztp_request_remote_wake_deactivate,
                                               .min_version = TRACKER_PROTOCOL_3,
                                               .flags = logged};
// Has the same request, version and flags as resume_device; the separate spec gives each call its
// own name.
constexpr tracker_request_spec pause_device{.name = "tracker_pause_device",
                                            .request = &ztp_request_set_paused,
                                            .min_version = TRACKER_PROTOCOL_4,
                                            .flags = logged};
constexpr tracker_request_spec resume_device{.name = "tracker_resume_device",
                                             .request = &ztp_request_set_paused,
                                             .min_version = TRACKER_PROTOCOL_4,
                                             .flags = logged};
// The single string is what tracker_text_get expects, as it reads params[0] as text without
// looking at the type.
constexpr tracker_request_spec get_illumination{.name = "tracker_get_illumination_mode",
                                                .request = &ztp_request_get_illumination_mode,
                                                .flags = logged,
                                                .param_count = 1,
                                                .types = {ZTP_VALUE_STRING}};
constexpr tracker_request_spec set_illumination{.name = "tracker_set_illumination_mode",
                                                .request = &ztp_request_set_illumination_mode};
constexpr tracker_request_spec list_illuminations{.name = "tracker_enumerate_illumination_modes",
                                                  .request = &ztp_request_enumerate_illumination_modes,
                                                  .flags = delivered,
                                                  .param_count = 1,
                                                  .types = {ZTP_VALUE_STRING_ARRAY}};
constexpr tracker_request_spec get_low_blink{.name = "tracker_get_lowblinkmode",
                                             .request = &ztp_request_get_lowblinkmode,
                                             .flags = logged,
                                             .param_count = 1,
                                             .types = {ZTP_VALUE_U32}};
constexpr tracker_request_spec set_low_blink{.name = "tracker_set_lowblinkmode",
                                             .request = &ztp_request_set_lowblinkmode};
constexpr tracker_request_spec get_face{.name = "tracker_get_face_type",
                                        .request = &ztp_request_get_face_type,
                                        .flags = logged,
                                        .param_count = 1,
                                        .types = {ZTP_VALUE_STRING}};
constexpr tracker_request_spec set_face{.name = "tracker_set_face_type", .request = &ztp_request_set_face_type};
constexpr tracker_request_spec list_faces{.name = "tracker_enumerate_face_types",
                                          .request = &ztp_request_enumerate_face_types,
                                          .flags = delivered,
                                          .param_count = 1,
                                          .types = {ZTP_VALUE_STRING_ARRAY}};

// Shared by the illumination mode and face type lists. The spec passed in must describe one string
// array, because the reader takes params[0] as such.
tracker_error list_texts(tracker_t* tracker, const tracker_request_spec& descriptor,
                         const tracker_text_receiver* receiver) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    // Both the receiver and its function are checked before anything is requested, so the reader
    // can call fn without a test of its own.
    if (receiver == nullptr || receiver->fn == nullptr)
        return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, descriptor.name);
    auto read = [&](const ztp_message& response) {
        const ztp_list<const char*>& list = response.params[0].value.string_array;
        // Calls fn in list order, on the same stack as the read. The pointer comes straight from
        // the answer's list with no copy made here. An empty list makes no calls and still
        // succeeds, and the loop offers no way to stop early.
        for (uint32_t i = 0; i < list.count; ++i) receiver->fn(list.items[i], receiver->user);
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, descriptor, {}, tracker_read(read));
}

// Low blink lives behind extension 1, which every call enables first.
tracker_error enable_low_blink(tracker_t* tracker, const tracker_request_spec& descriptor) {
    // Runs on each low blink call, as nothing here remembers that the extension was enabled
    // before.
    const tracker_error enabled = tracker_enable_extension(tracker, low_blink_extension);
    // Keeps the code that enabling gave, but reports it under the name of the low blink request,
    // so the report points to the call the user made.
    if (enabled != TRACKER_ERROR_NO_ERROR) return TRACKER_FAIL(tracker, enabled, descriptor.name);
    return TRACKER_ERROR_NO_ERROR;
}

} // namespace

tracker_error tracker_get_output_frequency(tracker_t* tracker, float* frequency) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    // Checked before the request goes out, because the reader writes through frequency without a
    // test.
    if (frequency == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, get_frequency.name);
    auto read = [&](const ztp_message& response) {
        *frequency = response.params[0].value.f32;
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, get_frequency, {}, tracker_read(read));
}

// Makes no range check; the value goes to the request as given.
tracker_error tracker_set_output_frequency(tracker_t* tracker, float frequency) {
    return tracker_request(tracker, set_frequency, {ztp_arg_fixed_float(frequency)});
}

tracker_error tracker_enumerate_output_frequencies(tracker_t* tracker, const tracker_frequency_receiver* receiver) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    // Same rule as in list_texts: a receiver without a function is refused before any request.
    if (receiver == nullptr || receiver->fn == nullptr)
        return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, list_frequencies.name);
    auto read = [&](const ztp_message& response) {
        const ztp_list<float>& list = response.params[0].value.float_array;
        // Each frequency is passed by value along with the receiver's user pointer, which is
        // handed through untouched.
        for (uint32_t i = 0; i < list.count; ++i) receiver->fn(list.items[i], receiver->user);
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, list_frequencies, {}, tracker_read(read));
}

tracker_error tracker_get_frequencies(tracker_t* tracker, uint32_t* frequency, uint32_t* first_value) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    // Both outputs are required, and a null one gives invalid parameter, where the single-float
    // getter gives the internal error.
    if (frequency == nullptr || first_value == nullptr)
        return TRACKER_FAIL(tracker, TRACKER_ERROR_INVALID_PARAMETER, get_pair.name);
    // The pair holds first_value in front and the frequency behind it, so a pair of (2, 90) yields
    // frequency 90 and first_value 2.
    auto read = [&](const ztp_message& response) {
        *frequency = response.params[0].value.pair.second;
        *first_value = response.params[0].value.pair.first;
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, get_pair, {}, tracker_read(read));
}

// Swaps the parameters into wire order: a frequency of 90 with a first_value of 2 is sent as (2,
// 90). It must stay the mirror of tracker_get_frequencies, or a value read and written back would
// change places.
tracker_error tracker_set_frequencies(tracker_t* tracker, uint32_t frequency, uint32_t first_value) {
    return tracker_request(tracker, set_pair, {ztp_arg_u32_pair(first_value, frequency)});
}

// Takes the function and its user pointer directly instead of through a receiver struct, and user
// may be null as far as this code is concerned.
tracker_error tracker_enumerate_frequencies(tracker_t* tracker, tracker_frequency_pair_fn fn, void* user) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (fn == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INVALID_PARAMETER, list_pairs.name);
    auto read = [&](const ztp_message& response) {
        const ztp_list<ztp_u32_pair>& list = response.params[0].value.pairs;
        // The callback gets the frequency first, matching the parameter order of
        // tracker_set_frequencies rather than the order in the pair.
        for (uint32_t i = 0; i < list.count; ++i) fn(list.items[i].second, list.items[i].first, user);
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, list_pairs, {}, tracker_read(read));
}

tracker_error tracker_get_enabled_eye(tracker_t* tracker, uint32_t* eye) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (eye == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INVALID_PARAMETER, get_eye.name);
    // The answer is reduced before it is stored, so the caller sees 1, 2 or tracker_eye_both
    // whatever number the tracker sends.
    auto read = [&](const ztp_message& response) {
        *eye = tracker_reduce_eye(response.params[0].value.u32);
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, get_eye, {}, tracker_read(read));
}

// Applies the same reduction on the way out, so an unexpected value such as 0 or 99 asks for both
// eyes and is not refused.
tracker_error tracker_set_enabled_eye(tracker_t* tracker, uint32_t eye) {
    return tracker_request(tracker, set_eye, {ztp_arg_u32(tracker_reduce_eye(eye))});
}

// Fills lenses[0] to lenses[2] from the first point and lenses[3] to lenses[5] from the second,
// the layout that the setter takes.
tracker_error tracker_get_lens_configuration(tracker_t* tracker, float lenses[6]) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (lenses == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, get_lenses.name);
    auto read = [&](const ztp_message& response) {
        // The size is written out because lenses is a pointer here, and sizeof on it would give
        // the pointer's size.
        std::memcpy(lenses, response.params[0].value.point3, sizeof(float) * 3);
        std::memcpy(lenses + 3, response.params[1].value.point3, sizeof(float) * 3);
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, get_lenses, {}, tracker_read(read));
}

tracker_error tracker_set_lens_configuration(tracker_t* tracker, const float lenses[6]) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (lenses == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, set_lenses.name);
    // point(1) reads elements 3, 4 and 5. It is called only after the null check above, since it
    // reads the array at once.
    const auto point = [&](int i) {
        return ztp_arg_point3(static_cast<double>(lenses[3 * i]), static_cast<double>(lenses[3 * i + 1]),
                              static_cast<double>(lenses[3 * i + 2]));
    };
    return tracker_request(tracker, set_lenses, {point(0), point(1)});
}

// Takes no arguments and expects no values back, so the result code is all the caller gets. The
// three functions after it work the same way.
tracker_error tracker_power_save_activate(tracker_t* tracker) {
    return tracker_request(tracker, power_save_on, {});
}
tracker_error tracker_power_save_deactivate(tracker_t* tracker) {
    return tracker_request(tracker, power_save_off, {});
}
tracker_error tracker_remote_wake_activate(tracker_t* tracker) {
    return tracker_request(tracker, remote_wake_on, {});
}
tracker_error tracker_remote_wake_deactivate(tracker_t* tracker) {
    return tracker_request(tracker, remote_wake_off, {});
}
// Sends the shared request with 1, while tracker_resume_device sends it with 0.
tracker_error tracker_pause_device(tracker_t* tracker) {
    return tracker_request(tracker, pause_device, {ztp_arg_u32(paused_value)});
}
tracker_error tracker_resume_device(tracker_t* tracker) {
    return tracker_request(tracker, resume_device, {ztp_arg_u32(resumed_value)});
}

// The buffer must hold tracker_name_bytes; the array size in the parameter is not enforced by the
// language, as it decays to a pointer.
tracker_error tracker_get_illumination_mode(tracker_t* tracker, char mode[tracker_name_bytes]) {
    return tracker_text_get(tracker, get_illumination, mode);
}
// The null checks for tracker and text happen in tracker_text_set, under this request's name.
tracker_error tracker_set_illumination_mode(tracker_t* tracker, const char* mode) {
    return tracker_text_set(tracker, set_illumination, mode);
}
// list_texts does the checks and the calls; only the spec separates this from the face type list.
tracker_error tracker_enumerate_illumination_modes(tracker_t* tracker, const tracker_text_receiver* receiver) {
    return list_texts(tracker, list_illuminations, receiver);
}
// Carries the same buffer rule as tracker_get_illumination_mode, since both end in the same
// helper.
tracker_error tracker_get_face_type(tracker_t* tracker, char face_type[tracker_name_bytes]) {
    return tracker_text_get(tracker, get_face, face_type);
}
tracker_error tracker_set_face_type(tracker_t* tracker, const char* face_type) {
    return tracker_text_set(tracker, set_face, face_type);
}
tracker_error tracker_enumerate_face_types(tracker_t* tracker, const tracker_text_receiver* receiver) {
    return list_texts(tracker, list_faces, receiver);
}

tracker_error tracker_get_lowblinkmode(tracker_t* tracker, uint32_t* value) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    // Comes before the extension is enabled, so a call with a null output changes nothing on the
    // tracker.
    if (value == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, get_low_blink.name);
    const tracker_error enabled = enable_low_blink(tracker, get_low_blink);
    // Stops here when enabling fails, so the request is not sent and value stays untouched. The
    // failure has already been reported by enable_low_blink.
    if (enabled != TRACKER_ERROR_NO_ERROR) return enabled;
    auto read = [&](const ztp_message& response) {
        *value = response.params[0].value.u32;
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, get_low_blink, {}, tracker_read(read));
}

tracker_error tracker_set_lowblinkmode(tracker_t* tracker, uint32_t value) {
    // Needed here, unlike in the other setters that take a number, because the tracker is used to
    // enable the extension before tracker_request sees it.
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    const tracker_error enabled = enable_low_blink(tracker, set_low_blink);
    if (enabled != TRACKER_ERROR_NO_ERROR) return enabled;
    // The value goes out as given, without being reduced to 0 or 1.
    return tracker_request(tracker, set_low_blink, {ztp_arg_u32(value)});
}
