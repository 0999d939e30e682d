#include "corlane_peer.h"

corlane_peer::corlane_peer()
    : service_(std::make_unique<corlane_sim::service>()),
      calibration_{8, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0, 0},
      image_(image_bytes()) {
    service_->offer_everything();
    clp_command_response response{};
    response.calibration = {calibration_.data(), calibration_.size()};
    service_->set_command_response(CLP_COMMAND_ENUM_CALIBRATION_RETRIEVE, response);
    started_ = service_->start();
}

bool corlane_peer::send_gaze(uint32_t first, uint32_t count) {
    for (uint32_t number = first; number < first + count; ++number) {
        clp_stream_record record{};
        const auto x = static_cast<float>(number);
        record.gaze_point = {static_cast<int64_t>(number) * 1000, 1, {x, x * gaze_y_factor}};
        if (!service_->push_stream(CLP_STREAM_ENUM_GAZE_POINT, record)) return false;
    }
    return true;
}

bool corlane_peer::send_image() {
    clp_stream_record record{};
    record.secondary_camera_image = {5000, {1, 2, 3, 4}, {image_.data(), image_.size()}};
    return service_->push_stream(CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE, record);
}
