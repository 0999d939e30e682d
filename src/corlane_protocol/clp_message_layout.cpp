// A message: the first record, the operation record, then the records the operation carries.

#include "corlane_protocol/clp_layouts.h"

namespace {

template <typename M, typename P>
bool message(M& m, P& p) {
    if (!m.record([&p](auto& v) {
            v.word(4, p.transaction_id);
            v.word(8, p.operation);
        })) {
        return false;
    }
    const auto request = [&p](auto& v) { v.word(4, p.id); };
    const auto response = [&p](auto& v) {
        v.word(4, p.status);
        v.word(8, p.response_id);
    };
    auto& record = p.record;
    switch (p.operation) {
    case CLP_OPERATION_ENUM_INVALID_OPERATION:
    case CLP_OPERATION_ENUM_PROPERTY_GET_REQUEST:
    case CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_REQUEST: return m.record(request);
    case CLP_OPERATION_ENUM_STREAM_PACKAGE: return m.record(request) && clp_stream_package(m, p.id, record.stream);
    case CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION:
    case CLP_OPERATION_ENUM_PROPERTY_SET_REQUEST:
        return m.record(request) && clp_property_record(m, p.id, record.property);
    case CLP_OPERATION_ENUM_PROPERTY_SET_RESPONSE: return m.record(response);
    case CLP_OPERATION_ENUM_PROPERTY_GET_RESPONSE:
        // The value record follows whatever the status.
        return m.record(response) && clp_property_record(m, p.response_id, record.property);
    case CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_RESPONSE:
        return m.record([&](auto& v) {
            response(v);
            v.count(12, record.enumeration.count, clp_enumeration_values_max);
        }) && clp_enumeration_records(m, p.response_id, record.enumeration);
    case CLP_OPERATION_ENUM_COMMAND_REQUEST:
        return m.record(request) && clp_command_request_record(m, p.id, record.command_request);
    case CLP_OPERATION_ENUM_COMMAND_RESPONSE:
        return m.record(response) && clp_command_response_record(m, p.response_id, record.command_response);
    case CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE:
        return m.record(request) && clp_compound_stream_package(m, p.id, record.compound_stream);
    default: return m.no_record(CLP_LOG_SITE("serialize_operation"));
    }
}

} // namespace

bool clp_message(message_reader& m, clp_packet& packet) {
    return message(m, packet);
}

bool clp_message(message_writer& m, const clp_packet& packet) {
    return message(m, packet);
}
