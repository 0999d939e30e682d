#include "transport/messages.h"

#include "transport/cursor.h"
#include "transport/url.h"

namespace {

// A layout is its fields in order; one description serves reading and writing.
enum field : uint8_t {
    FIELD_NUMBER,
    FIELD_TEXT,
};

struct value {
    uint32_t number;
    const char* text;
};

constexpr field short_hello[] = {FIELD_NUMBER, FIELD_TEXT};
constexpr field versioned_hello[] = {FIELD_NUMBER, FIELD_NUMBER, FIELD_TEXT};
constexpr field one_number[] = {FIELD_NUMBER};
constexpr field information[] = {FIELD_NUMBER, FIELD_TEXT, FIELD_TEXT};

std::span<const field> hello_layout(hello_form form) {
    if (form == HELLO_VERSIONED) return versioned_hello;
    if (form == HELLO_SHORT) return short_hello;
    return {};
}

std::size_t write(std::span<const field> layout, std::span<const value> values, std::span<uint8_t> out) {
    if (values.size() != layout.size()) return 0;
    byte_writer writer{out};
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (layout[i] == FIELD_NUMBER) writer.u32(values[i].number);
        if (layout[i] == FIELD_TEXT) writer.text(values[i].text != nullptr ? values[i].text : "");
    }
    return writer.ok ? writer.at : 0;
}

bool read(std::span<const field> layout, std::span<const uint8_t> message, std::span<value> values) {
    if (values.size() < layout.size()) return false;
    byte_cursor cursor{message};
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (layout[i] == FIELD_NUMBER) values[i].number = cursor.u32();
        if (layout[i] == FIELD_TEXT) values[i].text = cursor.text();
    }
    return cursor.ok;
}

} // namespace

std::size_t hello_write(hello_form form, const hello_message& hello, std::span<uint8_t> out) {
    if (form == HELLO_VERSIONED) {
        const value values[] = {{hello.version, nullptr}, {hello.channel, nullptr}, {0, hello.reply_name}};
        return write(versioned_hello, values, out);
    }
    const value values[] = {{hello.channel, nullptr}, {0, hello.reply_name}};
    return form == HELLO_SHORT ? write(short_hello, values, out) : 0;
}

bool hello_read(hello_form form, std::span<const uint8_t> message, hello_message* hello) {
    const std::span<const field> layout = hello_layout(form);
    if (layout.empty()) return false;
    value values[3] = {};
    if (!read(layout, message, values)) return false;
    const bool versioned = form == HELLO_VERSIONED;
    *hello = {versioned ? values[0].number : 0, values[versioned ? 1 : 0].number, values[versioned ? 2 : 1].text};
    return true;
}

std::size_t number_write(uint32_t number, std::span<uint8_t> out) {
    const value values[] = {{number, nullptr}};
    return write(one_number, values, out);
}

bool number_read(std::span<const uint8_t> message, uint32_t* number) {
    value values[1] = {};
    if (!read(one_number, message, values)) return false;
    *number = values[0].number;
    return true;
}

bool number_read_exact(std::span<const uint8_t> message, uint32_t* number) {
    return message.size() == sizeof(uint32_t) && number_read(message, number);
}

std::size_t information_write(const handshake_information& info, std::span<uint8_t> out) {
    const value values[] = {{info.number, nullptr}, {0, info.first}, {0, info.second}};
    return write(information, values,
                 out.first(out.size() < handshake_information_max ? out.size() : handshake_information_max));
}

bool information_read(std::span<const uint8_t> message, handshake_information* info) {
    value values[3] = {};
    if (!read(information, message, values)) return false;
    *info = {values[0].number, values[1].text, values[2].text};
    return true;
}

bool hello_accept(hello_form form, std::span<const uint8_t> message, hello_message* hello) {
    hello_message read{};
    if (!hello_read(form, message, &read)) return false;
    if (form == HELLO_VERSIONED && read.version == 0) return false;
    if (form == HELLO_SHORT &&
        (read.channel < service_protocol_first_channel || read.channel > service_protocol_last_channel)) {
        return false;
    }
    // The name comes from the peer and becomes part of a path.
    if (!transport_reply_name_is_safe(read.reply_name)) return false;
    *hello = read;
    return true;
}

bool acknowledgement_read(std::span<const uint8_t> message) {
    uint32_t accepted = 0;
    return number_read_exact(message, &accepted) && accepted == hello_accepted;
}
