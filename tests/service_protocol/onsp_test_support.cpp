/*
 * Wraps payloads in frames, feeds them to the protocol parser and keeps what it delivers. A
 * payload goes through onsp_frame_of into a framed buffer, parse hands that to the library, and
 * collect stores each message before the optional inspect callback looks at it. The fixture's
 * context lives in its own memory_ array and draws on a counting allocator, so TearDown can tell
 * whether destroying the context gave everything back.
 */
#include "onsp_test_support.h"

#include <cstdio>

#include "embedded_files.h"
#include "service_protocol/onsp_frame.h"

std::span<const uint8_t> onsp_fixture(const std::string& name) {
    for (const auto& file : onsp_fixture_files()) {
        if (name == file.name) return file.contents();
    }
    ADD_FAILURE() << "no fixture " << name;
    // An unknown name marks the test as failed without stopping it, so the caller goes on with an
    // empty span.
    return {};
}

std::vector<uint8_t> onsp_frame_of(std::span<const uint8_t> payload) {
    std::vector<uint8_t> frame(onsp_frame_header_size + payload.size());
    onsp_frame_header_write(onsp_frame_header_for(static_cast<uint32_t>(payload.size())),
                            std::span<uint8_t, onsp_frame_header_size>(frame.data(), onsp_frame_header_size));
    std::copy(payload.begin(), payload.end(), frame.begin() + onsp_frame_header_size);
    return frame;
}

std::vector<uint8_t> onsp_join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> joined;
    for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

void onsp_delivery::collect(const onsp_message* message, void* user) {
    auto& self = *static_cast<onsp_delivery*>(user);
    self.messages.push_back(*message);
    if (self.inspect) self.inspect(*message);
}

std::string onsp_logged(onsp_error code) {
    char value[16];
    // Eight hex digits and the terminator take 9 of the 16 bytes.
    std::snprintf(value, sizeof value, "%08x", static_cast<unsigned>(code));
    return std::string(onsp_error_name(code)) + " (" + value + ")";
}

void onsp_test::SetUp() {
    alloc_ = allocator_.triple();
    sink_ = log_.sink("legacy service");
    ASSERT_EQ(onsp_context_create(&ctx_, memory_, sizeof memory_, &alloc_, &sink_), ONSP_ERROR_NO_ERROR);
}

void onsp_test::TearDown() {
    // TearDown also runs when the assertion in SetUp failed, and then there may be no context to
    // destroy.
    if (ctx_ != nullptr) {
        EXPECT_EQ(onsp_context_destroy(ctx_), ONSP_ERROR_NO_ERROR);
    }
    // Has to follow the destroy, since blocks the context still holds count as live until then.
    EXPECT_EQ(allocator_.live_blocks(), 0);
}

void onsp_test::parse_one(std::span<const uint8_t> payload, const std::function<void(const onsp_message&)>& inspect) {
    onsp_delivery delivery{{}, inspect};
    const auto frame = onsp_frame_of(payload);
    EXPECT_EQ(parse(frame, delivery), ONSP_ERROR_NO_ERROR);
    EXPECT_EQ(delivery.messages.size(), 1u);
}

std::string onsp_test::property(const recorded_line& line, const std::string& key) {
    for (const auto& [name, value] : line.properties) {
        if (name == key) return value;
    }
    return "";
}
