/*
 * Runs one handshake reader on the message and, when it accepts, holds the result to rules worked
 * out here. The fields then go through the matching writer, which must give back the message's
 * first bytes. A refusal passes for hellos, acknowledgements and information, whereas a message of
 * the right size for a number has to be read. Texts are shown to end inside the message before
 * strlen runs on them.
 */
#include "handshake_check.h"

#include <cstring>
#include <span>

#include "transport/messages.h"
#include "transport/url.h"

namespace {

using bytes = std::span<const uint8_t>;

// Room for any message a writer produces from fields read out of a pipe message of at most 4096 bytes.
constexpr std::size_t write_room = 8192;

// The order decides which first byte selects which reader: 7 % 6 = 1 gives SERVICE_HELLO. Adding
// or moving an entry changes what saved inputs exercise. READER_COUNT has to stay last, as it is
// the divisor.
enum reader : uint8_t {
    CORLANE_HELLO,
    SERVICE_HELLO,
    PROCESS_ID,
    ACKNOWLEDGEMENT,
    NUMBER_REPLY,
    INFORMATION,
    READER_COUNT,
};

// A text from a reader must start inside the message and end with a NUL inside it.
bool text_inside(bytes message, const char* text) {
    const auto* start = reinterpret_cast<const uint8_t*>(text);
    // Has to come before the subtraction, which would otherwise give a meaningless offset and let
    // memchr search outside the message.
    if (start < message.data() || start >= message.data() + message.size()) return false;
    const auto at = static_cast<std::size_t>(start - message.data());
    return std::memchr(start, 0, message.size() - at) != nullptr;
}

// Written bytes that must be the message's first bytes.
bool begins(bytes message, const uint8_t* written, std::size_t size) {
    // A size of 0 fails, so a writer that produced nothing counts as a mismatch. Bytes behind the
    // written ones are allowed, and callers that forbid them compare the sizes themselves.
    return size != 0 && size <= message.size() && std::memcmp(message.data(), written, size) == 0;
}

// An empty name or a ".." segment between separators of either kind would let a peer name another path.
bool names_only_a_pipe(const char* name) {
    if (name[0] == '\0') return false;
    const std::size_t length = std::strlen(name);
    for (std::size_t at = 0; at + 1 < length; ++at) {
        const bool starts = at == 0 || name[at - 1] == '/' || name[at - 1] == '\\';
        // The dots must fill the whole segment: "a/../b" is refused at index 2, while "a..b"
        // passes because its dots follow a letter. The test against length catches a name that
        // ends in "..".
        const bool ends = at + 2 == length || name[at + 2] == '/' || name[at + 2] == '\\';
        if (starts && ends && name[at] == '.' && name[at + 1] == '.') return false;
    }
    return true;
}

const char* check_hello(hello_form form, bytes message) {
    hello_message read{};
    const bool parsed = hello_read(form, message, &read);
    hello_message accepted{};
    // A hello may read well and still be refused, which passes; only the reverse, accepted but
    // unreadable, is a fault.
    if (!hello_accept(form, message, &accepted)) return nullptr;
    if (!parsed) return "a hello was accepted that does not read";
    // The reply names are compared as pointers, so both calls must have found the text at the same
    // place in the message.
    if (accepted.version != read.version || accepted.channel != read.channel ||
        accepted.reply_name != read.reply_name) {
        return "accepting a hello gave other fields than reading it";
    }
    if (!text_inside(message, accepted.reply_name)) return "a hello's reply name runs past the message";
    if (!names_only_a_pipe(accepted.reply_name)) return "a hello was accepted whose reply name leaves the pipes";
    if (form == HELLO_VERSIONED && accepted.version == 0) return "a corlane hello of version 0 was accepted";
    if (form == HELLO_SHORT &&
        (accepted.channel < service_protocol_first_channel || accepted.channel > service_protocol_last_channel)) {
        return "a service-protocol hello on another channel was accepted";
    }
    uint8_t written[write_room];
    const std::size_t size = hello_write(form, accepted, written);
    if (!begins(message, written, size)) return "an accepted hello does not write back to its own bytes";
    return nullptr;
}

// A number that heads the message, or that is the whole of it.
const char* check_number(bytes message, bool exact) {
    uint32_t number = 0;
    if (!(exact ? number_read_exact(message, &number) : number_read(message, &number))) {
        // A refusal is right only for a wrong size. Six bytes must be read when the number merely
        // heads the message, and must be refused when it has to be the whole.
        if (message.size() == sizeof number || (!exact && message.size() > sizeof number)) {
            return "a message holding a number did not read";
        }
        return nullptr;
    }
    if (exact && message.size() != sizeof number) return "a number reply of another size was taken";
    uint8_t written[sizeof number];
    if (!begins(message, written, number_write(number, written))) return "a number does not write back";
    return nullptr;
}

const char* check_acknowledgement(bytes message) {
    if (!acknowledgement_read(message)) return nullptr;
    uint8_t one[sizeof(uint32_t)];
    const std::size_t size = number_write(hello_accepted, one);
    // The size is compared as well, because begins alone would let trailing bytes through.
    if (message.size() != size || !begins(message, one, size)) return "an acknowledgement other than 1 was taken";
    return nullptr;
}

const char* check_information(bytes message) {
    handshake_information information{};
    if (!information_read(message, &information)) return nullptr;
    if (!text_inside(message, information.first) || !text_inside(message, information.second)) {
        return "a text of the information runs past the message";
    }
    if (information.second != information.first + std::strlen(information.first) + 1) {
        return "the second text does not follow the first";
    }
    // Counts from the message's start to just behind the second text's NUL: a second text "abc" at
    // offset 20 gives 20 + 3 + 1 = 24.
    const std::size_t used =
        static_cast<std::size_t>(reinterpret_cast<const uint8_t*>(information.second) - message.data()) +
        std::strlen(information.second) + 1;
    uint8_t written[write_room];
    const std::size_t size = information_write(information, written);
    // A service never sends more than that, and a writer that did would be refused by a strict peer.
    if (used > handshake_information_max) {
        return size == 0 ? nullptr : "information longer than a service may send was written";
    }
    // Only the bytes used are compared, so a message may carry more behind the second text.
    if (size != used || !begins(message, written, size)) return "the information does not write back";
    return nullptr;
}

} // namespace

const char* handshake_check(const uint8_t* data, size_t size) {
    if (size == 0) return nullptr;
    const bytes message(data + 1, size - 1);
    switch (static_cast<reader>(data[0] % READER_COUNT)) {
    case CORLANE_HELLO: return check_hello(HELLO_VERSIONED, message);
    case SERVICE_HELLO: return check_hello(HELLO_SHORT, message);
    case PROCESS_ID: return check_number(message, false);
    case ACKNOWLEDGEMENT: return check_acknowledgement(message);
    case NUMBER_REPLY: return check_number(message, true);
    case INFORMATION: return check_information(message);
    case READER_COUNT: break;
    }
    return nullptr;
}
