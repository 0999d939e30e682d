#include "corlane_protocol/clp_packet.h"

#include <cstring>

#include "context/codes.h"

namespace {
constexpr code_map<uint32_t, uint32_t> responses[] = {
    {CLP_OPERATION_ENUM_PROPERTY_SET_REQUEST, CLP_OPERATION_ENUM_PROPERTY_SET_RESPONSE},
    {CLP_OPERATION_ENUM_PROPERTY_GET_REQUEST, CLP_OPERATION_ENUM_PROPERTY_GET_RESPONSE},
    {CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_REQUEST, CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_RESPONSE},
};
} // namespace

clp_error clp_packet_init(clp_packet* packet) {
    if (packet == nullptr) return CLP_ERROR_INVALID_PARAMETER;
    std::memset(packet, 0, sizeof *packet);
    return CLP_ERROR_NO_ERROR;
}

uint32_t clp_response_operation(uint32_t request_operation) {
    return map_code(responses, request_operation, uint32_t{CLP_OPERATION_ENUM_COMMAND_RESPONSE});
}
