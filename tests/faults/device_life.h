#pragma once
// One whole life of a device as an application lives it (create, subscribe, stream, images, set a property,
// calibrate, reconnect, destroy), for the fault campaigns: what every step returned, how long it took, the
// allocator's and the peer's counts around it, and every way in which what reached the callbacks was wrong.

#include <zorva/zorva_streams.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/counting_allocator.h"

// Images as the life counts them; the peer's callback checks each one.
struct image_tally {
    std::size_t count = 0;
    std::vector<std::string>* wrong = nullptr;
};

// The far side of the device: it serves the URL, sends what the life asks for and knows what that looks like.
class life_peer {
public:
    virtual ~life_peer() = default;
    [[nodiscard]] virtual std::string url() const = 0;
    // Messages the peer received from the library since the last cut_at; the n-th of them (0: none) is not
    // answered, the peer drops the link instead and serves on.
    [[nodiscard]] virtual uint64_t traffic() const = 0;
    virtual void cut_at(uint64_t n) = 0;
    // Whether the device needs the link that cut_at cuts; without it, it only lacks what that link brings.
    [[nodiscard]] virtual bool device_needs_link() const { return true; }
    // Gaze points numbered `first` to `first + count - 1`; false when the peer could not send them.
    [[nodiscard]] virtual bool send_gaze(uint32_t first, uint32_t count) = 0;
    // Empty when `point` is whole; its number goes to *number, 0 when the peer's points carry none.
    [[nodiscard]] virtual std::string check_gaze(const zorva_gaze_point_t& point, uint32_t* number) const = 0;
    // One image and one user-presence change.
    [[nodiscard]] virtual bool send_image_and_presence() = 0;
    [[nodiscard]] virtual zorva_error_t subscribe_images(zorva_device_t* device, image_tally* tally) = 0;
    [[nodiscard]] virtual zorva_error_t unsubscribe_images(zorva_device_t* device) = 0;
    // The calibration blob the peer hands out; empty when it is made by the library from what the tracker sent.
    [[nodiscard]] virtual std::vector<uint8_t> calibration() const = 0;
};

struct step_record {
    std::string name;
    zorva_error_t result;
    int64_t elapsed_us;
    int64_t timeout_us; // the longest the step may block, as its function documents
    uint64_t allocations_before;
    uint64_t allocations_after;
    uint64_t traffic_before;
    uint64_t traffic_after;
};

struct life_record {
    std::vector<step_record> steps;
    std::vector<std::string> wrong; // data that reached the application wrong, or never though it should have
    int64_t live_blocks = 0;        // after the last destroy

    [[nodiscard]] const step_record* step(const std::string& name) const;
    // The step during which the allocator's request `n` came, or the peer's message `n` went; NULL for none.
    [[nodiscard]] const step_record* step_with_allocation(uint64_t n) const;
    [[nodiscard]] const step_record* step_with_traffic(uint64_t n) const;
    // Every step, for a failure message.
    [[nodiscard]] std::string describe() const;
};

// Lives the whole life on `peer`, with an API context of its own over `allocator`, and destroys everything.
[[nodiscard]] life_record live_a_life(life_peer& peer, counting_allocator& allocator);

// A short life without faults: create, subscribe, receive a gaze point, destroy. Empty when it worked, else what
// went wrong.
[[nodiscard]] std::string check_a_fresh_device(life_peer& peer);

// Whether the campaigns sweep every point or a sample: ZORVA_FAULT_SWEEP=full in the environment asks for all.
[[nodiscard]] bool full_sweep();
// The points 1 to `count` that a campaign tries: all of them in a full sweep, otherwise the first few, the last
// few and every `stride`-th between, so that CI stays short and still passes through every stage of the life.
[[nodiscard]] std::vector<uint64_t> sweep_points(uint64_t count, uint64_t stride);
