/*
 * Plays the service side for a life under test: a simulated service with a fixed calibration blob,
 * to which it pushes gaze points, an image and a presence notification with contents known in
 * advance. The checks work out the same contents again and compare them with what the device
 * delivered, so sender and checker must change together. Offers and the command response are set
 * before the service starts.
 */
#include "corlane_peer.h"

#include <cstring>

namespace {

constexpr float gaze_y_factor = 2.0f;
constexpr uint32_t image_words[4] = {1, 2, 3, 4};

std::vector<uint8_t> image_bytes() {
    std::vector<uint8_t> bytes(300);
    // The cast wraps modulo 256: byte 36 is 255 and byte 37 is 6.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// A wrong image is still counted, so a wait for an image ends and the list tells what was wrong
// with it.
void on_image(const zorva_secondary_camera_image_t* image, void* user) {
    auto* tally = static_cast<image_tally*>(user);
    const std::vector<uint8_t> expected = image_bytes();
    if (image->size != expected.size() || image->data == nullptr ||
        std::memcmp(image->data, expected.data(), expected.size()) != 0 ||
        std::memcmp(image->words, image_words, sizeof image_words) != 0) {
        tally->wrong->emplace_back("an image that was never sent");
    }
    ++tally->count;
}

} // namespace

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
        // Number 4 is sent as position (4, 8).
        record.gaze_point = {static_cast<int64_t>(number) * 1000, 1, {x, x * gaze_y_factor}};
        if (!service_->push_stream(CLP_STREAM_ENUM_GAZE_POINT, record)) return false;
    }
    return true;
}

std::string corlane_peer::check_gaze(const zorva_gaze_point_t& point, uint32_t* number) const {
    const float x = point.position[0];
    *number = static_cast<uint32_t>(x);
    // The number must survive the round trip exactly: (4, 8) gives 4, while (4, 10) or an x of 4.5
    // is refused and leaves 0.
    if (point.validity != ZORVA_VALIDITY_VALID || static_cast<float>(*number) != x ||
        point.position[1] != x * gaze_y_factor) {
        *number = 0;
        return "a gaze point that was never sent";
    }
    return "";
}

bool corlane_peer::send_image_and_presence() {
    clp_stream_record record{};
    record.secondary_camera_image = {
        5000, {image_words[0], image_words[1], image_words[2], image_words[3]}, {image_.data(), image_.size()}};
    clp_property_value presence{};
    presence.user_presence = {5000, 3};
    return service_->push_stream(CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE, record) &&
           service_->push_notification(CLP_PROPERTY_ENUM_USER_PRESENCE, presence);
}

zorva_error_t corlane_peer::subscribe_images(zorva_device_t* device, image_tally* tally) {
    return zorva_secondary_camera_image_subscribe(device, &on_image, tally);
}

zorva_error_t corlane_peer::unsubscribe_images(zorva_device_t* device) {
    return zorva_secondary_camera_image_unsubscribe(device);
}
