// The producers: the tracker client's data callbacks and the services client's head-pose callback copy what
// they get into the rings and return at once. They run on whichever thread pumps the tracker or the services
// connection; delivery happens only in platmod_process.

#include <cstring>
#include <limits>

#include "legacy_ztp/platmod/platmod_internal.h"
#include "legacy_ztp/platmod/platmod_log.h"

namespace {

constexpr uint64_t sync_event_column = 8;

platmod_t* instance(void* user) {
    return static_cast<platmod_t*>(user);
}

void* allocate(const platmod_t* p, uint64_t size) {
    return p->allocator.malloc_func(p->allocator.ctx, size);
}
// Sync events from the gaze samples of the model that carries the port's word there: one per change.
void derive_sync_event(platmod_t* p, const tracker_gaze_record& sample) {
    if (sample.sync_word_present == 0) return;
    if (p->sync_word_seen != 0 && sample.sync_word == p->last_sync_word) return;
    p->sync_word_seen = 1;
    p->last_sync_word = sample.sync_word;
    (void)ring_push(p->rings.syncport,
                    tracker_syncport_record{sample.timestamp_us, sample.sync_word, sync_event_column});
}

int receive_gaze_tracker(void* user, const tracker_gaze_record* record) {
    platmod_t* p = instance(user);
    sif_lock_guard lock(p->data_mutex);
    (void)ring_push(p->rings.gaze, *record);
    if (p->presence_source == PLATMOD_SOURCE_FROM_GAZE) estimate_user_presence(p);
    if (p->syncport_source == PLATMOD_SOURCE_FROM_GAZE &&
        std::atomic_ref<uint8_t>(p->syncport_slot_set).load(std::memory_order_acquire) != 0) {
        derive_sync_event(p, *record);
    }
    return 1;
}

int receive_wearable_tracker(void* user, const tracker_wearable_record* record) {
    platmod_t* p = instance(user);
    sif_lock_guard lock(p->data_mutex);
    (void)ring_push(p->rings.wearable, *record);
    return 1;
}

int receive_digital_syncport_tracker(void* user, const tracker_syncport_record* record) {
    platmod_t* p = instance(user);
    sif_lock_guard lock(p->data_mutex);
    (void)ring_push(p->rings.syncport, *record);
    return 1;
}

// Frames of one size share one buffer of five; a frame of another size drops the older ones. An empty frame
// needs no buffer and is queued with its header alone.
template <typename Record>
int receive_frame(platmod_t* p, platmod_frame_ring<Record>& frames, const Record* record, const void* pixels,
                  const char* function) {
    const uint64_t size = record->data_size;
    if (size != 0 && pixels == nullptr) {
        PLATMOD_FAIL(p, PLATMOD_ERROR_INTERNAL, function);
        return 0;
    }
    sif_lock_guard lock(p->data_mutex);
    if (size != frames.frame_size || (size != 0 && frames.frames == nullptr)) {
        module_free(p, frames.frames);
        frames.frames = nullptr;
        frames.frame_size = size;
        frames.ring.read = frames.ring.write;
        constexpr uint64_t capacity = platmod_frame_ring<Record>::capacity_frames;
        if (size != 0) {
            if (size <= std::numeric_limits<uint64_t>::max() / capacity) {
                frames.frames = static_cast<uint8_t*>(allocate(p, size * capacity));
            }
            if (frames.frames == nullptr) {
                sif_lock_guard_release(&lock);
                PLATMOD_FAIL(p, PLATMOD_ERROR_INTERNAL, function);
                return 0;
            }
        }
    }
    const int32_t index = frames.ring.write;
    if (size != 0) std::memcpy(frames.frames + static_cast<uint64_t>(index) * size, pixels, size);
    (void)ring_push(frames.ring, *record);
    return 1;
}

int receive_image_tracker(void* user, const tracker_image_record* record, const void* pixels) {
    platmod_t* p = instance(user);
    return receive_frame(p, p->rings.image, record, pixels, "receive_image_tracker");
}

int receive_clean_ir_tracker(void* user, const tracker_clean_ir_record* record, const void* pixels) {
    platmod_t* p = instance(user);
    return receive_frame(p, p->rings.clean_ir, record, pixels, "receive_clean_ir_tracker");
}

int receive_diagnostics_image_tracker(void* user, const tracker_diagnostics_image_record* record, const void* pixels) {
    platmod_t* p = instance(user);
    return receive_frame(p, p->rings.diagnostics_image, record, pixels, "receive_diagnostics_image_tracker");
}

// Copies a payload before any lock is taken; true with *copy null for an empty payload.
bool copy_payload(platmod_t* p, const void* data, uint64_t size, void** copy, const char* function) {
    *copy = nullptr;
    if (size == 0) return true;
    if (data != nullptr) *copy = allocate(p, size);
    if (*copy == nullptr) {
        PLATMOD_FAIL(p, PLATMOD_ERROR_INTERNAL, function);
        return false;
    }
    std::memcpy(*copy, data, size);
    return true;
}

// Queues an entry that owns its payload copy; the entry a full ring drops gives its payload back, outside the
// lock.
template <typename Entry, int32_t N>
int queue_owning(platmod_t* p, platmod_ring<Entry, N>& ring, const Entry& entry) {
    void* dropped_payload = nullptr;
    {
        sif_lock_guard lock(p->data_mutex);
        if (Entry* dropped = ring_push(ring, entry)) {
            dropped_payload = dropped->payload;
            dropped->payload = nullptr;
        }
    }
    module_free(p, dropped_payload);
    return 1;
}

int receive_image_collection_tracker(void* user, const tracker_image_collection_record* record, const void* payload) {
    platmod_t* p = instance(user);
    platmod_collection_entry entry{*record, nullptr};
    if (!copy_payload(p, payload, record->data_size, &entry.payload, "receive_image_collection_tracker")) return 0;
    return queue_owning(p, p->rings.image_collection, entry);
}

int receive_custom_data_tracker(void* user, const tracker_custom_record* record) {
    platmod_t* p = instance(user);
    platmod_custom_entry entry{record->custom_stream_id, record->data_size, nullptr};
    if (!copy_payload(p, record->data, record->data_size, &entry.payload, "receive_custom_data_tracker")) return 0;
    return queue_owning(p, p->rings.custom, entry);
}

void set_flag(platmod_flag_t& flag, uint8_t value) {
    flag.value = value;
}

// The cached state follows the tracker's announcements; only values change, the known bytes stay as the last
// restart set them.
void update_state(platmod_device_state& state, const tracker_notification& n) {
    switch (n.type) {
    case TRACKER_NOTIFICATION_CALIBRATION_STARTED: set_flag(state.calibration_active, 1); break;
    case TRACKER_NOTIFICATION_CALIBRATION_STOPPED: set_flag(state.calibration_active, 0); break;
    case TRACKER_NOTIFICATION_EXCLUSIVE_MODE_ON: set_flag(state.exclusive_mode, 1); break;
    case TRACKER_NOTIFICATION_EXCLUSIVE_MODE_OFF: set_flag(state.exclusive_mode, 0); break;
    case TRACKER_NOTIFICATION_POWER_SAVE_ON: set_flag(state.power_save_active, 1); break;
    case TRACKER_NOTIFICATION_POWER_SAVE_OFF: set_flag(state.power_save_active, 0); break;
    case TRACKER_NOTIFICATION_DEVICE_RESUMED: set_flag(state.device_paused, 0); break;
    case TRACKER_NOTIFICATION_DEVICE_PAUSED: set_flag(state.device_paused, 1); break;
    case TRACKER_NOTIFICATION_CALIBRATION_ID: state.calibration_id = n.value.u32; break;
    case TRACKER_NOTIFICATION_FAULT: copy_text(state.fault, n.value.text, platmod_state_text_bytes); break;
    case TRACKER_NOTIFICATION_WARNING: copy_text(state.warning, n.value.text, platmod_state_text_bytes); break;
    default: break;
    }
}

int receive_notification_tracker(void* user, const tracker_notification* notification) {
    platmod_t* p = instance(user);
    {
        sif_lock_guard state_lock(p->state_mutex);
        update_state(p->state, *notification);
    }
    sif_lock_guard lock(p->data_mutex);
    if (notification->type == TRACKER_NOTIFICATION_DISPLAY_AREA) set_display_area(p, notification->value.display_area);
    if (notification->type == TRACKER_NOTIFICATION_EXCLUSIVE_MODE_ON) {
        // Nobody can be seen while another client holds the tracker; the estimator starts over so that a user
        // who stays is reported again once it is released.
        p->presence_state = PLATMOD_PRESENCE_UNKNOWN;
        queue_presence_event(p, saturating_sub(static_cast<int64_t>(sif_clock_us(p->sif)), p->time_offset_us),
                             PLATMOD_PRESENCE_UNKNOWN);
    }
    (void)ring_push(p->rings.notifications, *notification);
    return 1;
}

} // namespace

const tracker_callbacks platmod_tracker_callbacks = {
    &receive_gaze_tracker,
    &push_user_presence_event,
    &receive_image_tracker,
    &receive_clean_ir_tracker,
    &receive_wearable_tracker,
    &receive_diagnostics_image_tracker,
    &receive_digital_syncport_tracker,
    &receive_notification_tracker,
    &receive_image_collection_tracker,
    &receive_custom_data_tracker,
};

void queue_presence_event(platmod_t* p, int64_t timestamp_us, uint32_t status) {
    sif_lock_guard lock(p->data_mutex);
    p->last_presence_timestamp_us = timestamp_us;
    (void)ring_push(p->rings.presence, platmod_presence_event{timestamp_us, status});
}

int push_user_presence_event(void* user, const tracker_presence_record* event) {
    queue_presence_event(instance(user), event->timestamp_us, static_cast<uint32_t>(event->state));
    return 1;
}

void receive_head_pose_services(void* user, const onsp_head_pose* head_pose) {
    platmod_t* p = instance(user);
    onsp_head_pose entry = *head_pose;
    sif_lock_guard lock(p->data_mutex);
    matrix4_transform_point(p->transform, head_pose->position, entry.position);
    (void)ring_push(p->rings.head_pose, entry);
}

void free_queued_payloads(platmod_t* p) {
    ring_drain(p->rings.image_collection, [p](platmod_collection_entry& entry, int32_t) {
        module_free(p, entry.payload);
        entry.payload = nullptr;
    });
    ring_drain(p->rings.custom, [p](platmod_custom_entry& entry, int32_t) {
        module_free(p, entry.payload);
        entry.payload = nullptr;
    });
}

void release_frame_buffers(platmod_t* p) {
    module_free(p, p->rings.image.frames);
    module_free(p, p->rings.clean_ir.frames);
    module_free(p, p->rings.diagnostics_image.frames);
    p->rings.image.frames = nullptr;
    p->rings.clean_ir.frames = nullptr;
    p->rings.diagnostics_image.frames = nullptr;
    p->rings.image.frame_size = p->rings.clean_ir.frame_size = p->rings.diagnostics_image.frame_size = 0;
}

void platmod_clear_buffers(platmod_t* p) {
    if (p->tracker != nullptr) (void)tracker_process_data(p->tracker);
    sif_lock_guard lock(p->data_mutex);
    platmod_rings& r = p->rings;
    r.gaze.read = r.gaze.write;
    r.wearable.read = r.wearable.write;
    r.image.ring.read = r.image.ring.write;
    r.clean_ir.ring.read = r.clean_ir.ring.write;
    r.head_pose.read = r.head_pose.write;
    r.diagnostics_image.ring.read = r.diagnostics_image.ring.write;
    r.syncport.read = r.syncport.write;
    r.presence.read = r.presence.write;
    r.notifications.read = r.notifications.write;
    free_queued_payloads(p);
}

int32_t platmod_has_pending_data(platmod_t* p) {
    sif_lock_guard lock(p->data_mutex);
    const platmod_rings& r = p->rings;
    const bool pending = !ring_empty(r.gaze) || !ring_empty(r.wearable) || !ring_empty(r.image.ring) ||
                         !ring_empty(r.clean_ir.ring) || !ring_empty(r.head_pose) ||
                         !ring_empty(r.diagnostics_image.ring) || !ring_empty(r.syncport) ||
                         !ring_empty(r.image_collection) || !ring_empty(r.presence) || !ring_empty(r.notifications) ||
                         !ring_empty(r.custom);
    return pending ? 1 : 0;
}
