// The pump: the tracker and the services client parse what arrived (filling the rings), then every ring is
// drained into its slot. Slot callbacks run here only, on the caller's thread, with the callback and data
// mutexes held.

#include <cstring>

#include "legacy_ztp/platmod/platmod_emit.h"
#include "legacy_ztp/platmod/platmod_log.h"

namespace {

uint32_t validity_word(uint32_t word) {
    return word == 1 ? 1 : 0;
}

void emit_head_pose(platmod_t* p, const onsp_head_pose& e) {
    platmod_head_pose_t record{};
    record.timestamp_us = static_cast<int64_t>(e.timestamp);
    record.position_validity = validity_word(e.position_validity);
    std::memcpy(record.position, e.position, sizeof record.position);
    for (int i = 0; i < 3; ++i) record.rotation_validity[i] = validity_word(e.rotation_validity[i]);
    std::memcpy(record.rotation, e.rotation, sizeof record.rotation);
    slot_fn<platmod_head_pose_fn>(p, PLATMOD_SLOT_HEAD_POSE)(&record, p->slots[PLATMOD_SLOT_HEAD_POSE].user);
}

// Equal consecutive statuses are one status to the subscriber.
void emit_presence(platmod_t* p, const platmod_presence_event& e) {
    if (static_cast<int32_t>(e.status) == p->last_delivered_presence) return;
    p->last_delivered_presence = static_cast<int32_t>(e.status);
    const uint32_t status = e.status == PLATMOD_PRESENCE_PRESENT || e.status == PLATMOD_PRESENCE_AWAY
                                ? e.status
                                : static_cast<uint32_t>(PLATMOD_PRESENCE_UNKNOWN);
    const platmod_user_presence_t record{e.timestamp_us, status, 0};
    slot_fn<platmod_user_presence_fn>(p, PLATMOD_SLOT_USER_PRESENCE)(&record,
                                                                     p->slots[PLATMOD_SLOT_USER_PRESENCE].user);
}

platmod_vector_block_t vector_block(uint32_t validity, const float value[3]) {
    return {validity != 0 ? 1U : 0U, {value[0], value[1], value[2]}};
}
platmod_scalar_block_t scalar_block(float value) {
    return {value >= 0.0F ? 1U : 0U, value};
}

platmod_wearable_eye_t wearable_eye(const tracker_wearable_eye& e) {
    platmod_wearable_eye_t out{};
    out.gaze_vector_1 = vector_block(e.gaze_vector_1_validity, e.gaze_vector_1);
    out.gaze_vector_2 = vector_block(e.gaze_vector_2_validity, e.gaze_vector_2);
    out.scalar_1 = scalar_block(e.scalar_1);
    out.scalar_2 = scalar_block(e.scalar_2);
    out.pupil_position = {e.pupil_position[0] >= 0.0F && e.pupil_position[1] >= 0.0F ? 1U : 0U,
                          {e.pupil_position[0], e.pupil_position[1]}};
    return out;
}

void emit_wearable(platmod_t* p, const tracker_wearable_record& e) {
    platmod_wearable_t record{};
    record.timestamp_us = e.timestamp_us;
    record.header_1 = e.column_15;
    record.header_2 = e.column_14;
    record.left = wearable_eye(e.left);
    record.right = wearable_eye(e.right);
    record.combined_1 = vector_block(e.combined_1_validity, e.combined_1);
    record.combined_2 = vector_block(e.combined_2_validity, e.combined_2);
    slot_fn<platmod_wearable_fn>(p, PLATMOD_SLOT_WEARABLE)(&record, p->slots[PLATMOD_SLOT_WEARABLE].user);
}

void emit_image_collection(platmod_t* p, const platmod_collection_entry& e) {
    platmod_image_collection_t record{};
    const tracker_image_collection_record& r = e.record;
    record.timestamp_us = r.timestamp_us;
    std::memcpy(record.header, r.column_2_to_7, sizeof record.header);
    record.item_count = r.item_count;
    for (int32_t i = 0; i < r.item_count && i < platmod_collection_items_max; ++i) {
        static_assert(sizeof(record.items[0]) == sizeof(r.items[0]));
        std::memcpy(record.items[i], &r.items[i], sizeof record.items[i]);
    }
    std::memcpy(record.values, r.column_9_to_13, sizeof record.values);
    record.entry_count = r.entry_count;
    for (int32_t i = 0; i < r.entry_count && i < platmod_collection_entries_max; ++i) {
        static_assert(sizeof(record.entries[0]) == sizeof(r.entries[0]));
        std::memcpy(record.entries[i], &r.entries[i], sizeof record.entries[i]);
    }
    record.payload_size = r.data_size;
    record.payload = e.payload;
    slot_fn<platmod_image_collection_fn>(p, PLATMOD_SLOT_IMAGE_COLLECTION)(
        &record, p->slots[PLATMOD_SLOT_IMAGE_COLLECTION].user);
}

// Bits of storage per pixel beyond the significant ones, in 64 bits so that no product wraps to a divisor of 0.
uint32_t padding_bits(uint64_t frame_size, uint32_t width, uint32_t height, uint32_t bits_per_pixel) {
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    if (pixels == 0) return 0;
    const uint64_t stored = frame_size * 8 / pixels;
    return stored > bits_per_pixel ? static_cast<uint32_t>(stored - bits_per_pixel) : 0;
}

template <typename Header>
const void* frame_at(const platmod_frame_ring<Header>& frames, int32_t index) {
    return frames.frames != nullptr ? frames.frames + static_cast<uint64_t>(index) * frames.frame_size : nullptr;
}

zorva_image_t image_record(const platmod_t* p, uint64_t frame_size, const void* data, int64_t timestamp_us,
                           uint32_t bits, uint32_t width, uint32_t height) {
    return {saturating_add(timestamp_us, p->time_offset_us),
            bits,
            padding_bits(frame_size, width, height, bits),
            width,
            height,
            data};
}

void emit_diagnostics_image(platmod_t* p, const tracker_diagnostics_image_record& e, int32_t index) {
    const auto& frames = p->rings.diagnostics_image;
    platmod_diagnostics_image_t record{};
    record.timestamp_us = e.timestamp_us;
    record.bits_per_pixel = e.column_2;
    record.padding_bits_per_pixel = padding_bits(frames.frame_size, e.width, e.height, e.column_2);
    record.region_count = 1;
    record.regions[0].word = e.column_6;
    record.regions[0].width = e.width;
    record.regions[0].height = e.height;
    record.image_type = e.column_5 <= 1 ? e.column_5 : 0;
    record.size = frames.frame_size;
    record.data = frame_at(frames, index);
    slot_fn<platmod_diagnostics_image_fn>(p, PLATMOD_SLOT_DIAGNOSTICS_IMAGE)(
        &record, p->slots[PLATMOD_SLOT_DIAGNOSTICS_IMAGE].user);
}

} // namespace

void drain_rings(platmod_t* p) {
    platmod_rings& r = p->rings;
    ring_drain(r.gaze, [p](const tracker_gaze_record&, int32_t index) { emit_gaze_sample(p, index); });
    const bool head_pose = slot_set(p, PLATMOD_SLOT_HEAD_POSE);
    ring_drain(r.head_pose, [p, head_pose](const onsp_head_pose& e, int32_t) {
        if (head_pose) emit_head_pose(p, e);
    });
    const bool presence = slot_set(p, PLATMOD_SLOT_USER_PRESENCE);
    ring_drain(r.presence, [p, presence](const platmod_presence_event& e, int32_t) {
        if (presence) emit_presence(p, e);
    });
    const bool wearable = slot_set(p, PLATMOD_SLOT_WEARABLE);
    ring_drain(r.wearable, [p, wearable](const tracker_wearable_record& e, int32_t) {
        if (wearable) emit_wearable(p, e);
    });
    const bool custom = slot_set(p, PLATMOD_SLOT_CUSTOM);
    ring_drain(r.custom, [p, custom](platmod_custom_entry& e, int32_t) {
        if (custom) {
            const platmod_custom_data_t record{e.custom_stream_id, 0, e.size, e.payload};
            slot_fn<platmod_custom_data_fn>(p, PLATMOD_SLOT_CUSTOM)(&record, p->slots[PLATMOD_SLOT_CUSTOM].user);
        }
        module_free(p, e.payload);
        e.payload = nullptr;
    });
    const bool collection = slot_set(p, PLATMOD_SLOT_IMAGE_COLLECTION);
    ring_drain(r.image_collection, [p, collection](platmod_collection_entry& e, int32_t) {
        if (collection) emit_image_collection(p, e);
        module_free(p, e.payload);
        e.payload = nullptr;
    });
    ring_drain(r.notifications, [p](const tracker_notification& n, int32_t) { emit_notification(p, n); });
    const bool syncport = slot_set(p, PLATMOD_SLOT_DIGITAL_SYNCPORT);
    ring_drain(r.syncport, [p, syncport](const tracker_syncport_record& e, int32_t) {
        if (syncport) {
            slot_fn<zorva_digital_syncport_callback_t>(p, PLATMOD_SLOT_DIGITAL_SYNCPORT)(
                e.value, e.timestamp_us, saturating_add(e.timestamp_us, p->time_offset_us),
                p->slots[PLATMOD_SLOT_DIGITAL_SYNCPORT].user);
        }
    });
    const bool image = slot_set(p, PLATMOD_SLOT_IMAGE);
    ring_drain(r.image.ring, [p, image](const tracker_image_record& e, int32_t index) {
        if (!image) return;
        const zorva_image_t record = image_record(p, p->rings.image.frame_size, frame_at(p->rings.image, index),
                                                  e.timestamp_us, e.column_2, e.width, e.height);
        slot_fn<zorva_image_callback_t>(p, PLATMOD_SLOT_IMAGE)(&record, p->slots[PLATMOD_SLOT_IMAGE].user);
    });
    const bool diagnostics = slot_set(p, PLATMOD_SLOT_DIAGNOSTICS_IMAGE);
    ring_drain(r.diagnostics_image.ring, [p, diagnostics](const tracker_diagnostics_image_record& e, int32_t index) {
        if (diagnostics) emit_diagnostics_image(p, e, index);
    });
    const bool clean_ir = slot_set(p, PLATMOD_SLOT_CLEAN_IR);
    ring_drain(r.clean_ir.ring, [p, clean_ir](const tracker_clean_ir_record& e, int32_t index) {
        if (!clean_ir) return;
        const zorva_clean_ir_image_t record{
            image_record(p, p->rings.clean_ir.frame_size, frame_at(p->rings.clean_ir, index), e.timestamp_us,
                         e.column_2, e.width, e.height),
            e.column_6_present};
        slot_fn<zorva_clean_ir_callback_t>(p, PLATMOD_SLOT_CLEAN_IR)(&record, p->slots[PLATMOD_SLOT_CLEAN_IR].user);
    });
}

uint32_t platmod_process(platmod_t* p, int64_t time_offset_us) {
    {
        sif_lock_guard data(p->data_mutex);
        p->time_offset_us = time_offset_us;
    }
    if (tracker_process_data(p->tracker) != TRACKER_ERROR_NO_ERROR) {
        return PLATMOD_FAIL(p, PLATMOD_ERROR_CONNECTION_FAILED, "platmod_process");
    }
    if (p->services_connected != 0 && legacy_service_poll(&p->services, p) != LEGACY_SERVICE_OK) {
        return PLATMOD_FAIL(p, PLATMOD_ERROR_CONNECTION_FAILED, "platmod_process");
    }
    sif_lock_guard callbacks(p->callback_mutex);
    sif_lock_guard data(p->data_mutex);
    drain_rings(p);
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_acquire_wait_handles(platmod_t* p, transport_waitable* handles[platmod_wait_handle_count]) {
    for (int32_t i = 0; i < platmod_wait_handle_count; ++i) handles[i] = nullptr;
    if (tracker_acquire_wait_handles(p->tracker, handles) != TRACKER_ERROR_NO_ERROR) return 1;
    if (p->services_connected != 0) handles[3] = legacy_service_acquire_wait_handle(&p->services);
    return 0;
}

void platmod_release_wait_handles(platmod_t* p, bool services_quiet) {
    (void)tracker_release_wait_handles(p->tracker);
    if (p->services_connected != 0) legacy_service_release_wait_handle(&p->services, services_quiet);
}
