/*
 * Feeds fuzz bytes to a tracker client's message reader as if a connection had delivered them,
 * with a bare module behind it. An 11-byte header chooses the subscribed slots, the module's state
 * and the chunk sizes; the rest is the stream. Parsing reaches the module through
 * platmod_tracker_callbacks, and the rings are drained after each chunk. The subscribed readers
 * pass records and their payloads to touch, so that their memory is really used.
 */
#include "platmod_stream_fuzz_case.h"

#include <cstdlib>
#include <memory>

#include "legacy_ztp/platmod/platmod_emit.h"
#include "legacy_ztp/tracker/tracker_engine.h"
#include "legacy_ztp/tracker/tracker_log.h"
#include "platmod_bare.h"
#include "ztp_fuzz_support.h"

namespace {

using namespace ztp_fuzz;

template <typename Record>
void read_record(const Record* record, void* /*user*/) {
    touch(record, sizeof *record);
}
void read_value(uint32_t /*value*/, void* /*user*/) {}
void read_syncport(uint32_t /*value*/, int64_t /*tracker_us*/, int64_t /*system_us*/, void* /*user*/) {}
// The record only points to its payload, so the payload is touched separately, over the size that
// the record claims.
void read_custom(const platmod_custom_data_t* record, void* user) {
    touch(record->data, record->size);
    read_record(record, user);
}
void read_collection(const platmod_image_collection_t* record, void* user) {
    touch(record->payload, record->payload_size);
    read_record(record, user);
}
void read_diagnostics(const platmod_diagnostics_image_t* record, void* user) {
    touch(record->data, record->size);
    read_record(record, user);
}

struct slot_reader {
    uint8_t group; // the bit of the first byte that sets it
    platmod_slot slot;
    platmod_any_fn fn;
};

// Slots of one group are set together: a first byte of 5 has bits 0 and 2 set and subscribes the
// four gaze and eye slots plus wearable, custom and image collection. All readers are stored as
// one function type, so each slot has to be paired by hand with the reader for its record type.
const slot_reader readers[] = {
    {0, PLATMOD_SLOT_GAZE_POINT, any(&read_record<platmod_gaze_point_t>)},
    {0, PLATMOD_SLOT_ADVANCED_GAZE, any(&read_record<platmod_advanced_gaze_t>)},
    {0, PLATMOD_SLOT_GAZE_ORIGIN, any(&read_record<platmod_eye_pair_t>)},
    {0, PLATMOD_SLOT_EYE_POSITION_NORMALIZED, any(&read_record<platmod_eye_pair_t>)},
    {1, PLATMOD_SLOT_USER_PRESENCE, any(&read_record<platmod_user_presence_t>)},
    {2, PLATMOD_SLOT_WEARABLE, any(&read_record<platmod_wearable_t>)},
    {2, PLATMOD_SLOT_CUSTOM, any(&read_custom)},
    {2, PLATMOD_SLOT_IMAGE_COLLECTION, any(&read_collection)},
    {3, PLATMOD_SLOT_DIAGNOSTICS_IMAGE, any(&read_diagnostics)},
    {4, PLATMOD_SLOT_DIGITAL_SYNCPORT, any(&read_syncport)},
    {5, PLATMOD_SLOT_GAZE_RAW, any(&read_record<zorva_gaze_raw_t>)},
    {5, PLATMOD_SLOT_FOVEATED_GAZE_POINT, any(&read_record<zorva_foveated_gaze_point_t>)},
    {6, PLATMOD_SLOT_IMAGE, any(&read_record<zorva_image_t>)},
    {6, PLATMOD_SLOT_CLEAN_IR, any(&read_record<zorva_clean_ir_image_t>)},
    {7, PLATMOD_SLOT_DEVICE_PAUSED, any(&read_value)},
    {7, PLATMOD_SLOT_DISPLAY_AREA, any(&read_record<platmod_display_area_t>)},
    {7, PLATMOD_SLOT_CALIBRATION_ACTIVE, any(&read_value)},
    {7, PLATMOD_SLOT_CALIBRATION_ID, any(&read_value)},
    {7, PLATMOD_SLOT_POWER_SAVE_ACTIVE, any(&read_value)},
    {7, PLATMOD_SLOT_EXCLUSIVE_MODE, any(&read_value)},
    {7, PLATMOD_SLOT_ENABLED_EYE, any(&read_value)},
    {7, PLATMOD_SLOT_NOTIFICATIONS, any(&read_record<zorva_notification_t>)},
};

// A module without tracker or services, as it stands after a restart, and a tracker client that never
// connected but parses what it is given into the module's callbacks.
struct module_on_bytes {
    // The eight extra bytes leave room to move the module's start up to an 8-byte boundary.
    std::unique_ptr<uint8_t[]> block{new uint8_t[platmod_memory_bytes + 8]};
    platmod_t* p = nullptr;
    std::unique_ptr<tracker_t> tracker = std::make_unique<tracker_t>();

    module_on_bytes() {
        // An address that leaves 5 when divided by 8 moves up by 3. The outer remainder turns a
        // step of 8 into 0 for an address that is already aligned.
        void* aligned = block.get() + (8 - reinterpret_cast<uintptr_t>(block.get()) % 8) % 8;
        p = platmod_bare_create(aligned, {nullptr, allocate, release});
        if (p == nullptr) std::abort();

        tracker->params.user = p;
        tracker->params.callbacks = platmod_tracker_callbacks;
        tracker->has_allocator = 1;
        tracker->allocator = {nullptr, allocate, release};
        // The hooks receive the tracker as their user pointer, so its allocator is filled in
        // before the reader is initialised with them.
        const custom_alloc hooks{tracker.get(), &ztp_reader_alloc_hook, &ztp_reader_free_hook};
        if (ztp_message_reader_init(tracker->message_reader, &hooks, {&tracker_ztp_log_hook, tracker.get()}) !=
            ZTP_PARSE_OK) {
            std::abort();
        }
        tracker->reader = &tracker->message_reader;
    }
    // The body runs before the members are destroyed, so the tracker still exists for
    // tracker_free, and so does the block that holds p for platmod_bare_destroy.
    ~module_on_bytes() {
        ztp_message_reader_release(tracker->message_reader);
        tracker_free(tracker.get(), tracker->cached_payload);
        tracker_free(tracker.get(), tracker->large_payload);
        platmod_bare_destroy(p);
    }
    module_on_bytes(const module_on_bytes&) = delete;
    module_on_bytes& operator=(const module_on_bytes&) = delete;

    void receive(const uint8_t* data, std::size_t size) {
        // A chunk that cannot be fed aborts the run, whereas the parser's result is ignored,
        // because arbitrary bytes are expected to be malformed.
        if (ztp_message_reader_feed(*tracker->reader, {data, size}) != ZTP_PARSE_OK) std::abort();
        (void)parse_all_added_data(tracker.get(), nullptr);
        // Both locks are taken only after parsing, the callback lock first, and are held until the
        // rings are drained.
        sif_lock_guard callbacks(p->callback_mutex);
        sif_lock_guard data_lock(p->data_mutex);
        drain_rings(p);
    }
};

// Starts from the highest byte, so the result does not depend on the host's byte order: 10 27 in
// hex followed by six zero bytes gives 0x2710, which is 10000.
int64_t little_endian_s64(const uint8_t* bytes) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
    return static_cast<int64_t>(value);
}

} // namespace

void platmod_stream_fuzz_one(const uint8_t* data, std::size_t size) {
    // One byte for the slots, one for the sources and the countdown, eight for the time offset and
    // one for the chunk sizes. Shorter inputs are skipped.
    constexpr std::size_t header_bytes = 11;
    if (size < header_bytes) return;
    module_on_bytes m;
    platmod_t* p = m.p;
    for (const slot_reader& r : readers) {
        if ((data[0] >> r.group & 1) != 0) slot_store(p, r.slot, r.fn, nullptr);
    }
    // One byte gives three values: 14 sets the presence source to 14 % 3 = 2, the syncport source
    // to 4 % 3 = 1 and the countdown to 1 % 4 = 1.
    p->presence_source = data[1] % 3u;
    p->syncport_source = data[1] / 3u % 3u;
    p->presence_countdown = data[1] / 9 % 4;
    p->time_offset_us = little_endian_s64(data + 2);

    uint32_t state = data[10] * 2654435761u + 1;
    for (std::size_t at = header_bytes; at < size;) {
        state = state * 1103515245u + 12345u;
        // A header byte divisible by 8 allows chunks of up to 4096 bytes, others up to 64, so both
        // long reads and finely split messages occur. The shift takes the generator's upper bits,
        // as the low bits of such a generator repeat after few steps.
        const std::size_t chunk = 1 + (state >> 16) % (data[10] % 8 == 0 ? 4096 : 64);
        const std::size_t n = chunk < size - at ? chunk : size - at;
        m.receive(data + at, n);
        at += n;
    }
}
