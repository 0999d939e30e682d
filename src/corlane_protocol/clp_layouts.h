#pragma once
// The records that follow an operation record in a message, one function per family and direction. Each pair is
// one layout: the reader and the writer of a family run the same code. A reader refuses an id that has no record;
// a writer logs it under its own name and fails with CLP_ERROR_INTERNAL.

#include <cstdint>

#include "corlane_protocol/clp_chain.h"
#include "corlane_protocol/clp_fields.h"
#include "corlane_protocol/clp_packet.h"

// The gaze origin and eye position layout, which both stream packages and compound packages carry.
void fields(auto& v, record_of<clp_eye_pair_record> auto& r) {
    v.wide(4, r.timestamp_us);
    v.boolean(12, r.left_valid);
    v.words(16, r.left);
    v.boolean(28, r.right_valid);
    v.words(32, r.right);
}

bool clp_stream_package(message_reader& m, uint32_t stream, clp_stream_record& record);
bool clp_stream_package(message_writer& m, uint32_t stream, const clp_stream_record& record);

bool clp_compound_stream_package(message_reader& m, uint32_t compound_stream, clp_compound_stream_record& record);
bool clp_compound_stream_package(message_writer& m, uint32_t compound_stream, const clp_compound_stream_record& record);

bool clp_property_record(message_reader& m, uint32_t property, clp_property_value& value);
bool clp_property_record(message_writer& m, uint32_t property, const clp_property_value& value);

// The element records of an enumeration response; their count stands in the operation record.
bool clp_enumeration_records(message_reader& m, uint32_t property, clp_enumeration_values& values);
bool clp_enumeration_records(message_writer& m, uint32_t property, const clp_enumeration_values& values);

bool clp_command_request_record(message_reader& m, uint32_t command, clp_command_request& request);
bool clp_command_request_record(message_writer& m, uint32_t command, const clp_command_request& request);

bool clp_command_response_record(message_reader& m, uint32_t command, clp_command_response& response);
bool clp_command_response_record(message_writer& m, uint32_t command, const clp_command_response& response);

// The first record, the operation record and everything the operation carries.
bool clp_message(message_reader& m, clp_packet& packet);
bool clp_message(message_writer& m, const clp_packet& packet);
