// Calibration through an external service: the started flag guards the steps, and follows the service's answers.

#include <zorva/zorva_config.h>

#include <vector>

#include "service_fixture.h"

namespace {

using corlane_sim::command;

TEST_F(external_device, TheStartedFlagGuardsEveryStep) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    // With no calibration started, both steps fail with the same code, and the zero counts below
    // show that neither became a request.
    EXPECT_EQ(zorva_calibration_collect_data_2d(device, 0.5f, 0.5f), ZORVA_ERROR_CALIBRATION_NOT_STARTED);
    EXPECT_EQ(zorva_calibration_stop(device), ZORVA_ERROR_CALIBRATION_NOT_STARTED);
    EXPECT_EQ(sent(command(CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_2D)), 0u);
    EXPECT_EQ(sent(command(CLP_COMMAND_ENUM_CALIBRATION_STOP)), 0u);

    ASSERT_EQ(zorva_calibration_start(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(zorva_calibration_start(device), ZORVA_ERROR_CALIBRATION_ALREADY_STARTED);
    // Still one: the second start was refused by the flag and never reached the service.
    EXPECT_EQ(sent(command(CLP_COMMAND_ENUM_CALIBRATION_START)), 1u);
    ASSERT_EQ(zorva_calibration_collect_data_3d(device, 1.0f, -2.0f, 600.0f), ZORVA_ERROR_NO_ERROR);
    const auto collected = service->requests(command(CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_3D));
    ASSERT_EQ(collected.size(), 1u);
    // Three different coordinates make a swapped axis visible. They are compared exactly, since
    // they should travel without any arithmetic.
    EXPECT_EQ(collected[0]->packet.record.command_request.point_3d[1], -2.0f);
    EXPECT_EQ(collected[0]->packet.record.command_request.point_3d[2], 600.0f);
    EXPECT_EQ(zorva_calibration_compute_and_apply(device), ZORVA_ERROR_NO_ERROR);
    // Per-eye calibration is for legacy trackers; the flag is tested first.
    uint32_t outcome = 0;
    // The calibration is running here, so the answer is about support. The same call after the
    // stop gives the not-started error instead, which shows that the flag is looked at before the
    // support.
    EXPECT_EQ(zorva_calibration_compute_and_apply_per_eye(device, &outcome), ZORVA_ERROR_NOT_SUPPORTED);

    // A stop that fails keeps the calibration started, so the next one is sent.
    service->script(command(CLP_COMMAND_ENUM_CALIBRATION_STOP), {CLP_ERROR_ENUM_OPERATION_FAILED});
    EXPECT_EQ(zorva_calibration_stop(device), ZORVA_ERROR_OPERATION_FAILED);
    EXPECT_EQ(zorva_calibration_stop(device), ZORVA_ERROR_NO_ERROR);
    // Both the failed stop and its repetition were sent. Had the failure cleared the flag, the
    // second would have been refused without a request.
    EXPECT_EQ(sent(command(CLP_COMMAND_ENUM_CALIBRATION_STOP)), 2u);
    EXPECT_EQ(zorva_calibration_compute_and_apply_per_eye(device, &outcome), ZORVA_ERROR_CALIBRATION_NOT_STARTED);
}

TEST_F(external_device, AStopAnsweredNotStartedForgetsTheCalibration) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_calibration_start(device), ZORVA_ERROR_NO_ERROR);
    // The tracker left its calibration on its own.
    service->script(command(CLP_COMMAND_ENUM_CALIBRATION_STOP), {CLP_ERROR_ENUM_CALIBRATION_NOT_STARTED});
    // The caller still gets the service's error, but the flag is cleared as after a successful
    // stop. Otherwise the start below would answer that a calibration is already started.
    EXPECT_EQ(zorva_calibration_stop(device), ZORVA_ERROR_CALIBRATION_NOT_STARTED);
    EXPECT_EQ(zorva_calibration_start(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(sent(command(CLP_COMMAND_ENUM_CALIBRATION_START)), 2u);
}

TEST_F(external_device, AReconnectionForgetsTheCalibration) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_calibration_start(device), ZORVA_ERROR_NO_ERROR);
    // No stop comes first: the reconnection alone has to clear the flag, so that the next start is
    // sent as a second request.
    ASSERT_EQ(zorva_device_reconnect(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(zorva_calibration_start(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(sent(command(CLP_COMMAND_ENUM_CALIBRATION_START)), 2u);
}

// Receiver of a retrieved calibration. It carries the device so that the callback can try a call
// on it from inside the retrieval.
struct retrieval {
    zorva_device_t* device;
    std::vector<uint8_t> blob;
    // Starts as success, so a receiver that was never called fails the check for the
    // callback-in-progress error.
    zorva_error_t inner = ZORVA_ERROR_NO_ERROR;
    static void receive(const void* data, uint64_t size, void* user) {
        auto* self = static_cast<retrieval*>(user);
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Copies the bytes, because the test reads them only after the retrieval has returned.
        self->blob.assign(bytes, bytes + size);
        // The result is only recorded here; the test body checks it once the retrieval is over.
        self->inner = zorva_calibration_start(self->device);
    }
};

TEST_F(external_device, TheRetrievedBlobGoesBackUnchangedAndItsReceiverCannotReenter) {
    // Static, so the bytes outlive the test body however long the service uses the pointer in the
    // response. The zero bytes matter: a copy that took the blob for text would end after the
    // first byte.
    static const uint8_t blob[] = {8, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0, 0, 0, 0, 0, 0};
    clp_command_response response{};
    response.calibration = {blob, sizeof blob};
    service->set_command_response(CLP_COMMAND_ENUM_CALIBRATION_RETRIEVE, response);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);

    retrieval got{device, {}};
    ASSERT_EQ(zorva_calibration_retrieve(device, &retrieval::receive, &got), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(got.blob, std::vector<uint8_t>(std::begin(blob), std::end(blob)));
    EXPECT_EQ(got.inner, ZORVA_ERROR_CALLBACK_IN_PROGRESS);
    EXPECT_EQ(zorva_calibration_retrieve(device, nullptr, nullptr), ZORVA_ERROR_INVALID_PARAMETER);

    // A size of zero is refused even with a valid pointer. The single recorded apply below belongs
    // to the next call.
    EXPECT_EQ(zorva_calibration_apply(device, got.blob.data(), 0), ZORVA_ERROR_INVALID_PARAMETER);
    ASSERT_EQ(zorva_calibration_apply(device, got.blob.data(), got.blob.size()), ZORVA_ERROR_NO_ERROR);
    const auto applied = service->requests(command(CLP_COMMAND_ENUM_CALIBRATION_APPLY));
    ASSERT_EQ(applied.size(), 1u);
    const clp_blob& sent_blob = applied[0]->packet.record.command_request.calibration;
    EXPECT_EQ(std::vector<uint8_t>(sent_blob.data, sent_blob.data + sent_blob.size), got.blob);
}

} // namespace
