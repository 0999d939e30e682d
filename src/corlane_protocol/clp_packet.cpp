#include "corlane_protocol/clp_packet.h"

#include <cstring>

clp_error clp_packet_init(clp_packet* packet) {
    if (packet == nullptr) return CLP_ERROR_INVALID_PARAMETER;
    std::memset(packet, 0, sizeof *packet);
    return CLP_ERROR_NO_ERROR;
}
