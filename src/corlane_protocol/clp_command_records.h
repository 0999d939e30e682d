#pragma once
// Decoded command request and response records, one union member per CLP_COMMAND_ENUM_* id (or group of ids that
// share a record). Commands not named here have empty records.

#include <cstdint>

#include "corlane_protocol/clp_blob.h"
#include "corlane_protocol/clp_enums.h"
#include "corlane_protocol/clp_property_records.h"

// The client's introduction of itself.
struct clp_connect_request {
    uint32_t subscription_client_id; // what the subscription channel's handshake assigned
    uint32_t client_version[4];
    clp_blob executable_directory; // UTF-16LE, without drive and terminator
    clp_blob executable_name;      // UTF-16LE, without extension and terminator
    uint32_t process_id;
    uint32_t field_of_use; // 1 or 2
};

// An opaque command and, in the response, the device's reply; the response echoes the command's id.
struct clp_custom_command {
    uint32_t id;
    clp_blob data;
};

union clp_command_request {
    clp_connect_request connect;
    clp_custom_command custom_command;
    uint32_t stream;          // STREAM_START, STREAM_STOP
    uint32_t property;        // PROPERTY_NOTIFICATION_START, PROPERTY_NOTIFICATION_STOP
    uint32_t custom_stream;   // CUSTOM_STREAM_START, CUSTOM_STREAM_STOP
    float point_2d[2];        // CALIBRATION_COLLECT_DATA_2D, CALIBRATION_DISCARD_DATA_2D
    float point_3d[3];        // CALIBRATION_COLLECT_DATA_3D, CALIBRATION_DISCARD_DATA_3D
    clp_blob calibration;     // CALIBRATION_APPLY
    uint32_t compound_stream; // COMPOUND_STREAM_START, COMPOUND_STREAM_STOP
    uint32_t face_id;         // FACE_ID_ENROLL_CLEAR, FACE_ID_ENROLL
};

inline constexpr uint32_t clp_connect_text_size = 256;
inline constexpr uint32_t clp_connect_short_text_size = 128;
inline constexpr int32_t clp_compound_streams_max = CLP_COMPOUNDSTREAMCOUNT;

struct clp_compound_stream_entry {
    uint32_t id;
    uint32_t streams[CLP_STREAMCOUNT];
    int32_t stream_count;
};

// What the service is and can do. Its id lists hold only ids this library knows; a peer's others are dropped.
struct clp_connect_response {
    char build_version[clp_connect_text_size];
    uint8_t firmware_upgrade_in_progress;
    uint32_t gettable_properties[CLP_PROPERTYCOUNT];
    int32_t gettable_property_count;
    uint32_t settable_properties[CLP_PROPERTYCOUNT];
    int32_t settable_property_count;
    uint32_t notification_properties[CLP_PROPERTYCOUNT];
    int32_t notification_property_count;
    uint32_t enumerable_properties[CLP_PROPERTYCOUNT];
    int32_t enumerable_property_count;
    uint32_t streams[CLP_STREAMCOUNT];
    int32_t stream_count;
    uint32_t commands[clp_command_last + 1];
    int32_t command_count;
    clp_compound_stream_entry compound_streams[clp_compound_streams_max];
    int32_t compound_stream_count;
    char device_info_text_1[clp_connect_text_size];
    char device_info_text_2[clp_connect_text_size];
    char device_info_text_3[clp_connect_text_size];
    char device_info_text_4[clp_connect_text_size];
    char device_info_text_9[clp_connect_text_size];
    char internal_info_text_1[clp_connect_short_text_size];
    char internal_info_text_2[clp_connect_short_text_size];
    uint32_t geometry_mounting[9];
    char device_info_text_5[clp_connect_short_text_size];
    char device_info_text_6[clp_connect_short_text_size];
    char device_info_text_7[clp_connect_short_text_size];
    char device_info_text_8[clp_connect_short_text_size];
};

// The answer to a notification start: the property and its current value.
struct clp_notification_start_response {
    uint32_t property;
    clp_property_value value;
};

inline constexpr int32_t clp_diagnostic_images_max = 32;
inline constexpr uint32_t clp_diagnostic_image_name_size = 10;

struct clp_diagnostic_image {
    clp_blob image;
    char name[clp_diagnostic_image_name_size];
};

struct clp_diagnostic_images {
    int32_t count;
    clp_diagnostic_image images[clp_diagnostic_images_max];
};

inline constexpr int32_t clp_log_files_max = 16;
inline constexpr uint32_t clp_log_file_name_size = 256;

struct clp_log_file {
    char name[clp_log_file_name_size];
    clp_blob contents;
};

struct clp_log_files {
    int32_t count;
    clp_log_file files[clp_log_files_max];
};

union clp_command_response {
    clp_connect_response connect;
    clp_custom_command custom_command;
    // STREAM_START/STOP, PROPERTY_NOTIFICATION_STOP, CUSTOM_STREAM_START/STOP, COMPOUND_STREAM_START/STOP: the id
    // of the request, which clients do not read.
    uint32_t echoed_id;
    clp_notification_start_response notification_start;
    clp_blob calibration;                    // CALIBRATION_RETRIEVE
    clp_diagnostic_images diagnostic_images; // DIAGNOSTIC_IMAGES_RETRIEVE
    int64_t tracker_time_us;                 // TIMESYNC
    clp_log_files logs;                      // LOGS_RETRIEVE
    uint32_t enrolment_result;               // FACE_ID_ENROLL
};
