#pragma once
// The life's peer for an in-process device: the simulated legacy tracker over its pipes, which streams only what
// the life asks for, and, when asked, the simulated services endpoint under the installation's name. Its gaze
// points are plausible rather than numbered. The cuts and the traffic are the tracker's, or the endpoint's.

#include <memory>

#include "device_life.h"
#include "sim_services.h"
#include "support/sim_tracker_start.h"

enum class tracker_link {
    tracker,
    services
};

class tracker_peer final : public life_peer {
public:
    explicit tracker_peer(tracker_link cut = tracker_link::tracker);
    ~tracker_peer() override;
    tracker_peer(const tracker_peer&) = delete;
    tracker_peer& operator=(const tracker_peer&) = delete;
    [[nodiscard]] bool started() const {
        return sim_ != nullptr && (cut_ != tracker_link::services || services_ != nullptr);
    }
    [[nodiscard]] sim_tracker* sim() { return sim_; }

    [[nodiscard]] std::string url() const override { return sim_tracker_url(sim_); }
    [[nodiscard]] uint64_t traffic() const override;
    void cut_at(uint64_t n) override;
    // Head pose, display information and device-list changes come from the endpoint; the device's requests and
    // streams do not pass it.
    [[nodiscard]] bool device_needs_link() const override { return cut_ != tracker_link::services; }
    [[nodiscard]] bool send_gaze(uint32_t first, uint32_t count) override;
    [[nodiscard]] std::string check_gaze(const zorva_gaze_point_t& point, uint32_t* number) const override;
    [[nodiscard]] bool send_image_and_presence() override;
    [[nodiscard]] zorva_error_t subscribe_images(zorva_device_t* device, image_tally* tally) override;
    [[nodiscard]] zorva_error_t unsubscribe_images(zorva_device_t* device) override;
    [[nodiscard]] std::vector<uint8_t> calibration() const override { return {}; }

private:
    tracker_link cut_;
    sim_tracker* sim_ = nullptr;
    std::unique_ptr<sim_services, void (*)(sim_services*)> services_{nullptr, &sim_services_stop};
    uint64_t services_base_ = 0; // the endpoint's requests before the last cut_at
};
