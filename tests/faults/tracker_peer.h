#pragma once
// The life's peer for an in-process device: the simulated legacy tracker over its pipes, which streams only what
// the life asks for. Its gaze points are plausible rather than numbered.

#include "device_life.h"
#include "support/sim_tracker_start.h"

class tracker_peer final : public life_peer {
public:
    tracker_peer();
    ~tracker_peer() override;
    tracker_peer(const tracker_peer&) = delete;
    tracker_peer& operator=(const tracker_peer&) = delete;
    [[nodiscard]] bool started() const { return sim_ != nullptr; }
    [[nodiscard]] sim_tracker* sim() { return sim_; }

    [[nodiscard]] std::string url() const override { return sim_tracker_url(sim_); }
    [[nodiscard]] uint64_t traffic() const override;
    void cut_at(uint64_t n) override;
    [[nodiscard]] bool send_gaze(uint32_t first, uint32_t count) override;
    [[nodiscard]] std::string check_gaze(const zorva_gaze_point_t& point, uint32_t* number) const override;
    [[nodiscard]] bool send_image_and_presence() override;
    [[nodiscard]] zorva_error_t subscribe_images(zorva_device_t* device, image_tally* tally) override;
    [[nodiscard]] zorva_error_t unsubscribe_images(zorva_device_t* device) override;
    [[nodiscard]] std::vector<uint8_t> calibration() const override { return {}; }

private:
    sim_tracker* sim_ = nullptr;
};
