// What the tracker is and offers: identity, properties, status and capabilities, its streams, extensions and
// configuration keys, and the requests it passes data through for.

#include <algorithm>
#include <cstdio>
#include <string>

#include "simulator/tracker/sim_answers.h"

namespace {

bool offered(const sim_tracker_state& state, tracker_stream_type stream) {
    return std::find(state.stream_types.begin(), state.stream_types.end(), stream) != state.stream_types.end();
}

const char* flag_text(bool value) {
    return value ? "true" : "false";
}

void write_key_value(sim_out& out, uint32_t key, const std::string& text) {
    ztp_key_value_record record{key, {}};
    std::snprintf(record.text, sizeof record.text, "%s", text.c_str());
    out.record(ztp_key_value_layout, record);
}

uint32_t answer_nothing(sim_tracker&, sim_link&, const sim_args&, sim_out&) {
    return SIM_STATUS_OK;
}

uint32_t enumerate_stream_types(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.list_header(static_cast<uint32_t>(sim.state.stream_types.size()), ZTP_STRUCT_STREAM_TYPE_DESCRIPTION);
    for (tracker_stream_type stream : sim.state.stream_types) {
        ztp_stream_type_record record{};
        // The wire carries the stream's data opcode where the parsed record keeps its stream type.
        record.stream_type = static_cast<tracker_stream_type>(ztp_stream_type_to_opcode(stream));
        record.word = 1;
        std::snprintf(record.text_1, sizeof record.text_1, "stream-%u", static_cast<unsigned>(stream));
        std::snprintf(record.text_2, sizeof record.text_2, "simulated stream %u", static_cast<unsigned>(stream));
        out.record(ztp_stream_type_layout, record);
    }
    return SIM_STATUS_OK;
}

uint32_t enumerate_columns(sim_tracker& sim, sim_link&, const sim_args& args, sim_out& out) {
    const tracker_stream_type stream = args.values[0].stream;
    if (stream == TRACKER_STREAM_NONE || !offered(sim.state, stream)) return SIM_STATUS_INVALID_PARAMETER;
    const std::vector<sim_column_description> columns = sim_stream_columns(sim.state, stream);
    out.list_header(static_cast<uint32_t>(columns.size()), ZTP_STRUCT_COLUMN_DESCRIPTION);
    for (const sim_column_description& column : columns) {
        ztp_stream_column_record record{column.id, 0, 1, {}, {}};
        std::snprintf(record.text_1, sizeof record.text_1, "%s", column.name);
        std::snprintf(record.text_2, sizeof record.text_2, "%s", column.type);
        out.record(ztp_stream_column_layout, record);
    }
    return SIM_STATUS_OK;
}

uint32_t subscribe(sim_tracker& sim, sim_link& link, const sim_args& args, sim_out&) {
    const tracker_stream_type stream = args.values[0].stream;
    if (stream == TRACKER_STREAM_NONE || !offered(sim.state, stream)) return SIM_STATUS_NOT_SUPPORTED;
    link.subscriptions.insert(stream);
    return SIM_STATUS_OK;
}

uint32_t unsubscribe(sim_tracker&, sim_link& link, const sim_args& args, sim_out&) {
    link.subscriptions.erase(args.values[0].stream);
    return SIM_STATUS_OK;
}

uint32_t device_info(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    for (const std::string* text : {&sim.state.model, &sim.state.serial, &sim.state.generation, &sim.state.firmware}) {
        out.string(*text);
    }
    return SIM_STATUS_OK;
}

uint32_t properties(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    for (const auto& [key, text] : sim.state.properties) write_key_value(out, key, text);
    return SIM_STATUS_OK;
}

uint32_t capabilities(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.list_header(static_cast<uint32_t>(sim.state.capabilities.size()), ZTP_STRUCT_KEY_VALUE);
    for (uint32_t key = 0; key < sim.state.capabilities.size(); ++key) {
        write_key_value(out, key, flag_text(sim.state.capabilities[key]));
    }
    return SIM_STATUS_OK;
}

enum status_key : uint32_t {
    STATUS_REMOTE_WAKE = 0,
    STATUS_POWER_SAVE = 1,
    STATUS_EXCLUSIVE_MODE = 2,
    STATUS_PAUSED = 3,
    STATUS_FAULT = 5,
    STATUS_WARNING = 6,
    STATUS_CALIBRATION_ID = 7,
    STATUS_CALIBRATION_ACTIVE = 8,
};

uint32_t status(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    const sim_tracker_state& s = sim.state;
    write_key_value(out, STATUS_REMOTE_WAKE, flag_text(s.remote_wake));
    write_key_value(out, STATUS_POWER_SAVE, flag_text(s.power_save));
    write_key_value(out, STATUS_EXCLUSIVE_MODE, flag_text(s.exclusive_mode));
    write_key_value(out, STATUS_PAUSED, flag_text(s.paused));
    if (!s.fault.empty()) write_key_value(out, STATUS_FAULT, s.fault);
    if (!s.warning.empty()) write_key_value(out, STATUS_WARNING, s.warning);
    write_key_value(out, STATUS_CALIBRATION_ID, std::to_string(s.calibration_id));
    write_key_value(out, STATUS_CALIBRATION_ACTIVE, flag_text(s.calibration_active));
    return SIM_STATUS_OK;
}

uint32_t get_device_name(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.string(sim.state.device_name);
    return SIM_STATUS_OK;
}

uint32_t set_device_name(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    sim.state.device_name = args.values[0].text;
    return SIM_STATUS_OK;
}

uint32_t enable_extension(sim_tracker& sim, sim_link&, const sim_args& args, sim_out&) {
    const uint32_t id = args.values[0].u32;
    const auto& all = sim.state.extensions;
    if (std::none_of(all.begin(), all.end(), [&](const ztp_extension_record& e) { return e.word_1 == id; })) {
        return SIM_STATUS_INVALID_PARAMETER;
    }
    sim.state.enabled_extensions.insert(id);
    return SIM_STATUS_OK;
}

void write_extensions(sim_out& out, const std::vector<ztp_extension_record>& extensions) {
    out.list_header(static_cast<uint32_t>(extensions.size()), ZTP_STRUCT_EXTENSION);
    for (const ztp_extension_record& extension : extensions) out.record(ztp_extension_layout, extension);
}

uint32_t enumerate_extensions(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    write_extensions(out, sim.state.extensions);
    return SIM_STATUS_OK;
}

uint32_t enumerate_enabled_extensions(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    std::vector<ztp_extension_record> enabled;
    for (const ztp_extension_record& extension : sim.state.extensions) {
        if (sim.state.enabled_extensions.count(extension.word_1) != 0) enabled.push_back(extension);
    }
    write_extensions(out, enabled);
    return SIM_STATUS_OK;
}

uint32_t configuration_key(sim_tracker& sim, sim_link&, const sim_args& args, sim_out& out) {
    const auto found = sim.state.configuration_keys.find(args.values[0].text);
    if (found == sim.state.configuration_keys.end()) return SIM_STATUS_INVALID_PARAMETER;
    const sim_tracker_config_value& value = found->second;
    constexpr uint32_t fixed_members = 4;
    const bool has_value = value.kind != ZTP_CONFIGURATION_NONE;
    out.struct_header(ztp_struct_word(ZTP_STRUCT_CONFIGURATION, fixed_members + (has_value ? 1 : 0)));
    out.string(found->first);
    for (uint32_t word : {1u, 0u, 0u}) out.u32(word);
    switch (value.kind) {
    case ZTP_CONFIGURATION_NONE: break;
    case ZTP_CONFIGURATION_U32: out.u32(value.u32); break;
    case ZTP_CONFIGURATION_S32: out.s32(value.s32); break;
    case ZTP_CONFIGURATION_DOUBLE: out.fixed_double(value.f64); break;
    case ZTP_CONFIGURATION_TEXT: out.string(value.text); break;
    }
    return SIM_STATUS_OK;
}

uint32_t diagnostics_get_data(sim_tracker& sim, sim_link&, const sim_args&, sim_out& out) {
    out.blob(sim.state.diagnostics_data);
    return SIM_STATUS_OK;
}

// A custom command is answered with its own bytes.
uint32_t custom_command(sim_tracker&, sim_link&, const sim_args& args, sim_out& out) {
    out.blob({static_cast<const uint8_t*>(args.values[0].bytes.data), args.values[0].bytes.size});
    return SIM_STATUS_OK;
}

} // namespace

// Identity, streams, extensions, keys and pass-through requests.
const sim_request_rule device_rules_table[] = {
    {&ztp_request_enumerate_stream_types, sim_protocol_oldest, enumerate_stream_types},
    {&ztp_request_enumerate_stream_type_columns, sim_protocol_oldest, enumerate_columns},
    {&ztp_request_subscribe, sim_protocol_oldest, subscribe},
    {&ztp_request_unsubscribe, sim_protocol_oldest, unsubscribe},
    {&ztp_request_get_configuration_key, sim_protocol_oldest, configuration_key},
    {&ztp_request_get_properties, 0x10004, properties},
    {&ztp_request_get_capabilities, 0x10007, capabilities},
    {&ztp_request_get_device_info, sim_protocol_oldest, device_info},
    {&ztp_request_get_status, 0x10004, status},
    {&ztp_request_diagnostics_dump_images, sim_protocol_oldest, answer_nothing},
    {&ztp_request_diagnostics_get_data, sim_protocol_oldest, diagnostics_get_data},
    {&ztp_request_get_device_name, sim_protocol_oldest, get_device_name},
    {&ztp_request_set_device_name, sim_protocol_oldest, set_device_name},
    {&ztp_request_enable_extension, sim_protocol_oldest, enable_extension},
    {&ztp_request_enumerate_extensions, sim_protocol_oldest, enumerate_extensions},
    {&ztp_request_enumerate_enabled_extensions, sim_protocol_oldest, enumerate_enabled_extensions},
    {&ztp_request_send_custom_command, 0x10002, custom_command},
};
const std::span<const sim_request_rule> sim_device_rules = device_rules_table;
