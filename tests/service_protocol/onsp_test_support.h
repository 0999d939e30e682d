#pragma once
// A protocol context over a counting allocator and a log recorder, and ways to feed it frames and look at what it
// delivers.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "service_protocol/onsp_context.h"
#include "service_protocol/onsp_parse.h"
#include "support/counting_allocator.h"
#include "support/log_recorder.h"

// The payload that flatc made from fixtures/<name>.json.
std::span<const uint8_t> onsp_fixture(const std::string& name);

// A sound header in front of `payload`.
std::vector<uint8_t> onsp_frame_of(std::span<const uint8_t> payload);

// Concatenates byte strings.
std::vector<uint8_t> onsp_join(std::initializer_list<std::vector<uint8_t>> parts);

// What the parser handed over: a copy of each message (its pointers are stale once the callback returned), and an
// optional look at each one while its pointers are still good.
struct onsp_delivery {
    std::vector<onsp_message> messages;
    std::function<void(const onsp_message&)> inspect;

    static void collect(const onsp_message* message, void* user);
};

// The code's name and value as the codec logs them, e.g. "ONSP_ERROR_INVALID_DATA (00000003)".
std::string onsp_logged(onsp_error code);

class onsp_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    onsp_error parse(std::span<const uint8_t> bytes, onsp_delivery& delivery) {
        return onsp_parse_message(ctx_, bytes.data(), bytes.size(), &onsp_delivery::collect, &delivery);
    }
    // Parses one framed payload and expects exactly one message, inspected while its pointers are valid.
    void parse_one(std::span<const uint8_t> payload, const std::function<void(const onsp_message&)>& inspect);

    // The log line's property, or "" when it has none of that name.
    static std::string property(const recorded_line& line, const std::string& key);

    counting_allocator allocator_;
    log_recorder log_;
    custom_alloc alloc_{};
    log_sink sink_{};
    alignas(onsp_context) unsigned char memory_[onsp_context_size]{};
    onsp_context* ctx_ = nullptr;
};
