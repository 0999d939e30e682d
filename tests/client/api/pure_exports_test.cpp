// The exports that need no device, as an application meets them: the public headers and the shared library.

#include <zorva/zorva.h>
#include <zorva/zorva_config.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "support/log_recorder.h"

namespace {

struct exports : ::testing::Test {
    void SetUp() override {
        const custom_log log = recorder.callback();
        ASSERT_EQ(zorva_api_create(&api, nullptr, &log), ZORVA_ERROR_NO_ERROR);
    }
    void TearDown() override { EXPECT_EQ(zorva_api_destroy(api), ZORVA_ERROR_NO_ERROR); }

    // The one error line that a refusal wrote.
    void expect_one_error_line(const char* file, const char* name, const char* function) {
        const auto lines = recorder.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, 0u);
        EXPECT_EQ(lines[0].text.rfind(std::string(file) + "(", 0), 0u) << lines[0].text;
        EXPECT_NE(lines[0].text.find(std::string("error \"") + name + "\""), std::string::npos) << lines[0].text;
        EXPECT_NE(lines[0].text.find(std::string("in function \"") + function + "\""), std::string::npos)
            << lines[0].text;
    }

    log_recorder recorder;
    zorva_api_t* api = nullptr;
};

// ---------------------------------------------------------------------------------------------------------------
// Display area

struct corner {
    float x, y, z;
};
struct display_case {
    const char* what;
    float width, height, offset;
    zorva_geometry_mounting_t mounting;
    corner top_left, top_right, bottom_left;
};

void expect_corner(const float (&got)[3], corner want) {
    // Hand-worked values to six figures; the cases are chosen so that float rounding stays far below that.
    const auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-4F * std::fmax(1.0F, std::fabs(b)); };
    EXPECT_TRUE(near(got[0], want.x)) << got[0] << " != " << want.x;
    EXPECT_TRUE(near(got[1], want.y)) << got[1] << " != " << want.y;
    EXPECT_TRUE(near(got[2], want.z)) << got[2] << " != " << want.z;
}

TEST_F(exports, DisplayAreaCornersFollowTheMounting) {
    // With angle a: x = X - g3 - offset + g6; y = cos a (Y - g4) + sin a g5 + g7; z = sin a (Y - g4) - cos a g5 + g8.
    const display_case cases[] = {
        {"flat at the origin",
         400,
         250,
         0,
         {0, 0, 0, {0, 0, 0}, {0, 0, 0}},
         {-200, 250, 0},
         {200, 250, 0},
         {-200, 0, 0}},
        {"shifted only",
         400,
         250,
         10,
         {7, 9, 0, {5, 20, 30}, {1, 2, 3}},
         {-214, 232, -27},
         {186, 232, -27},
         {-214, -18, -27}},
        // sin 30 = 0.5, cos 30 = 0.8660254: top y = 3.4641016 + 5, z = 2 - 8.660254; bottom y = 5, z = -8.660254.
        {"tilted up by 30 degrees",
         2,
         4,
         0,
         {0, 0, 30, {0, 0, 10}, {0, 0, 0}},
         {-1, 8.4641016F, -6.660254F},
         {1, 8.4641016F, -6.660254F},
         {-1, 5, -8.660254F}},
        // sin -30 = -0.5: top y = 3.4641016 - 5, z = -2 - 8.660254; bottom y = -5; offsets move x both ways.
        {"tilted down by 30 degrees",
         2,
         4,
         0.5F,
         {0, 0, -30, {1, 0, 10}, {3, 0, 0}},
         {0.5F, -1.5358984F, -10.660254F},
         {2.5F, -1.5358984F, -10.660254F},
         {0.5F, -5, -8.660254F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zorva_display_area_t area{};
        ASSERT_EQ(zorva_calculate_display_area_basic(api, c.width, c.height, c.offset, &c.mounting, &area),
                  ZORVA_ERROR_NO_ERROR);
        expect_corner(area.top_left, c.top_left);
        expect_corner(area.top_right, c.top_right);
        expect_corner(area.bottom_left, c.bottom_left);
    }
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(exports, DisplayAreaAtARightAngleKeepsTheDoubleCosine) {
    // cos(pi / 2) in double is 6.123234e-17, not 0; times 250 it leaves the top corners a hair above y = 0. A float
    // angle would give cos 1.5707964 = -4.371139e-8 instead. Runtimes differ in the cosine's last digits here (the
    // x87 one that MinGW uses says 6.12303e-17), so the check allows for them.
    const zorva_geometry_mounting_t upright = {0, 0, 90, {0, 0, 0}, {0, 0, 0}};
    zorva_display_area_t area{};
    ASSERT_EQ(zorva_calculate_display_area_basic(api, 400, 250, 0, &upright, &area), ZORVA_ERROR_NO_ERROR);
    EXPECT_NEAR(area.top_left[1], 1.5308085e-14, 1e-4 * 1.5308085e-14);
    EXPECT_FLOAT_EQ(area.top_left[2], 250.0F);
    EXPECT_NEAR(area.top_right[1], 1.5308085e-14, 1e-4 * 1.5308085e-14);
    EXPECT_EQ(area.bottom_left[1], 0.0F);
    EXPECT_EQ(area.bottom_left[2], 0.0F);
}

TEST_F(exports, DisplayAreaComputesInfiniteInputThrough) {
    const zorva_geometry_mounting_t flat = {0, 0, 0, {0, 0, 0}, {0, 0, 0}};
    const float infinity = std::numeric_limits<float>::infinity();
    zorva_display_area_t area{};
    ASSERT_EQ(zorva_calculate_display_area_basic(api, infinity, 250, 0, &flat, &area), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(area.top_left[0], -infinity);
    EXPECT_EQ(area.top_right[0], infinity);
    EXPECT_EQ(area.top_left[1], 250.0F);
}

TEST_F(exports, DisplayAreaRefusesMissingPointersAndLeavesTheAreaAlone) {
    const zorva_geometry_mounting_t flat = {0, 0, 0, {0, 0, 0}, {0, 0, 0}};
    zorva_display_area_t area;
    std::memset(&area, 0x5A, sizeof area);
    const zorva_display_area_t untouched = area;

    EXPECT_EQ(zorva_calculate_display_area_basic(nullptr, 400, 250, 0, &flat, &area), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_EQ(zorva_calculate_display_area_basic(api, 400, 250, 0, nullptr, &area), ZORVA_ERROR_INVALID_PARAMETER);
    expect_one_error_line("zorva_config.cpp", "ZORVA_ERROR_INVALID_PARAMETER", "zorva_calculate_display_area_basic");
    recorder.clear();
    EXPECT_EQ(zorva_calculate_display_area_basic(api, 400, 250, 0, &flat, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
    expect_one_error_line("zorva_config.cpp", "ZORVA_ERROR_INVALID_PARAMETER", "zorva_calculate_display_area_basic");
    EXPECT_EQ(std::memcmp(&area, &untouched, sizeof area), 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Calibration data

// A blob laid out by hand: `prefix` opaque bytes, the table at their end, then `tail` more.
struct blob_builder {
    std::vector<uint8_t> bytes;

    void u32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
    void f32(float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        u32(bits);
    }
    // A point record; the two words the library does not read carry a pattern that must not show.
    void point(float x, float y, float lx, float ly, uint32_t left, float rx, float ry, uint32_t right) {
        f32(x), f32(y), f32(lx), f32(ly), u32(left), u32(0xDEADBEEF), f32(rx), f32(ry), u32(right), u32(0xFEEDFACE);
    }
};

// A blob that states `table_offset`, holds the table at `table_at` announcing `count` points, and then `records`
// point records.
std::vector<uint8_t> calibration_blob(uint32_t table_offset, uint32_t count, int records, uint32_t table_at) {
    blob_builder b;
    b.u32(table_offset);
    while (b.bytes.size() < table_at) b.bytes.push_back(0xA5);
    b.u32(0x01020304); // not read
    b.u32(count);
    for (int i = 0; i < records; ++i) {
        const auto f = static_cast<float>(i);
        b.point(0.1F + f, 0.2F + f, 0.3F + f, 0.4F + f, static_cast<uint32_t>(i) % 3, 0.6F + f, 0.7F + f,
                (static_cast<uint32_t>(i) + 1) % 3);
    }
    return b.bytes;
}
std::vector<uint8_t> calibration_blob(uint32_t table_offset, uint32_t count, int records) {
    return calibration_blob(table_offset, count, records, table_offset);
}

std::vector<zorva_calibration_point_data_t> parse(zorva_api_t* api, const std::vector<uint8_t>& blob,
                                                  zorva_error_t* result, uint64_t size = UINT64_MAX) {
    std::vector<zorva_calibration_point_data_t> points;
    const auto collect = [](const zorva_calibration_point_data_t* point, void* user) {
        static_cast<std::vector<zorva_calibration_point_data_t>*>(user)->push_back(*point);
    };
    *result = zorva_calibration_parse(api, blob.data(), size == UINT64_MAX ? blob.size() : size, collect, &points);
    return points;
}

TEST_F(exports, CalibrationPointsComeOutInOrderWithTheirStatusesMapped) {
    blob_builder b;
    b.u32(12);
    b.u32(0x11111111); // opaque bytes between the offset and the table
    b.u32(0x22222222);
    b.u32(0); // not read
    b.u32(3);
    b.point(0.25F, 0.75F, 0.2F, 0.7F, 0, 0.3F, 0.8F, 1);
    b.point(-1.5F, 2.5F, -1.0F, 2.0F, 5, -2.0F, 3.0F, 0);
    b.point(0.5F, 0.5F, 0.0F, 0.0F, 0xFFFFFFFF, 1.0F, 1.0F, 2);
    zorva_error_t result{};
    const auto points = parse(api, b.bytes, &result);
    ASSERT_EQ(result, ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(points.size(), 3u);
    // Stored 0 is 1, stored 1 is 2, anything else 0.
    const zorva_calibration_point_data_t want[] = {
        {0.25F, 0.75F, 1, 0.2F, 0.7F, 2, 0.3F, 0.8F},
        {-1.5F, 2.5F, 0, -1.0F, 2.0F, 1, -2.0F, 3.0F},
        {0.5F, 0.5F, 0, 0.0F, 0.0F, 0, 1.0F, 1.0F},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i].point_x, want[i].point_x);
        EXPECT_EQ(points[i].point_y, want[i].point_y);
        EXPECT_EQ(points[i].left_status, want[i].left_status);
        EXPECT_EQ(points[i].left_x, want[i].left_x);
        EXPECT_EQ(points[i].left_y, want[i].left_y);
        EXPECT_EQ(points[i].right_status, want[i].right_status);
        EXPECT_EQ(points[i].right_x, want[i].right_x);
        EXPECT_EQ(points[i].right_y, want[i].right_y);
    }
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(exports, CalibrationBlobsThatFitAreReadToTheirLastByte) {
    struct fitting {
        const char* what;
        uint32_t table_offset;
        uint32_t count;
        std::size_t points;
    } cases[] = {
        {"no points", 8, 0, 0},
        {"no points, the table header ending the blob", 100, 0, 0},
        {"the last record ending the blob", 8, 4, 4},
        {"the table right after the offset", 4, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto blob = calibration_blob(c.table_offset, c.count, static_cast<int>(c.count));
        zorva_error_t result{};
        const auto points = parse(api, blob, &result);
        EXPECT_EQ(result, ZORVA_ERROR_NO_ERROR);
        EXPECT_EQ(points.size(), c.points);
    }
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(exports, CalibrationBlobsThatLieAreRefusedBeforeAnyPoint) {
    struct lying {
        const char* what;
        std::vector<uint8_t> blob;
        uint64_t size; // UINT64_MAX: the whole blob
    };
    const lying cases[] = {
        {"a negative count", calibration_blob(8, 0xFFFFFFFF, 1), UINT64_MAX},
        {"one byte short of the last record", calibration_blob(8, 2, 2), 8 + 8 + 80 - 1},
        {"more points announced than held", calibration_blob(8, 3, 2), UINT64_MAX},
        {"a table header cut short", calibration_blob(8, 0, 0), 15},
        {"a table offset past the blob", calibration_blob(4096, 0, 0), 64},
        {"a negative table offset", calibration_blob(0xFFFFFFF0, 0, 0, 8), UINT64_MAX},
        // Offsets and counts whose sums wrap 32 bits land inside the blob unless computed wider.
        {"a table offset whose end wraps", calibration_blob(0xFFFFFFFC, 1, 1, 8), UINT64_MAX},
        {"a table offset at the top of the signed range", calibration_blob(0x7FFFFFFC, 1, 1, 8), UINT64_MAX},
        {"a count whose records wrap to 24 bytes", calibration_blob(8, 0x06666667, 1), UINT64_MAX},
        {"the largest count", calibration_blob(8, 0x7FFFFFFF, 2), UINT64_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.clear();
        zorva_error_t result{};
        const auto points = parse(api, c.blob, &result, c.size);
        EXPECT_EQ(result, ZORVA_ERROR_OPERATION_FAILED);
        EXPECT_TRUE(points.empty());
        expect_one_error_line("zorva.cpp", "ZORVA_ERROR_OPERATION_FAILED", "zorva_calibration_parse");
    }
}

TEST_F(exports, CalibrationParseRefusesBadArguments) {
    const auto blob = calibration_blob(8, 1, 1);
    const auto never = [](const zorva_calibration_point_data_t*, void*) { ADD_FAILURE() << "a point was delivered"; };
    EXPECT_EQ(zorva_calibration_parse(nullptr, blob.data(), blob.size(), never, nullptr),
              ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(recorder.count(), 0u);
    struct refusal {
        const char* what;
        const void* data;
        uint64_t size;
        zorva_calibration_point_receiver_t receiver;
    } cases[] = {
        {"no data", nullptr, blob.size(), never},
        {"seven bytes", blob.data(), 7, never},
        {"no receiver", blob.data(), blob.size(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.clear();
        EXPECT_EQ(zorva_calibration_parse(api, c.data, c.size, c.receiver, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
        expect_one_error_line("zorva.cpp", "ZORVA_ERROR_INVALID_PARAMETER", "zorva_calibration_parse");
    }
}

TEST_F(exports, CalibrationReceiverMayCallTheLibrary) {
    struct inside {
        zorva_api_t* api;
        std::vector<uint8_t> inner_blob;
        int points = 0;
        zorva_error_t clock = ZORVA_ERROR_INTERNAL;
        zorva_error_t nested = ZORVA_ERROR_INTERNAL;
    } state{api, calibration_blob(8, 0, 0)};
    const auto receiver = [](const zorva_calibration_point_data_t*, void* user) {
        auto* s = static_cast<inside*>(user);
        ++s->points;
        int64_t now = 0;
        s->clock = zorva_system_clock(s->api, &now);
        const auto ignore = [](const zorva_calibration_point_data_t*, void*) {};
        s->nested = zorva_calibration_parse(s->api, s->inner_blob.data(), s->inner_blob.size(), ignore, nullptr);
    };
    const auto blob = calibration_blob(8, 2, 2);
    ASSERT_EQ(zorva_calibration_parse(api, blob.data(), blob.size(), receiver, &state), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(state.points, 2);
    EXPECT_EQ(state.clock, ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(state.nested, ZORVA_ERROR_NO_ERROR) << "parsing sets no callback mark";
}

// ---------------------------------------------------------------------------------------------------------------
// Clock

TEST_F(exports, SystemClockCountsMicroseconds) {
    int64_t before = 0;
    int64_t after = 0;
    ASSERT_EQ(zorva_system_clock(api, &before), ZORVA_ERROR_NO_ERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(zorva_system_clock(api, &after), ZORVA_ERROR_NO_ERROR);
    // At least the 20 ms slept, less a system tick; milliseconds or nanoseconds would miss by a thousandfold.
    EXPECT_GE(after - before, 15'000);
    EXPECT_LT(after - before, 10'000'000);
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(exports, SystemClockRefusesMissingPointers) {
    int64_t now = 77;
    EXPECT_EQ(zorva_system_clock(nullptr, &now), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(now, 77);
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_EQ(zorva_system_clock(api, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
    expect_one_error_line("zorva.cpp", "ZORVA_ERROR_INVALID_PARAMETER", "zorva_system_clock");
}

// ---------------------------------------------------------------------------------------------------------------
// Discovery, as far as it runs without a peer of the test's own (the discovery tests serve those)

TEST_F(exports, DiscoveryWithoutSourcesListsOnlyServices) {
    EXPECT_EQ(zorva_enumerate_local_device_urls(api, nullptr, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
    expect_one_error_line("zorva.cpp", "ZORVA_ERROR_INVALID_PARAMETER", "zorva_enumerate_local_device_urls_ex");
    recorder.clear();
    std::vector<std::string> urls;
    const auto collect = [](const char* url, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(url);
    };
    // A bit of no source's own: only the services of this machine, if any, are listed.
    ASSERT_EQ(zorva_enumerate_local_device_urls_ex(api, collect, &urls, 0x10), ZORVA_ERROR_NO_ERROR);
    for (const auto& url : urls) EXPECT_EQ(url.rfind("zorva-clp://", 0), 0u) << url;
    EXPECT_EQ(recorder.count(), 0u);
}

} // namespace
