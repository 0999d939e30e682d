#pragma once
// A message reader fed one run of bytes, for the parser tests.

#include <memory>
#include <string>
#include <vector>

#include "legacy_ztp/wire/message_reader.h"
#include "support/counting_allocator.h"
#include "wire_bytes.h"

struct parser_fixture {
    parser_fixture() {
        const custom_alloc triple = allocator.triple();
        if (ztp_message_reader_init(*reader, &triple, {&on_log, this}) != ZTP_PARSE_OK) std::abort();
    }
    ~parser_fixture() { ztp_message_reader_release(*reader); }

    // Feeds one frame and parses it; the input must then be used up.
    ztp_parse_result parse(const bytes& frame_bytes) {
        finish_previous();
        input = frame_bytes;
        if (ztp_message_reader_feed(*reader, input) != ZTP_PARSE_OK) return ZTP_PARSE_INCOMPLETE;
        const ztp_parse_result result = ztp_message_reader_next(*reader, &message);
        ztp_message after{};
        if (ztp_message_reader_next(*reader, &after) != ZTP_PARSE_INCOMPLETE) std::abort();
        return result;
    }
    // Parses without releasing, so that the message's values stay valid until the next parse.
    ztp_parse_result parse_keep(const bytes& frame_bytes) {
        finish_previous();
        input = frame_bytes;
        if (ztp_message_reader_feed(*reader, input) != ZTP_PARSE_OK) return ZTP_PARSE_INCOMPLETE;
        return ztp_message_reader_next(*reader, &message);
    }

    void finish_previous() {
        ztp_message rest{};
        while (reader->input_attached && ztp_message_reader_next(*reader, &rest) != ZTP_PARSE_INCOMPLETE) {
        }
    }

    static void on_log(void* user, uint32_t level, const char* text) {
        static_cast<parser_fixture*>(user)->lines.emplace_back(std::to_string(level) + " " + text);
    }

    counting_allocator allocator;
    std::unique_ptr<ztp_message_reader> reader = std::make_unique<ztp_message_reader>();
    bytes input;
    ztp_message message{};
    std::vector<std::string> lines;
};
