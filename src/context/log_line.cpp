#include "context/log_line.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"

namespace {
constexpr const char* level_names[] = {"ERROR", "WARN-", "INFO-", "DEBUG", "TRACE"};
constexpr uint32_t source_tag_width = 10;
constexpr uint32_t line_limit = log_line_bytes - 1; // characters; the last byte is always the NUL
constexpr uint32_t tags_opening_length = 9;         // Tags:[""] around the first tag
constexpr uint32_t further_tag_length = 3;          // ,"" around each further tag
constexpr uint32_t property_punctuation = 3;        // :"" around a value

// Appends pieces to the line, cutting any that would run past its end.
class line_writer {
public:
    explicit line_writer(char (&buffer)[log_line_bytes]) : buffer_(buffer) { buffer_[0] = '\0'; }

    void append(const char* piece) { append(piece, std::strlen(piece)); }
    void append(const char* piece, std::size_t length) {
        const std::size_t fits = std::min<std::size_t>(length, line_limit - length_);
        std::memcpy(buffer_ + length_, piece, fits);
        length_ += static_cast<uint32_t>(fits);
        buffer_[length_] = '\0';
    }
    [[nodiscard]] uint32_t length() const { return length_; }
    [[nodiscard]] const char* text() const { return buffer_; }

private:
    char (&buffer_)[log_line_bytes];
    uint32_t length_ = 0;
};

void append_digits(char* out, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
}

void append_head(line_writer& line, uint32_t level, const char* source_tag, const char* text) {
    char time_stamp[log_time_stamp_length + 1];
    log_time_stamp(time_stamp);
    char tag_field[source_tag_width + 1] = "----------";
    if (source_tag != nullptr) std::memcpy(tag_field, source_tag, strnlen(source_tag, source_tag_width));
    line.append(time_stamp);
    line.append(" ");
    line.append(level_names[level]);
    line.append(" [");
    line.append(tag_field);
    line.append("] \"");
    line.append(text != nullptr ? text : "");
    line.append("\" ");
}

const char* tag_text(const log_tags& tags, uint32_t i) {
    return tags.tag[i] != nullptr ? tags.tag[i] : "";
}

// The tags go in whole or not at all, and only with a character to spare for the closing brace.
void append_tags(line_writer& line, const log_tags& tags, uint32_t room_left) {
    if (tags.count == 0 || tags.count > log_tags_max) return;
    std::size_t needed = std::strlen(tag_text(tags, 0)) + tags_opening_length;
    for (uint32_t i = 1; i < tags.count; ++i) needed += std::strlen(tag_text(tags, i)) + further_tag_length;
    if (needed >= room_left) return;
    line.append("Tags:[\"");
    line.append(tag_text(tags, 0));
    line.append("\"");
    for (uint32_t i = 1; i < tags.count; ++i) {
        line.append(",\"");
        line.append(tag_text(tags, i));
        line.append("\"");
    }
    line.append("]");
}
} // namespace

// The offset is computed rather than asked of the runtime, which names the zone instead on some systems.
void log_time_stamp(char (&out)[log_time_stamp_length + 1]) {
    plat_calendar_time now{};
    if (!plat_local_time(&now)) now = {};
    const int offset = now.utc_offset_minutes < 0 ? -now.utc_offset_minutes : now.utc_offset_minutes;
    std::memcpy(out, "0000-00-00T00:00:00.000+0000", sizeof out);
    append_digits(out, now.year % 10000, 4);
    append_digits(out + 5, now.month % 100, 2);
    append_digits(out + 8, now.day % 100, 2);
    append_digits(out + 11, now.hour % 100, 2);
    append_digits(out + 14, now.minute % 100, 2);
    append_digits(out + 17, now.second % 100, 2);
    out[23] = now.utc_offset_minutes < 0 ? '-' : '+';
    append_digits(out + 24, offset / 60 % 100, 2);
    append_digits(out + 26, offset % 60, 2);
}

void log_format_line(uint32_t level, const char* source_tag, const char* text, log_tags tags,
                     const log_properties* properties, log_forward_target target) {
    if (level > LOG_LEVEL_TRACE) return;
    char buffer[log_line_bytes];
    line_writer line(buffer);
    append_head(line, level, source_tag, text);
    const uint32_t head = line.length();
    const uint32_t room = line_limit - head;
    const auto appended = [&] { return line.length() - head; };
    if (room > 2) {
        line.append("{");
        // More pairs than the record holds would be read from beyond it.
        const uint32_t count = properties == nullptr ? 0 : std::min(properties->count, log_properties_max);
        for (uint32_t i = 0; i < count; ++i) {
            const log_property& pair = properties->pair[i];
            if (pair.key != nullptr && pair.value != nullptr &&
                std::strlen(pair.key) + std::strlen(pair.value) + property_punctuation <= room - appended()) {
                line.append(pair.key);
                line.append(":\"");
                line.append(pair.value);
                line.append("\"");
            }
            line.append(",");
        }
        append_tags(line, tags, room - appended());
        // The brace is closed whenever it was opened and a character of room would remain, also around nothing.
        if (appended() + 1 < room) line.append("}");
    }
    log_forward_to_api(line.text(), target);
}

void log_forward_to_api(const char* line, log_forward_target target) {
    if (target.api == nullptr || line == nullptr) return;
    const char* text = std::strlen(line) > log_forward_skip ? line + log_forward_skip : line;
    target.api->log.log_func(target.api->log.log_context, target.level, text);
}

void api_log_sink(uint32_t level, void* user, const char* source_tag, const char* text, log_tags tags,
                  const log_properties* properties) {
    log_format_line(level, source_tag, text, tags, properties, {static_cast<zorva_api_t*>(user), level});
}

void device_service_log_adapter(void* user, uint32_t level, const char* text) {
    const auto* log = static_cast<const custom_log*>(user);
    if (log == nullptr || log->log_func == nullptr || level != LOG_LEVEL_ERROR) return;
    log->log_func(log->log_context, LOG_LEVEL_ERROR, text);
}
