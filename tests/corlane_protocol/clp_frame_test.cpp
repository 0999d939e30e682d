// Frames, the section chain, the first record and the operation records.

#include <gtest/gtest.h>

#include "clp_test_support.h"

namespace {

// Google Test builds a new fixture object for each test, so log, last_error and last_consumed
// start afresh. encode and decode leave their side results in these members, which is why tests
// read them right after the call.
struct ClpFrame : codec_fixture, testing::Test {};

// A property get request for DEVICE_NAME, transaction 7, worked out by hand.
const bytes get_device_name = {
    0x5A, 0x43, 0x4C, 0x50, // "ZCLP"
    0x20, 0x00, 0x00, 0x00, // L = 32
    0x7A, 0x43, 0x4C, 0x50, // L ^ magic
    0x0C, 0x00, 0x00, 0x00, // first record: own size 12
    0x07, 0x00, 0x00, 0x00, //   transaction id
    0x05, 0x00, 0x00, 0x00, //   operation PROPERTY_GET_REQUEST
    0x04, 0x00, 0x00, 0x00, //   empty variable part
    0x08, 0x00, 0x00, 0x00, // operation record: own size 8
    0x08, 0x00, 0x00, 0x00, //   property DEVICE_NAME
    0x04, 0x00, 0x00, 0x00, //   empty variable part
    0x00, 0x00, 0x00, 0x00, // terminator
};

TEST_F(ClpFrame, WritesAndReadsAPropertyGetRequest) {
    const clp_packet request = empty_packet(CLP_OPERATION_ENUM_PROPERTY_GET_REQUEST, CLP_PROPERTY_ENUM_DEVICE_NAME, 7);
    // Comparing with the hand-made bytes, not just reading the frame back, shows a mistake that
    // the writer and the reader might share.
    EXPECT_EQ(encode(request), get_device_name);

    clp_packet decoded;
    ASSERT_EQ(decode(get_device_name, decoded), CLP_ERROR_NO_ERROR);
    // The 12 header bytes plus the 32 that L counts; L does not include the header.
    EXPECT_EQ(last_consumed, 44u);
    EXPECT_EQ(decoded.transaction_id, 7u);
    EXPECT_EQ(decoded.operation, CLP_OPERATION_ENUM_PROPERTY_GET_REQUEST);
    EXPECT_EQ(decoded.id, CLP_PROPERTY_ENUM_DEVICE_NAME);
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(ClpFrame, NeedsFourBytesMoreThanTheFrame) {
    const clp_packet request = empty_packet(CLP_OPERATION_ENUM_PROPERTY_GET_REQUEST, CLP_PROPERTY_ENUM_DEVICE_NAME, 7);
    // 31 and 32 lie around the payload length, while 47 already exceeds the 44-byte frame and is
    // still one short of the 48 needed.
    for (uint64_t size : {uint64_t{0}, uint64_t{31}, uint64_t{32}, uint64_t{47}}) {
        // The extra byte keeps the vector from being empty at size 0: data() of an empty vector
        // may be null, and a null buffer is refused with CLP_ERROR_INVALID_PARAMETER instead.
        bytes buffer(size + 1);
        uint64_t out = 99;
        EXPECT_EQ(clp_serialize(&sink, &request, size, buffer.data(), &out), CLP_ERROR_BUFFER_TOO_SMALL) << size;
        EXPECT_EQ(out, 99u) << "the size is set only when the frame fits";
    }
    bytes buffer(48);
    uint64_t out = 0;
    ASSERT_EQ(clp_serialize(&sink, &request, buffer.size(), buffer.data(), &out), CLP_ERROR_NO_ERROR);
    // The four spare bytes must be there but are not counted in the reported size.
    EXPECT_EQ(out, 44u);
    EXPECT_EQ(log.count(), 0u) << "running out of room is silent";
}

TEST_F(ClpFrame, ResponsesCarryStatusThenId) {
    clp_packet response = response_packet(CLP_OPERATION_ENUM_PROPERTY_SET_RESPONSE, CLP_ERROR_ENUM_NOT_SUPPORTED, 16);
    // Four different bytes, so a wrong byte order would show in the frame.
    response.transaction_id = 0x01020304;
    // framed puts the 12-byte header in front. The operation record takes 12 bytes against a
    // request's 8, because the status comes before the id. The 4 behind each record is an empty
    // variable part, whose size word counts itself.
    const bytes expected = framed(wire()
                                      .words({12, 0x01020304, CLP_OPERATION_ENUM_PROPERTY_SET_RESPONSE, 4})
                                      .words({12, CLP_ERROR_ENUM_NOT_SUPPORTED, 16, 4})
                                      .words({0}));
    EXPECT_EQ(encode(response), expected);
    clp_packet decoded;
    ASSERT_EQ(decode(expected, decoded), CLP_ERROR_NO_ERROR);
    EXPECT_EQ(decoded.status, CLP_ERROR_ENUM_NOT_SUPPORTED);
    // A response's id arrives in response_id, whereas a request's arrives in id.
    EXPECT_EQ(decoded.response_id, 16u);
}

TEST_F(ClpFrame, DecodesOneFrameOfSeveral) {
    bytes two = get_device_name;
    two.insert(two.end(), get_device_name.begin(), get_device_name.end());
    clp_packet decoded;
    ASSERT_EQ(decode(two, decoded), CLP_ERROR_NO_ERROR);
    // 44 of the 88 bytes are consumed, which is also the offset where the second frame starts.
    EXPECT_EQ(last_consumed, 44u);
}

// A record's own size word tells where its variable part begins. The first record here is 16 bytes
// instead of 12, and a reader that assumed 12 would take 0xEEEE for the size of the variable part.
// The operation record has one extra word in its fixed part and another in its variable part,
// which is therefore 8 bytes.
TEST_F(ClpFrame, AcceptsRecordsLongerThanItKnows) {
    // A later protocol version may append fields to any record.
    const bytes longer = framed(wire()
                                    .words({16, 9, CLP_OPERATION_ENUM_PROPERTY_GET_REQUEST, 0xEEEE, 4})
                                    .words({12, CLP_PROPERTY_ENUM_ENABLED_EYE, 0xEEEE, 8, 0xEEEE})
                                    .words({0}));
    clp_packet decoded;
    ASSERT_EQ(decode(longer, decoded), CLP_ERROR_NO_ERROR);
    EXPECT_EQ(decoded.transaction_id, 9u);
    EXPECT_EQ(decoded.id, CLP_PROPERTY_ENUM_ENABLED_EYE);
}

struct frame_case {
    const char* what;
    bytes frame;
    clp_error expected;
};

// The frame is taken by value, so the shared get_device_name stays intact. Offsets count from the
// magic: 20 is the operation, 28 the operation record's size and 40 the terminator.
bytes with_word(bytes frame, std::size_t offset, uint32_t value) {
    put_word(frame, offset, value);
    return frame;
}

// count must not exceed the size of the frame, since the iterator arithmetic is unchecked.
bytes first(const bytes& frame, std::size_t count) {
    return {frame.begin(), frame.begin() + count};
}

TEST_F(ClpFrame, RefusesWhatIsNotAWholeWellFormedFrame) {
    // framed gives its payload a matching length and check word, so those cases pass the header
    // and fail in the section chain. with_word spoils one word of a good frame instead: 16 at
    // offset 28 makes the operation record end at 44, beyond the terminator at 40. A complete
    // 12-byte header still asks for more data, as it does in clp_peek_message_size.
    const frame_case cases[] = {
        {"a header alone", first(get_device_name, 12), CLP_ERROR_NEED_MORE_DATA},
        {"part of a frame", first(get_device_name, 43), CLP_ERROR_NEED_MORE_DATA},
        {"another magic", with_word(get_device_name, 0, 0x504C435B), CLP_ERROR_INVALID_DATA},
        // The check word is tested before the length, so a bad one is found in a short prefix.
        {"a wrong check word", first(with_word(get_device_name, 8, 0x504C4300), 13), CLP_ERROR_INVALID_DATA},
        {"a payload too short for its terminator", framed(wire().chars("\x01")), CLP_ERROR_INVALID_DATA},
        {"only the terminator", framed(wire().words({0})), CLP_ERROR_INVALID_DATA},
        {"a last word that is not the terminator", with_word(get_device_name, 40, 1), CLP_ERROR_INVALID_DATA},
        {"a terminator before the end", framed(wire().words({12, 7, 5, 4, 0, 8, 8, 4, 0})), CLP_ERROR_INVALID_DATA},
        {"a section running past the terminator", with_word(get_device_name, 28, 16), CLP_ERROR_INVALID_DATA},
        {"a section smaller than its size word",
         framed(wire().words({12, 7, 5, 4, 8, 8}).words({2}).chars("\0\0").words({0})), CLP_ERROR_INVALID_DATA},
        {"a first record without its operation", framed(wire().words({8, 7, 4, 8, 8, 4, 0})), CLP_ERROR_INVALID_DATA},
        {"no operation record", framed(wire().words({12, 7, 5, 4, 0})), CLP_ERROR_INVALID_DATA},
        {"an operation without a record", with_word(get_device_name, 20, CLP_OPERATIONCOUNT), CLP_ERROR_INVALID_DATA},
        {"a response record without its id",
         framed(wire().words({12, 7, CLP_OPERATION_ENUM_PROPERTY_SET_RESPONSE, 4, 8, 0, 4, 0})),
         CLP_ERROR_INVALID_DATA},
    };
    for (const auto& c : cases) {
        // The log gathers lines across calls, so it is emptied to make the count belong to this
        // case.
        log.clear();
        clp_packet decoded;
        EXPECT_EQ(decode(c.frame, decoded), c.expected) << c.what;
        EXPECT_EQ(last_consumed, 0u) << c.what;
        // An incomplete frame leaves no line, a malformed one exactly one.
        EXPECT_EQ(log.count(), c.expected == CLP_ERROR_INVALID_DATA ? 1u : 0u) << c.what;
    }
}

TEST_F(ClpFrame, LogsARefusedFrameAsOneErrorLine) {
    clp_packet decoded;
    ASSERT_EQ(decode(with_word(get_device_name, 0, 0), decoded), CLP_ERROR_INVALID_DATA);
    const auto lines = log.lines();
    // Ends the test here if nothing was logged, before lines[0] would index an empty vector.
    ASSERT_EQ(lines.size(), 1u);
    const auto& line = lines[0];
    EXPECT_EQ(line.level, LOG_LEVEL_ERROR);
    EXPECT_EQ(line.source_tag, "codec");
    EXPECT_EQ(line.text, "CLP_ERROR_INVALID_DATA (00000004)");
    EXPECT_EQ(line.tags, std::vector<std::string>{"CLP"});
    ASSERT_EQ(line.properties.size(), 2u);
    EXPECT_EQ(line.properties[0].first, "FileName");
    // rfind from position 0 tests for a prefix. The number between the parentheses is left open,
    // so that edits which move lines in the codec source do not break this test.
    EXPECT_EQ(line.properties[0].second.rfind("clp_codec.cpp(", 0), 0u) << line.properties[0].second;
    EXPECT_EQ(line.properties[0].second.back(), ')');
    EXPECT_EQ(line.properties[1], (std::pair<std::string, std::string>{"Function", "clp_deserialize_version"}));
}

TEST_F(ClpFrame, ChecksItsArguments) {
    const clp_packet request = empty_packet(CLP_OPERATION_ENUM_PROPERTY_GET_REQUEST, 1);
    bytes buffer(64);
    uint64_t out = 0;
    clp_packet decoded;
    const log_sink silent{};
    // The other arguments of these three calls are valid, so the sink alone gets them refused, and
    // with no usable sink nothing can be logged.
    EXPECT_EQ(clp_serialize(&silent, &request, buffer.size(), buffer.data(), &out), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_serialize(nullptr, &request, buffer.size(), buffer.data(), &out), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_deserialize(&silent, get_device_name.data(), 44, &decoded, &out), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(log.count(), 0u);

    // From here on the sink works and each call has exactly one null argument, which gives the six
    // lines counted below.
    EXPECT_EQ(clp_serialize(&sink, nullptr, buffer.size(), buffer.data(), &out), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_serialize(&sink, &request, buffer.size(), nullptr, &out), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_serialize(&sink, &request, buffer.size(), buffer.data(), nullptr), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_deserialize(&sink, nullptr, 44, &decoded, &out), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_deserialize(&sink, get_device_name.data(), 44, nullptr, &out), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_deserialize(&sink, get_device_name.data(), 44, &decoded, nullptr), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(log.count_containing("CLP_ERROR_INVALID_PARAMETER (00000003)"), 6u);
    // This function takes no sink, so its refusal shows in the return value alone.
    EXPECT_EQ(clp_packet_init(nullptr), CLP_ERROR_INVALID_PARAMETER);
}

// A plain TEST is enough, because the answer depends on the operation number and needs neither
// sink nor log.
TEST(ClpOperations, EachRequestIsAnsweredByItsResponse) {
    struct pair_case {
        uint32_t request;
        uint32_t response;
    };
    const pair_case cases[] = {
        {CLP_OPERATION_ENUM_PROPERTY_SET_REQUEST, CLP_OPERATION_ENUM_PROPERTY_SET_RESPONSE},
        {CLP_OPERATION_ENUM_PROPERTY_GET_REQUEST, CLP_OPERATION_ENUM_PROPERTY_GET_RESPONSE},
        {CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_REQUEST, CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_RESPONSE},
        {CLP_OPERATION_ENUM_COMMAND_REQUEST, CLP_OPERATION_ENUM_COMMAND_RESPONSE},
        // Anything that is not a property request is answered as a command.
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_OPERATION_ENUM_COMMAND_RESPONSE},
    };
    for (const pair_case& c : cases) EXPECT_EQ(clp_response_operation(c.request), c.response) << c.request;
}

TEST_F(ClpFrame, WriterRefusesAnOperationWithoutARecord) {
    const clp_packet unknown = empty_packet(CLP_OPERATIONCOUNT, 0);
    encode(unknown);
    EXPECT_EQ(last_error, CLP_ERROR_INTERNAL);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "CLP_ERROR_INTERNAL (00000001)");
    // Property 1 is "Function". at() throws if it is missing, which Google Test reports as a
    // failure, where [] would read out of range.
    EXPECT_EQ(lines[0].properties.at(1).second, "serialize_operation");
}

// 13 bytes are enough to learn the full 44, the 12 of the header plus L, so a caller can find out
// how much to gather before decoding.
TEST_F(ClpFrame, PeeksTheLengthOfTheWholeFrame) {
    uint64_t length = 0;
    EXPECT_EQ(clp_peek_message_size(get_device_name.data(), 12, &length), CLP_ERROR_NEED_MORE_DATA);
    ASSERT_EQ(clp_peek_message_size(get_device_name.data(), 13, &length), CLP_ERROR_NO_ERROR);
    EXPECT_EQ(length, 44u);
    EXPECT_EQ(clp_peek_message_size(nullptr, 13, &length), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_peek_message_size(get_device_name.data(), 13, nullptr), CLP_ERROR_INVALID_PARAMETER);
}

} // namespace
