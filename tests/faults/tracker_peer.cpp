/*
 * Plays the far side of an in-process device with a simulated tracker on a pipe. The constructor's
 * link choice decides which traffic is counted and cut: requests to a simulated services endpoint,
 * or those to the tracker itself. Samples come from the tracker in both cases. cut_at starts a new
 * count, which traffic then reports.
 */
#include "tracker_peer.h"

#include <zorva/zorva_internal.h>

#include <atomic>

#include "platform/process.h"

namespace {

constexpr uint32_t image_width = 64;
constexpr uint32_t image_height = 48;

// The simulator's pixels are their column plus their row plus the sample's number.
void on_image(const zorva_image_t* image, void* user) {
    auto* tally = static_cast<image_tally*>(user);
    const auto* pixels = static_cast<const uint8_t*>(image->data);
    // Only differences are compared, as the sample's number shifts every pixel; the cast keeps
    // them right across the wrap, so 255 followed by 0 still gives 1. The pixel one row down and
    // one column right must differ by 2.
    const bool whole = image->width == image_width && image->height == image_height && image->bits_per_pixel == 8 &&
                       pixels != nullptr && static_cast<uint8_t>(pixels[1] - pixels[0]) == 1 &&
                       static_cast<uint8_t>(pixels[image_width + 1] - pixels[0]) == 2;
    if (!whole) tally->wrong->emplace_back("an image that the tracker never sent");
    ++tally->count;
}

// The process id separates test processes running at once, the counter the peers within one.
std::string unique_pipe_name() {
    static std::atomic<int> counter{0};
    return "faults-" + std::to_string(plat_process_id()) + "-" + std::to_string(counter++);
}

} // namespace

tracker_peer::tracker_peer(tracker_link cut) : cut_(cut) {
    if (cut_ == tracker_link::services) services_ = sim_services_start(sim_services_config{});
    sim_tracker_options options;
    options.transport = SIM_TRACKER_PIPE;
    options.address = unique_pipe_name();
    options.state.stream_rate_hz = {};
    if (!start_sim_tracker(options, &sim_)) sim_ = nullptr;
}

tracker_peer::~tracker_peer() {
    sim_tracker_stop(sim_);
}

uint64_t tracker_peer::traffic() const {
    // This log is not cleared, so the base is subtracted: 40 requests at cut_at and 47 now give 7.
    if (cut_ == tracker_link::services) return sim_services_requests(services_.get()).size() - services_base_;
    return sim_tracker_requests(sim_).size();
}

void tracker_peer::cut_at(uint64_t n) {
    if (cut_ == tracker_link::services) {
        services_base_ = sim_services_requests(services_.get()).size();
        sim_services_cut_at(services_.get(), static_cast<uint32_t>(n));
        return;
    }
    sim_tracker_clear_requests(sim_);
    // Read, changed and written back, so that other faults already set stay in force.
    sim_tracker_faults faults = sim_tracker_get_faults(sim_);
    faults.drop_at_request = static_cast<uint32_t>(n);
    sim_tracker_set_faults(sim_, faults);
}

bool tracker_peer::send_gaze(uint32_t, uint32_t count) {
    sim_tracker_emit(sim_, TRACKER_STREAM_GAZE, count);
    return true;
}

std::string tracker_peer::check_gaze(const zorva_gaze_point_t& point, uint32_t* number) const {
    *number = 0;
    for (const float coordinate : point.position) {
        // Written as a negation so that NaN fails too; exactly 0 and 1 are refused as well.
        if (!(coordinate > 0.0f && coordinate < 1.0f)) return "a gaze point off the display";
    }
    return point.validity == ZORVA_VALIDITY_VALID ? "" : "an invalid gaze point";
}

bool tracker_peer::send_image_and_presence() {
    sim_tracker_emit(sim_, TRACKER_STREAM_IMAGE, 1);
    sim_tracker_emit(sim_, TRACKER_STREAM_PRESENCE, 1);
    return true;
}

zorva_error_t tracker_peer::subscribe_images(zorva_device_t* device, image_tally* tally) {
    return zorva_image_subscribe(device, &on_image, tally);
}

zorva_error_t tracker_peer::unsubscribe_images(zorva_device_t* device) {
    return zorva_image_unsubscribe(device);
}
