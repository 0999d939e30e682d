#include "legacy_ztp/wire/structs.h"

#include <cstring>

namespace {

constexpr uint32_t configuration_fixed_members = 4; // name and three words

void copy_text(char* destination, std::size_t capacity, const char* text) {
    const std::size_t length = std::strlen(text);
    const std::size_t n = length < capacity ? length : capacity - 1;
    std::memcpy(destination, text, n);
    destination[n] = '\0';
}

int read_member(ztp_cursor& cursor, const ztp_member& member, unsigned char* record) {
    unsigned char* place = record + member.offset;
    alignas(8) unsigned char value[8] = {};
    if (ztp_field_read_as(cursor, member.type, value) != 0) return -1;
    if (member.type == ZTP_FIELD_STRING && member.text_capacity > 0) {
        const char* text = nullptr;
        std::memcpy(&text, value, sizeof text);
        copy_text(reinterpret_cast<char*>(place), member.text_capacity, text);
    } else {
        std::memcpy(place, value, ztp_struct_detail::member_width(member.type));
    }
    return 0;
}

int write_member(ztp_cursor& cursor, const ztp_member& member, const unsigned char* record) {
    const unsigned char* place = record + member.offset;
    switch (member.type) {
    case ZTP_FIELD_U32: {
        uint32_t value = 0;
        std::memcpy(&value, place, sizeof value);
        return ztp_field_write_u32(cursor, value);
    }
    case ZTP_FIELD_FIXED_FLOAT: {
        float value = 0;
        std::memcpy(&value, place, sizeof value);
        return ztp_field_write_fixed_float(cursor, value);
    }
    case ZTP_FIELD_FIXED_DOUBLE: {
        double value = 0;
        std::memcpy(&value, place, sizeof value);
        return ztp_field_write_fixed_double(cursor, value);
    }
    case ZTP_FIELD_STRING: {
        if (member.text_capacity > 0) {
            const void* end = std::memchr(place, 0, member.text_capacity);
            return end != nullptr ? ztp_field_write_string(cursor, reinterpret_cast<const char*>(place)) : -1;
        }
        const char* text = nullptr;
        std::memcpy(&text, place, sizeof text);
        return ztp_field_write_string(cursor, text);
    }
    default: return -1;
    }
}

// Header word of the expected id; the member count comes back.
int read_struct_of(ztp_cursor& cursor, ztp_struct_id id, uint32_t* field_count) {
    uint32_t word = 0;
    if (ztp_field_read_struct_header(cursor, &word) != 0 || ztp_struct_id_of(word) != id) return -1;
    *field_count = ztp_struct_field_count(word);
    return 0;
}

// A configuration node's header and fixed members; *children is the number of fields behind them.
int read_configuration_head(ztp_cursor& cursor, ztp_configuration* node, uint32_t* children) {
    uint32_t count = 0;
    if (read_struct_of(cursor, ZTP_STRUCT_CONFIGURATION, &count) != 0) return -1;
    if (ztp_field_read_string(cursor, &node->name) != 0) return -1;
    for (uint32_t& word : node->words) {
        if (ztp_field_read_u32(cursor, &word) != 0) return -1;
    }
    *children = count > configuration_fixed_members ? count - configuration_fixed_members : 0;
    return 0;
}

bool is_configuration_node(const ztp_field_info& info) {
    return info.type == ZTP_FIELD_STRUCT && info.struct_id == ZTP_STRUCT_CONFIGURATION;
}

} // namespace

int ztp_struct_read_members(ztp_cursor& cursor, uint32_t word, std::span<const ztp_member> members, void* record) {
    if (ztp_struct_detail::read_in_place(cursor, word, members, static_cast<unsigned char*>(record))) return 0;
    ztp_cursor work = cursor;
    uint32_t header = 0;
    if (ztp_field_read_struct_header(work, &header) != 0 || header != word) return -1;
    for (const ztp_member& member : members) {
        if (read_member(work, member, static_cast<unsigned char*>(record)) != 0) return -1;
    }
    cursor = work;
    return 0;
}

int ztp_struct_write_members(ztp_cursor& cursor, uint32_t word, std::span<const ztp_member> members,
                             const void* record) {
    ztp_cursor work = cursor;
    if (ztp_field_write_struct_header(work, word) != 0) return -1;
    for (const ztp_member& member : members) {
        if (write_member(work, member, static_cast<const unsigned char*>(record)) != 0) return -1;
    }
    cursor = work;
    return 0;
}

int ztp_field_read_list_header(ztp_cursor& cursor, uint32_t* count, uint32_t* item_type) {
    ztp_cursor work = cursor;
    uint32_t fields = 0;
    if (read_struct_of(work, ZTP_STRUCT_LIST, &fields) != 0 || fields == 0) return -1;
    if (ztp_field_read_u32(work, item_type) != 0) return -1;
    *count = fields - 1;
    cursor = work;
    return 0;
}

int ztp_field_write_list_header(ztp_cursor& cursor, uint32_t count, uint32_t item_type) {
    constexpr uint32_t most_items = 0xFFF - 1; // the member count holds 12 bits and includes the item type
    if (count > most_items) return -1;
    ztp_cursor work = cursor;
    if (ztp_field_write_struct_header(work, ztp_struct_word(ZTP_STRUCT_LIST, count + 1)) != 0) return -1;
    if (ztp_field_write_u32(work, item_type) != 0) return -1;
    cursor = work;
    return 0;
}

int ztp_field_read_stream_record_header(ztp_cursor& cursor, uint32_t* columns) {
    return read_struct_of(cursor, ZTP_STRUCT_STREAM_RECORD, columns);
}

int ztp_field_read_stream_column_header_carefully(ztp_cursor& cursor, uint32_t* column_id) {
    ztp_cursor work = cursor;
    uint32_t word = 0;
    if (ztp_field_read_struct_header(work, &word) != 0 || word != ztp_struct_word(ZTP_STRUCT_STREAM_COLUMN, 2)) {
        return -1;
    }
    if (ztp_field_read_u32(work, column_id) != 0) return -1;
    cursor = work;
    return 0;
}

int ztp_field_read_configuration(ztp_cursor& cursor, ztp_configuration* node) {
    ztp_cursor work = cursor;
    ztp_configuration result{};
    uint32_t children = 0;
    if (read_configuration_head(work, &result, &children) != 0) return -1;
    if (children > 0) {
        ztp_field_info info{};
        if (ztp_field_peek(work, &info) != 0) return -1;
        int read = 0;
        switch (info.type) {
        case ZTP_FIELD_S32:
            result.value_kind = ZTP_CONFIGURATION_S32;
            read = ztp_field_read_s32(work, &result.value.s32);
            break;
        case ZTP_FIELD_U32:
            result.value_kind = ZTP_CONFIGURATION_U32;
            read = ztp_field_read_u32(work, &result.value.u32);
            break;
        case ZTP_FIELD_FIXED_DOUBLE:
            result.value_kind = ZTP_CONFIGURATION_DOUBLE;
            read = ztp_field_read_fixed_double(work, &result.value.f64);
            break;
        case ZTP_FIELD_STRING:
            result.value_kind = ZTP_CONFIGURATION_TEXT;
            read = ztp_field_read_string(work, &result.value.text);
            break;
        case ZTP_FIELD_STRUCT:
            // A node without a value of its own: every field from the fifth on is a nested node.
            if (!is_configuration_node(info)) return -1;
            for (uint32_t i = 0; i < children && read == 0; ++i) read = ztp_field_skip_configuration(work);
            break;
        default: return -1;
        }
        if (read != 0) return -1;
        // Whatever follows a value belongs to the node as well.
        if (result.value_kind != ZTP_CONFIGURATION_NONE && ztp_field_skip_fields(work, children - 1) != 0) return -1;
    }
    *node = result;
    cursor = work;
    return 0;
}

int ztp_field_skip_configuration(ztp_cursor& cursor) {
    // Nodes and the fields inside them follow each other in order, so one running count of what is still to be
    // passed over walks any depth without recursion.
    ztp_cursor work = cursor;
    ztp_configuration node{};
    uint32_t children = 0;
    if (read_configuration_head(work, &node, &children) != 0) return -1;
    for (uint64_t left = children; left > 0; --left) {
        ztp_field_info info{};
        if (ztp_field_peek(work, &info) != 0) return -1;
        if (is_configuration_node(info)) {
            if (read_configuration_head(work, &node, &children) != 0) return -1;
            left += children;
        } else if (ztp_field_skip(work) != 0) {
            return -1;
        }
    }
    cursor = work;
    return 0;
}
