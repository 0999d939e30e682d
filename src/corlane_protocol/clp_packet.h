#pragma once
// One decoded CLP message: what the client and the in-process service build, serialize, decode and, on embedded
// channels, hand each other by pointer.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "corlane_protocol/clp_command_records.h"
#include "corlane_protocol/clp_enums.h"
#include "corlane_protocol/clp_property_records.h"
#include "corlane_protocol/clp_stream_records.h"

// The record of the operation; which member is meant follows from the operation and its id.
union clp_packet_record {
    clp_stream_record stream;                   // STREAM_PACKAGE
    clp_compound_stream_record compound_stream; // COMPOUND_STREAM_PACKAGE
    clp_property_value property;                // PROPERTY_NOTIFICATION, PROPERTY_SET_REQUEST, PROPERTY_GET_RESPONSE
    clp_enumeration_values enumeration;         // PROPERTY_ENUMERATION_RESPONSE
    clp_command_request command_request;        // COMMAND_REQUEST
    clp_command_response command_response;      // COMMAND_RESPONSE
};

struct clp_packet {
    uint32_t transaction_id; // chosen by the client per request, echoed by the response
    uint32_t operation;      // a clp_operation_enum value
    union {
        uint32_t id;     // requests and packages: the stream, property, command or compound stream
        uint32_t status; // responses: a clp_error_enum value
    };
    uint32_t response_id; // responses: the property or command answered
    clp_packet_record record;
};

// Packets are copied whole, by memcpy, between client, service and message pools.
static_assert(std::is_trivially_copyable_v<clp_packet>);
// The largest record is the answer to a log retrieval: 16 file names of 256 bytes with their contents.
static_assert(sizeof(clp_packet_record) == sizeof(clp_log_files));
static_assert(offsetof(clp_packet, record) == 16);
static_assert(sizeof(clp_packet) == 4376);

// Sets every byte of the packet to zero. CLP_ERROR_INVALID_PARAMETER for NULL.
[[nodiscard]] clp_error clp_packet_init(clp_packet* packet);

// Zeroes the header and the record member that the packet's operation and id name, which for most stream
// packages is a small part of the packet. A packet that was all zero before it was filled through that member
// is all zero again; any other packet is zeroed whole.
void clp_packet_clear_used(clp_packet* packet);

// The operation of the response that answers a request of `request_operation`. Commands, and whatever is not a
// property request, are answered by COMMAND_RESPONSE.
[[nodiscard]] uint32_t clp_response_operation(uint32_t request_operation);
