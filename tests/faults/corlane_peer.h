#pragma once
// The life's peer for a device on an external corlane service: the scripted service of the simulator. A gaze
// point's number is its x, and its y is twice that, so that a point mixed from two shows.

#include <memory>

#include "corlane_service.h"
#include "device_life.h"

class corlane_peer final : public life_peer {
public:
    corlane_peer();
    [[nodiscard]] bool started() const { return started_; }
    [[nodiscard]] corlane_sim::service& service() { return *service_; }

    [[nodiscard]] std::string url() const override { return service_->url(); }
    [[nodiscard]] uint64_t traffic() const override { return service_->traffic(); }
    void cut_at(uint64_t n) override { service_->cut_at(n); }
    [[nodiscard]] bool send_gaze(uint32_t first, uint32_t count) override;
    [[nodiscard]] std::string check_gaze(const zorva_gaze_point_t& point, uint32_t* number) const override;
    [[nodiscard]] bool send_image_and_presence() override;
    [[nodiscard]] zorva_error_t subscribe_images(zorva_device_t* device, image_tally* tally) override;
    [[nodiscard]] zorva_error_t unsubscribe_images(zorva_device_t* device) override;
    [[nodiscard]] std::vector<uint8_t> calibration() const override { return calibration_; }

private:
    std::unique_ptr<corlane_sim::service> service_;
    std::vector<uint8_t> calibration_;
    std::vector<uint8_t> image_;
    bool started_ = false;
};
