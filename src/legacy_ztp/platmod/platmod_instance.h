#pragma once
// The legacy platform module's instance: its slots, rings, filters and state, and its size. Only the module's
// own files, and the tests that build one by hand, read these; the host and the API go through the operations
// and need only platmod_types.h.

#include <cstdint>

#include "legacy_ztp/platmod/platmod_types.h"
#include "legacy_ztp/tracker/tracker.h"
#include "service_protocol/legacy_service.h"
#include "sif/sif.h"

enum platmod_slot : uint32_t {
    PLATMOD_SLOT_DEVICE_PAUSED = 0,
    PLATMOD_SLOT_DISPLAY_AREA = 1,
    PLATMOD_SLOT_CALIBRATION_ACTIVE = 2,
    PLATMOD_SLOT_CALIBRATION_ID = 3,
    PLATMOD_SLOT_POWER_SAVE_ACTIVE = 4,
    PLATMOD_SLOT_EXCLUSIVE_MODE = 5,
    PLATMOD_SLOT_TRACK_BOX = 6,
    PLATMOD_SLOT_ENABLED_EYE = 7,
    PLATMOD_SLOT_HEAD_POSE = 8,
    PLATMOD_SLOT_GAZE_POINT = 9,
    PLATMOD_SLOT_ADVANCED_GAZE = 10,
    PLATMOD_SLOT_GAZE_ORIGIN = 11,
    PLATMOD_SLOT_EYE_POSITION_NORMALIZED = 12,
    PLATMOD_SLOT_USER_PRESENCE = 13,
    PLATMOD_SLOT_WEARABLE = 14,
    PLATMOD_SLOT_CUSTOM = 15,
    PLATMOD_SLOT_IMAGE_COLLECTION = 16,
    PLATMOD_SLOT_DIAGNOSTICS_IMAGE = 17,
    PLATMOD_SLOT_DIGITAL_SYNCPORT = 18,
    PLATMOD_SLOT_GAZE_RAW = 19,
    PLATMOD_SLOT_FOVEATED_GAZE_POINT = 20,
    PLATMOD_SLOT_IMAGE = 21,
    PLATMOD_SLOT_CLEAN_IR = 22,
    PLATMOD_SLOT_NOTIFICATIONS = 23,
    PLATMOD_SLOT_NONE = 0xFFFFFFFF, // no slot at all; never an index
};
inline constexpr uint32_t platmod_slot_count = 24;

struct platmod_low_pass_t {
    float last_output;
    float last_input;
    uint8_t initialised;
};

struct platmod_one_euro_t {
    float nominal_frequency_hz; // assumed until two time stamps are known
    float min_cutoff_hz;
    float beta;
    float derivative_cutoff_hz;
    platmod_low_pass_t value;
    platmod_low_pass_t derivative;
    double last_time_s; // 0 before the first sample
    float frequency_hz;
};

// Drop-oldest ring: empty when read == write, at most N - 1 entries.
template <typename Entry, int32_t N>
struct platmod_ring {
    static constexpr int32_t capacity = N;
    Entry entries[N];
    int32_t write;
    int32_t read;
};

// A ring of frame headers whose pixels lie in one buffer of capacity x frame_size bytes, entry i at i x frame_size.
template <typename Header>
struct platmod_frame_ring {
    static constexpr uint64_t capacity_frames = 5;
    platmod_ring<Header, static_cast<int32_t>(capacity_frames)> ring;
    uint8_t* frames; // from the instance's allocator; null until the first frame
    uint64_t frame_size;
};

struct platmod_presence_event {
    int64_t timestamp_us;
    uint32_t status;
};

struct platmod_collection_entry {
    tracker_image_collection_record record;
    void* payload; // owned; null for an empty payload
};

struct platmod_custom_entry {
    uint32_t custom_stream_id;
    uint64_t size;
    void* payload; // owned; null for an empty payload
};

struct platmod_rings {
    platmod_ring<tracker_gaze_record, 256> gaze;
    platmod_ring<tracker_wearable_record, 256> wearable;
    platmod_frame_ring<tracker_image_record> image;
    platmod_frame_ring<tracker_clean_ir_record> clean_ir;
    platmod_ring<onsp_head_pose, 256> head_pose;
    platmod_frame_ring<tracker_diagnostics_image_record> diagnostics_image;
    platmod_ring<tracker_syncport_record, 256> syncport;
    platmod_ring<platmod_collection_entry, 20> image_collection;
    platmod_ring<platmod_presence_event, 10> presence;
    platmod_ring<tracker_notification, 16> notifications;
    platmod_ring<platmod_custom_entry, 5> custom;
};

struct platmod_flag_t {
    uint8_t value;
    uint8_t known;
};

inline constexpr uint32_t platmod_state_text_bytes = 512;

// Guarded by the state mutex.
struct platmod_device_state {
    platmod_flag_t power_save_active;
    platmod_flag_t remote_wake_active;
    platmod_flag_t device_paused;
    platmod_flag_t exclusive_mode;
    platmod_flag_t calibration_active;
    uint32_t calibration_id;
    uint8_t calibration_id_known;
    char fault[platmod_state_text_bytes];
    uint8_t fault_known;
    char warning[platmod_state_text_bytes];
    uint8_t warning_known;
    uint8_t status_known; // the tracker's status was read at the last restart
};

enum platmod_source : uint32_t {
    PLATMOD_SOURCE_FROM_GAZE = 0,
    PLATMOD_SOURCE_TRACKER = 1,
    PLATMOD_SOURCE_NONE = 2,
};

struct platmod_capabilities {
    uint8_t enabled_eye;
    uint8_t capability_1;
    uint8_t capability_2;
    uint8_t calibration_per_eye;
    uint8_t valid;
};

struct platmod_property_flags {
    uint8_t flag_1;
    uint8_t flag_1_known;
    uint8_t gaze_hid;
    uint8_t gaze_hid_known;
    uint8_t valid;
};

inline constexpr int32_t platmod_stream_types_max = 20;
inline constexpr uint64_t platmod_sif_bytes = 2048;
static_assert(sif_context_size(3, 0, 0) <= platmod_sif_bytes);

struct platmod_t {
    zorva_api_t* api;
    char url[platmod_text_bytes];
    char device_id[platmod_text_bytes];
    platmod_host_callbacks_t host;
    custom_alloc allocator;
    sif_context* sif;
    alignas(8) uint8_t sif_memory[platmod_sif_bytes];
    sif_mutex* data_mutex;     // the rings, the transform, the filters, the presence fields, the time offset
    sif_mutex* callback_mutex; // the callback slots
    sif_mutex* state_mutex;    // the device state
    tracker_t* tracker;
    alignas(8) uint8_t tracker_memory[tracker_memory_bytes];
    int32_t gaze_references;
    int64_t time_offset_us; // PC clock minus tracker clock, as the latest platmod_process was given
    int32_t last_delivered_presence;
    int64_t last_presence_timestamp_us;
    int32_t presence_state; // -1 right after a presence subscription, else a platmod_presence_status
    int32_t presence_countdown;
    uint8_t sync_word_seen;
    uint32_t last_sync_word;
    uint8_t syncport_slot_set; // mirrors the syncport slot for the gaze callback; read and written atomically
    tracker_geometry_mounting mounting;
    float display_area[9];
    uint8_t display_area_valid;
    float transform[16];
    float foveated_point[2];
    platmod_one_euro_t filters[4]; // left x, left y, right x, right y
    uint32_t presence_source;      // a platmod_source
    uint32_t syncport_source;      // a platmod_source
    uint8_t services_connected;
    const char* services_url; // null: the installation's endpoint; a test names its own before the start
    legacy_service_t services;
    char identity[4][platmod_text_bytes]; // model, second, generation, fourth
    char property_text_1[platmod_text_bytes];
    char property_texts[6][platmod_short_text_bytes];
    int32_t stream_type_count; // every record the tracker reported, also past the stored ones
    tracker_stream_type_record stream_types[platmod_stream_types_max];
    platmod_capabilities capabilities;
    platmod_property_flags property_flags;
    platmod_device_state state;
    platmod_callback_slot_t slots[platmod_slot_count];
    platmod_rings rings;
};

// The customary figure where the instance fits in it, else the instance's own size: the tracker client it
// embeds has outgrown its own customary figure.
inline constexpr uint64_t platmod_memory_customary_bytes = 215632;
inline constexpr uint64_t platmod_memory_bytes =
    sizeof(platmod_t) <= platmod_memory_customary_bytes ? platmod_memory_customary_bytes : sizeof(platmod_t);
static_assert(platmod_memory_bytes <= platmod_device_block_bytes, "an instance fits the device core's block");
