#pragma once
// What the module's files share and nobody else uses.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>

#include "legacy_ztp/platmod/platmod.h"
#include "legacy_ztp/platmod/platmod_instance.h"

// --- Rings ----------------------------------------------------------------------------------------------------

// Stores the entry at the write index and advances. A full ring drops its oldest entry, which is returned,
// still intact until the next push, so that its owner can free what it holds; null when nothing was dropped.
template <typename Entry, int32_t N>
Entry* ring_push(platmod_ring<Entry, N>& ring, const Entry& entry) {
    ring.entries[ring.write] = entry;
    ring.write = (ring.write + 1) % N;
    if (ring.write != ring.read) return nullptr;
    Entry* dropped = &ring.entries[ring.read];
    ring.read = (ring.read + 1) % N;
    return dropped;
}

template <typename Entry, int32_t N>
[[nodiscard]] bool ring_empty(const platmod_ring<Entry, N>& ring) {
    return ring.read == ring.write;
}

// Calls fn(entry, index) from the read index to the write index, then marks everything read.
template <typename Entry, int32_t N, typename Fn>
void ring_drain(platmod_ring<Entry, N>& ring, Fn&& fn) {
    for (int32_t i = ring.read; i != ring.write; i = (i + 1) % N) fn(ring.entries[i], i);
    ring.read = ring.write;
}

// --- Slots ----------------------------------------------------------------------------------------------------

// Any slot's function as the one type the slots store.
template <typename Fn>
[[nodiscard]] platmod_any_fn any(Fn fn) {
    return reinterpret_cast<platmod_any_fn>(fn);
}

template <typename Fn>
[[nodiscard]] Fn slot_fn(const platmod_t* p, platmod_slot slot) {
    return reinterpret_cast<Fn>(p->slots[slot].callback);
}
[[nodiscard]] inline bool slot_set(const platmod_t* p, platmod_slot slot) {
    return p->slots[slot].callback != nullptr;
}
// Under the callback mutex, which the caller holds.
void slot_store(platmod_t* p, platmod_slot slot, platmod_any_fn fn, void* user);
// Takes the callback mutex itself.
void slot_store_locked(platmod_t* p, platmod_slot slot, platmod_any_fn fn, void* user);
void slot_clear_locked(platmod_t* p, platmod_slot slot);

// --- Data callbacks (tracker and services) --------------------------------------------------------------------

extern const tracker_callbacks platmod_tracker_callbacks;
int push_user_presence_event(void* p, const tracker_presence_record* event);
void queue_presence_event(platmod_t* p, int64_t timestamp_us, uint32_t status);
void receive_head_pose_services(void* p, const onsp_head_pose* head_pose);
void free_queued_payloads(platmod_t* p);
void release_frame_buffers(platmod_t* p);

// --- Filters, presence, transform -----------------------------------------------------------------------------

void one_euro_configure(platmod_one_euro_t* filter);
[[nodiscard]] float one_euro_filter(platmod_one_euro_t* filter, float value, double time_s);
// The same step without a time stamp: at the rate last measured, or the nominal one before any time was seen.
// For a source of evenly spaced samples; the module's own pipeline always has time stamps.
[[nodiscard]] float one_euro_filter_fixed_rate(platmod_one_euro_t* filter, float value);
[[nodiscard]] float one_euro_alpha(const platmod_one_euro_t* filter, float cutoff_hz);
void low_pass_filter(platmod_low_pass_t* state, float value, float alpha);

void estimate_user_presence(platmod_t* p);

void update_display_area_transform(const float area[9], float out[16]);
void matrix4_multiply(float out[16], const float a[16], const float b[16]);
void matrix4_transform_point(const float m[16], const float point[3], float out[3]);
void set_display_area(platmod_t* p, const float area[9]);

// Whether a tracker validity code marks a usable eye.
[[nodiscard]] inline bool eye_valid(uint32_t validity) {
    return validity < 2;
}

// --- Connection -----------------------------------------------------------------------------------------------

int on_tracker_connected(tracker_t* tracker, void* p);
int restart_after_reconnect(tracker_t* tracker, void* p);
void build_device_description(platmod_t* p, platmod_device_description_t* out);

// Takes a gaze reference, subscribing the tracker's gaze for the first, and gives it back at once when `holds`
// says the answer leaves it unheld: a reference without a slot behind it would keep the count above its users,
// and the next gaze subscriber would send nothing.
[[nodiscard]] tracker_error gaze_subscription_acquire(platmod_t* p, bool (*holds)(tracker_error result));
[[nodiscard]] tracker_error gaze_subscription_release(platmod_t* p);
bool services_report_subscribed(platmod_t* p, uint32_t services_stream_id);
bool services_report_unsubscribed(platmod_t* p, uint32_t services_stream_id);
bool services_report_subscription_change(platmod_t* p, const uint32_t* added, uint32_t added_count,
                                         const uint32_t* removed, uint32_t removed_count);
bool services_report_all_subscriptions(platmod_t* p);

// --- Maps -----------------------------------------------------------------------------------------------------

// Tracker results of the host's requests; the subscription map's "success, not reported" results answer 0.
[[nodiscard]] platmod_error map_host_subscription(tracker_error result);
[[nodiscard]] platmod_error map_host_release(tracker_error result);
[[nodiscard]] platmod_error map_host_request(tracker_error result);
// Tracker results of the legacy-only requests.
[[nodiscard]] zorva_error_t map_ztp_request(tracker_error result);
// The tracker cannot be reached: the subscription stands, the restart after a reconnect sends it again.
[[nodiscard]] inline bool tracker_unreachable(tracker_error result) {
    return result == TRACKER_ERROR_CONNECTION_FAILED || result == TRACKER_ERROR_FIRMWARE_NO_RESPONSE;
}

// Tracker time stamps are whatever 64 bits the tracker sends: sums and differences with them stop at the ends of
// the range instead of overflowing.
[[nodiscard]] constexpr int64_t saturating_add(int64_t a, int64_t b) {
    if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) return std::numeric_limits<int64_t>::max();
    if (b < 0 && a < std::numeric_limits<int64_t>::min() - b) return std::numeric_limits<int64_t>::min();
    return a + b;
}
[[nodiscard]] constexpr int64_t saturating_sub(int64_t a, int64_t b) {
    if (b < 0 && a > std::numeric_limits<int64_t>::max() + b) return std::numeric_limits<int64_t>::max();
    if (b > 0 && a < std::numeric_limits<int64_t>::min() + b) return std::numeric_limits<int64_t>::min();
    return a - b;
}

// The tracker's eye numbering (1 left, 2 right, else both) in the host's (0, 1, 2).
[[nodiscard]] inline uint32_t host_eye(uint32_t tracker_eye) {
    return tracker_eye == 1 ? 0 : tracker_eye == 2 ? 1 : 2;
}

// Gives a buffer back to the instance's allocator; null is nothing.
inline void module_free(const platmod_t* p, void* pointer) {
    if (pointer != nullptr) p->allocator.free_func(p->allocator.ctx, pointer);
}

[[nodiscard]] inline uint32_t protocol_version(const platmod_t* p) {
    return p->tracker != nullptr ? tracker_get_protocol_version(p->tracker) : 0;
}

[[nodiscard]] inline bool starts_with(const char* text, const char* prefix) {
    return prefix[0] != '\0' && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Copies at most n - 1 characters, fills the rest with NULs.
void copy_text(char* destination, const char* source, uint64_t n);
