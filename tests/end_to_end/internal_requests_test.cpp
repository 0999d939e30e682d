// The internal requests through an external service: what each conversion hands the application, what the
// retrieval receivers see, and which flag or id each write and command carries.

#include <zorva/zorva_config.h>
#include <zorva/zorva_internal.h>
#include <zorva/zorva_wearable.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "service_fixture.h"

namespace {

using corlane_sim::command;
using corlane_sim::property_get;
using corlane_sim::property_set;

// The same byte four times, so the constant matches both a variable initialised with it and a
// 32-bit field of a structure filled by memset with 0xA5. Finding it after a call shows that the
// library did not write there.
constexpr uint32_t untouched = 0xA5A5A5A5;

// Refers to the bytes of the string without copying them, so the string must outlive every use of
// the blob. The length is taken from the string and not from a terminator, which lets contents
// hold zero bytes.
clp_blob blob_of(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A stored 0 reads as interactive, the same as a stored 1. For 5 the call still succeeds but
// leaves the application's variable as it was, so a caller can notice an unknown value only by
// initialising the variable first.
TEST_F(external_device, TheFieldOfUseReadsZeroAsInteractiveAndLeavesAnUnknownValueAlone) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    const struct {
        uint32_t stored;
        uint32_t read;
    } cases[] = {
        {0, ZORVA_FIELD_OF_USE_INTERACTIVE},
        {1, ZORVA_FIELD_OF_USE_INTERACTIVE},
        {2, ZORVA_FIELD_OF_USE_ANALYTICAL},
        {5, untouched},
    };
    for (const auto& c : cases) {
        clp_property_value value{};
        value.field_of_use = c.stored;
        // The property changes after the connection has been made, so each round also shows that
        // the getter returns the service's present value and not one remembered from connecting.
        service->set_property(CLP_PROPERTY_ENUM_FIELD_OF_USE, value);
        uint32_t field = untouched;
        ASSERT_EQ(zorva_get_field_of_use(device, &field), ZORVA_ERROR_NO_ERROR);
        EXPECT_EQ(field, c.read) << "stored " << c.stored;
    }
}

// Fills the arrays completely but sets counts that cover only a part, then checks that the library
// copies just that part and leaves the rest of the application's structure alone.
TEST_F(external_device, TheHardwareConfigurationCopiesWhatItsCountsCoverAndMapsTheTrailingValue) {
    clp_property_value stored{};
    clp_hardware_configuration& hw = stored.hardware_configuration;
    hw.camera_count = 1;
    clp_hardware_camera& camera = hw.cameras[0];
    // Each array gets a range of its own, starting at 10, 20, 100, 200 or 1000, so that a copy
    // taken from the wrong array cannot match.
    for (uint32_t i = 0; i < 3; ++i) {
        camera.words_1[i] = 10 + i;
        camera.words_2[i] = 20 + i;
    }
    for (uint64_t i = 0; i < 18; ++i) camera.values_1[i] = 100 + i;
    // Only three of the 64 values count. The fourth holds 1003, which would appear in the result
    // if the library copied one too many.
    camera.value_count = 3;
    for (uint64_t i = 0; i < 64; ++i) camera.values[i] = 1000 + i;
    for (uint64_t i = 0; i < 7; ++i) camera.values_2[i] = 200 + i;
    hw.list_count = 2;
    for (uint64_t e = 0; e < 40; ++e) {
        // The value encodes its place: entry 1, element 2 is 5000 + 10 + 2 = 5012, the number
        // checked below. Entry 2 is filled as well but lies past the count of 2.
        for (uint64_t k = 0; k < 3; ++k) hw.list[e][k] = 5000 + 10 * e + k;
    }
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);

    const struct {
        uint32_t stored;
        uint32_t read;
    } trailing[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, untouched}, {0xFFFFFFFF, untouched}};
    for (const auto& t : trailing) {
        hw.trailing_value = t.stored;
        service->set_property(CLP_PROPERTY_ENUM_HARDWARE_CONFIGURATION, stored);
        zorva_hardware_configuration_t got;
        // The structure is filled anew in each round; otherwise a trailing value or a list entry
        // from the round before could pass for one written now.
        std::memset(&got, 0xA5, sizeof got);
        ASSERT_EQ(zorva_hardware_configuration_get(device, &got), ZORVA_ERROR_NO_ERROR);
        EXPECT_EQ(got.trailing_value, t.read) << "stored " << t.stored;

        EXPECT_EQ(got.camera_count, 1);
        const zorva_hardware_camera_t& c = got.cameras[0];
        // The two sides name and order these arrays differently: words_1, values_1 and words_2
        // become the leading words, the leading values and the middle words. The lengths are those
        // of the application's fields.
        EXPECT_EQ(std::memcmp(c.leading_words, camera.words_1, sizeof c.leading_words), 0);
        EXPECT_EQ(std::memcmp(c.leading_values, camera.values_1, sizeof c.leading_values), 0);
        EXPECT_EQ(std::memcmp(c.middle_words, camera.words_2, sizeof c.middle_words), 0);
        EXPECT_EQ(c.value_count, 3);
        // Reads one element more than the count, so the comparison covers the three copied values
        // and the first one that must be left alone.
        EXPECT_EQ(std::vector<uint64_t>(c.values, c.values + 4),
                  (std::vector<uint64_t>{1000, 1001, 1002, 0xA5A5A5A5A5A5A5A5}));
        EXPECT_EQ(std::memcmp(c.trailing_values, camera.values_2, sizeof c.trailing_values), 0);
        // The second camera and the list entries past the count keep what the application held.
        EXPECT_EQ(got.cameras[1].value_count, static_cast<int32_t>(untouched));
        EXPECT_EQ(got.list_count, 2);
        EXPECT_EQ(got.list[1][2], 5012u);
        EXPECT_EQ(got.list[2][0], 0xA5A5A5A5A5A5A5A5);
    }
}

TEST_F(external_device, TheStimulusPointsAndTheLensPositionsArriveAsTheServiceHasThem) {
    clp_property_value points{};
    points.calibration_stimulus_points.count = 2;
    for (uint32_t p = 0; p < 32; ++p) {
        // The value gives both indexes, for example 108 for point 1, element 8. All 32 points are
        // filled, so if the third were copied in spite of the count of 2, its first element would
        // read 200 instead of the fill pattern.
        for (uint32_t k = 0; k < 9; ++k) points.calibration_stimulus_points.points[p][k] = 100 * p + k;
    }
    service->set_property(CLP_PROPERTY_ENUM_CALIBRATION_STIMULUS_POINTS, points);
    clp_property_value lenses{};
    // Gives -4, -2.5, -1, 0.5, 2 and 3.5. All are different and exact in binary, so the bytes can
    // be compared directly.
    for (int i = 0; i < 6; ++i) lenses.lens_configuration[i] = 1.5f * static_cast<float>(i) - 4.0f;
    service->set_property(CLP_PROPERTY_ENUM_LENS_CONFIGURATION, lenses);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);

    zorva_calibration_stimulus_points_t got;
    std::memset(&got, 0xA5, sizeof got);
    ASSERT_EQ(zorva_calibration_stimulus_points_get(device, &got), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(got.count, 2);
    // The length covers two points, as many as the count; the line below looks at the third.
    EXPECT_EQ(std::memcmp(got.points, points.calibration_stimulus_points.points, sizeof got.points[0] * 2), 0);
    EXPECT_EQ(got.points[2][0], untouched);

    zorva_lens_configuration_t lens{};
    ASSERT_EQ(zorva_get_lens_configuration(device, &lens), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(std::memcmp(&lens, lenses.lens_configuration, sizeof lens), 0);
    service->script(property_get(CLP_PROPERTY_ENUM_LENS_CONFIGURATION), {CLP_ERROR_ENUM_INTERNAL});
    // The 7s differ from every lens position stored above, so finding one after the failed call
    // shows that the application's structure was not overwritten.
    zorva_lens_configuration_t kept{{{7, 7, 7}, {7, 7, 7}}};
    EXPECT_EQ(zorva_get_lens_configuration(device, &kept), ZORVA_ERROR_INTERNAL);
    EXPECT_EQ(kept.lens_position[1][2], 7.0f);
    EXPECT_EQ(zorva_calibration_stimulus_points_get(device, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
}

TEST_F(external_device, TheInternalTextsAreTheConnectionsOwn) {
    // The texts belong to the answer to the connection request, so they have to be in place before
    // connecting.
    std::memset(service->offer().internal_info_text_1, 'a', 127);
    std::strcpy(service->offer().internal_info_text_2, "second");
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    char texts[2][ZORVA_INTERNAL_INFO_TEXT_SIZE];
    // Filled with a visible character so that a missing terminator would show as extra characters
    // in the comparisons below.
    std::memset(texts, 'x', sizeof texts);
    ASSERT_EQ(zorva_get_device_info_internal(device, texts), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(std::string(texts[0]), std::string(127, 'a'));
    EXPECT_STREQ(texts[1], "second");
    EXPECT_EQ(zorva_get_device_info_internal(device, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(zorva_get_device_info_internal(nullptr, texts), ZORVA_ERROR_INVALID_PARAMETER);
}

TEST_F(external_device, FaceIdentificationTravelsBothWaysAndEnrolmentResultsAreRenumbered) {
    clp_property_value parameters{};
    parameters.face_id_parameters = 0xC0FFEE;
    service->set_property(CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS, parameters);
    // The enrol commands go out even when the service did not list them.
    clp_connect_response& offer = service->offer();
    // Taking both ids out of the offer means that the calls below succeed only if the library
    // sends these commands without consulting the list.
    remove_id(offer.commands, &offer.command_count, CLP_COMMAND_ENUM_FACE_ID_ENROLL);
    remove_id(offer.commands, &offer.command_count, CLP_COMMAND_ENUM_FACE_ID_ENROLL_CLEAR);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);

    uint32_t word = 0;
    ASSERT_EQ(zorva_get_face_id_parameters(device, &word), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(word, 0xC0FFEEu);
    // Differs from the value read before, so the request cannot match by sending the old one back.
    const uint32_t written = 0x1234;
    ASSERT_EQ(zorva_set_face_id_parameters(device, &written), ZORVA_ERROR_NO_ERROR);
    const auto sets = service->requests(property_set(CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS));
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0]->packet.record.property.face_id_parameters, 0x1234u);
    EXPECT_EQ(zorva_set_face_id_parameters(device, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(zorva_set_face_id_parameters(nullptr, nullptr), ZORVA_ERROR_INVALID_PARAMETER);

    const uint32_t face = 42;
    ASSERT_EQ(zorva_face_id_enroll_clear(device, &face), ZORVA_ERROR_NO_ERROR);
    const auto clears = service->requests(command(CLP_COMMAND_ENUM_FACE_ID_ENROLL_CLEAR));
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0]->packet.record.command_request.face_id, 42u);
    EXPECT_EQ(zorva_face_id_enroll_clear(device, nullptr), ZORVA_ERROR_INVALID_PARAMETER);

    const struct {
        uint32_t sent;
        uint32_t read;
    } results[] = {{0, 4}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}};
    for (const auto& r : results) {
        clp_command_response response{};
        response.enrolment_result = r.sent;
        service->set_command_response(CLP_COMMAND_ENUM_FACE_ID_ENROLL, response);
        uint32_t result = untouched;
        ASSERT_EQ(zorva_face_id_enroll(device, &face, &result), ZORVA_ERROR_NO_ERROR);
        EXPECT_EQ(result, r.read) << "sent " << r.sent;
    }
    const auto enrols = service->requests(command(CLP_COMMAND_ENUM_FACE_ID_ENROLL));
    // One request for each row of the table, six in all, so no enrolment was answered without
    // asking the service.
    ASSERT_EQ(enrols.size(), std::size(results));
    EXPECT_EQ(enrols[0]->packet.record.command_request.face_id, 42u);
    uint32_t result = 0;
    EXPECT_EQ(zorva_face_id_enroll(device, nullptr, &result), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(zorva_face_id_enroll(device, &face, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
    // The count is still six after the two refused calls: the missing arguments were noticed
    // before anything was sent.
    EXPECT_EQ(service->requests(command(CLP_COMMAND_ENUM_FACE_ID_ENROLL)).size(), std::size(results));
}

TEST_F(external_device, EachFlagSetterWritesItsOwnPropertyAndOnlyWhereTheDeviceAllowsIt) {
    const struct {
        const char* name;
        zorva_error_t (*call)(zorva_device_t*);
        uint32_t property;
        uint8_t value;
    } setters[] = {
        {"power save on", &zorva_power_save_activate, CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE, 1},
        {"power save off", &zorva_power_save_deactivate, CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE, 0},
        {"remote wake on", &zorva_remote_wake_activate, CLP_PROPERTY_ENUM_REMOTE_WAKE_ACTIVE, 1},
        {"remote wake off", &zorva_remote_wake_deactivate, CLP_PROPERTY_ENUM_REMOTE_WAKE_ACTIVE, 0},
        {"pause", &zorva_pause_device, CLP_PROPERTY_ENUM_DEVICE_PAUSED, 1},
        {"resume", &zorva_resume_device, CLP_PROPERTY_ENUM_DEVICE_PAUSED, 0},
    };
    clp_connect_response& offer = service->offer();
    // Withdraws write access to one property before connecting. Its two setters must then fail on
    // the client's side, and the other four must be unaffected.
    remove_id(offer.settable_properties, &offer.settable_property_count, CLP_PROPERTY_ENUM_REMOTE_WAKE_ACTIVE);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    for (const auto& s : setters) {
        const std::size_t before = service->requests().size();
        const bool writable = s.property != CLP_PROPERTY_ENUM_REMOTE_WAKE_ACTIVE;
        EXPECT_EQ(s.call(device), writable ? ZORVA_ERROR_NO_ERROR : ZORVA_ERROR_NOT_SUPPORTED) << s.name;
        const auto sent = service->requests();
        // A permitted setter sends exactly one request and a refused one sends none. The assertion
        // matters for the lines below, which take the last request to be the one just made.
        ASSERT_EQ(sent.size(), before + (writable ? 1 : 0)) << s.name;
        if (!writable) continue;
        EXPECT_EQ(sent.back()->packet.operation, property_set(s.property).operation) << s.name;
        EXPECT_EQ(sent.back()->packet.id, s.property) << s.name;
        // Reads the flag through power_save_active for every property in the table, which works
        // only as long as the flags share that place in the record.
        EXPECT_EQ(sent.back()->packet.record.property.power_save_active, s.value) << s.name;
        EXPECT_EQ(s.call(nullptr), ZORVA_ERROR_INVALID_PARAMETER) << s.name;
    }
}

TEST_F(external_device, PropertySubscriptionsEndWithAStopOfTheirOwnProperty) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    const struct {
        const char* name;
        // The subscribe functions take callbacks of different types, so each is wrapped in a
        // lambda that captures the fixture; the unsubscribe functions share one signature and fit
        // a plain pointer.
        std::function<zorva_error_t()> subscribe;
        zorva_error_t (*unsubscribe)(zorva_device_t*);
        uint32_t property;
    } cases[] = {
        {"face id state",
         [&] {
             return zorva_face_id_state_subscribe(
                 device, [](const zorva_face_id_state_t*, void*) {}, nullptr);
         },
         &zorva_face_id_state_unsubscribe, CLP_PROPERTY_ENUM_FACE_ID_STATE},
        {"face id parameters",
         [&] {
             return zorva_face_id_parameters_subscribe(
                 device, [](const uint32_t*, void*) {}, nullptr);
         },
         &zorva_face_id_parameters_unsubscribe, CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS},
        {"display id",
         [&] {
             return zorva_display_id_subscribe(
                 device, [](const char*, void*) {}, nullptr);
         },
         &zorva_display_id_unsubscribe, CLP_PROPERTY_ENUM_DISPLAY_ID},
    };
    for (const auto& c : cases) {
        // Unsubscribing is checked in three states: before the subscription, during it and again
        // afterwards. Only the middle call may succeed.
        EXPECT_EQ(c.unsubscribe(device), ZORVA_ERROR_NOT_SUBSCRIBED) << c.name;
        ASSERT_EQ(c.subscribe(), ZORVA_ERROR_NO_ERROR) << c.name;
        // Counted after subscribing, so that the requests of the subscription itself are left out
        // and the stop is the only one added.
        const std::size_t before = service->requests().size();
        ASSERT_EQ(c.unsubscribe(device), ZORVA_ERROR_NO_ERROR) << c.name;
        const auto sent = service->requests();
        ASSERT_EQ(sent.size(), before + 1) << c.name;
        EXPECT_EQ(sent.back()->packet.id, static_cast<uint32_t>(CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_STOP)) << c.name;
        // The stop command is the same for all three cases, so only the property it carries tells
        // the service which notification to end.
        EXPECT_EQ(sent.back()->packet.record.command_request.property, c.property) << c.name;
        EXPECT_EQ(c.unsubscribe(device), ZORVA_ERROR_NOT_SUBSCRIBED) << c.name;
        EXPECT_EQ(c.unsubscribe(nullptr), ZORVA_ERROR_INVALID_PARAMETER) << c.name;
    }
}

// Copies every file it is given and calls the API from inside the receiver to see whether that is
// refused. The device has to be filled in before the retrieval, because receive uses it on its
// first call.
struct retrieved_logs {
    zorva_device_t* device = nullptr;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<zorva_error_t> inner;
    static void receive(const zorva_log_file_t* file, void* user) {
        auto* self = static_cast<retrieved_logs*>(user);
        // Name and contents are treated differently: the name is read up to its terminator, the
        // contents by their size, so zero bytes in a binary file survive.
        self->files.emplace_back(file->name, std::string(static_cast<const char*>(file->data), file->size));
        uint32_t field = 0;
        self->inner.push_back(zorva_get_field_of_use(self->device, &field));
    }
};

TEST_F(external_device, LogFilesReachTheReceiverInOrderAsACallback) {
    const std::string first = "first contents";
    // The length has to be given: without it the string would end at the embedded zero after three
    // characters instead of holding all seven.
    const std::string second = std::string("bin\0ary", 7);
    clp_command_response response{};
    response.logs.count = 2;
    std::strcpy(response.logs.files[0].name, "service.log");
    response.logs.files[0].contents = blob_of(first);
    std::strcpy(response.logs.files[1].name, "crash.dmp");
    response.logs.files[1].contents = blob_of(second);
    service->set_command_response(CLP_COMMAND_ENUM_LOGS_RETRIEVE, response);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);

    retrieved_logs got;
    got.device = device;
    ASSERT_EQ(zorva_logs_retrieve(device, &retrieved_logs::receive, &got), ZORVA_ERROR_NO_ERROR);
    const std::vector<std::pair<std::string, std::string>> expected{{"service.log", first}, {"crash.dmp", second}};
    EXPECT_EQ(got.files, expected);
    // One entry for each of the two files, both refused. The retrieval calls its receiver
    // directly, yet the same ban on nested calls applies as in a subscription's callback.
    EXPECT_EQ(got.inner, std::vector<zorva_error_t>(2, ZORVA_ERROR_CALLBACK_IN_PROGRESS));

    // The response with two files is still set, but the scripted error takes precedence. The
    // receiver must not run, so the number of files stays at two.
    service->script(command(CLP_COMMAND_ENUM_LOGS_RETRIEVE), {CLP_ERROR_ENUM_INTERNAL});
    EXPECT_EQ(zorva_logs_retrieve(device, &retrieved_logs::receive, &got), ZORVA_ERROR_INTERNAL);
    EXPECT_EQ(got.files.size(), 2u);
    EXPECT_EQ(zorva_logs_retrieve(device, nullptr, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
}

// Keeps a separate list for each call and not one list for all images, since a call with no images
// would otherwise leave no trace.
struct retrieved_images {
    std::vector<std::vector<std::pair<std::string, std::string>>> calls;
    static void receive(int32_t count, const zorva_diagnostic_image_entry_t* images, void* user) {
        auto& call = static_cast<retrieved_images*>(user)->calls.emplace_back();
        for (int32_t i = 0; i < count; ++i) {
            // The name must end within its field.
            const char* nul = static_cast<const char*>(std::memchr(images[i].name, 0, sizeof images[i].name));
            call.emplace_back(nul == nullptr ? std::string("<unterminated>") : std::string(images[i].name),
                              std::string(static_cast<const char*>(images[i].data), images[i].size));
        }
    }
};

TEST_F(external_device, DiagnosticImagesReachTheReceiverInOneCallAlsoWhenThereAreNone) {
    const std::string pixels = "pixels";
    clp_command_response response{};
    response.diagnostic_images.count = 2;
    std::strcpy(response.diagnostic_images.images[0].name, "ninechars");
    response.diagnostic_images.images[0].image = blob_of(pixels);
    std::strcpy(response.diagnostic_images.images[1].name, "b");
    response.diagnostic_images.images[1].image = blob_of("");
    service->set_command_response(CLP_COMMAND_ENUM_DIAGNOSTIC_IMAGES_RETRIEVE, response);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);

    retrieved_images got;
    ASSERT_EQ(zorva_diagnostic_images_retrieve(device, &retrieved_images::receive, &got), ZORVA_ERROR_NO_ERROR);
    using images = std::vector<std::pair<std::string, std::string>>;
    ASSERT_EQ(got.calls.size(), 1u);
    EXPECT_EQ(got.calls[0], (images{{"ninechars", pixels}, {"b", ""}}));

    // A zeroed response has an image count of 0. The receiver must still be called once, with
    // nothing in it, so that an application can tell "no images" from a failed retrieval.
    clp_command_response none{};
    service->set_command_response(CLP_COMMAND_ENUM_DIAGNOSTIC_IMAGES_RETRIEVE, none);
    ASSERT_EQ(zorva_diagnostic_images_retrieve(device, &retrieved_images::receive, &got), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(got.calls.size(), 2u);
    EXPECT_TRUE(got.calls[1].empty());

    service->script(command(CLP_COMMAND_ENUM_DIAGNOSTIC_IMAGES_RETRIEVE), {CLP_ERROR_ENUM_NOT_SUPPORTED});
    EXPECT_EQ(zorva_diagnostic_images_retrieve(device, &retrieved_images::receive, &got), ZORVA_ERROR_NOT_SUPPORTED);
    // Unlike the empty answer, the error must not reach the receiver, so the count stays at two.
    EXPECT_EQ(got.calls.size(), 2u);
    EXPECT_EQ(zorva_diagnostic_images_retrieve(device, nullptr, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
}

} // namespace
