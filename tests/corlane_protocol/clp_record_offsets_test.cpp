// The records with many fields, each word of them placed by hand at its offset and tied to the decoded field it
// stands for. A round trip alone would pass an offset that the writer and the reader get wrong alike.

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "clp_test_support.h"

namespace {

enum class kind : uint8_t {
    flag,
    count,
    word,
    wide,
    blob
};

// One field of a record: where it lies in the record's bytes (the fixed part, then the variable part with its size
// word), where it lies in the decoded record, and what it holds. Words and wides take a value made from their
// offset, so that no two fields are alike and a field read from the wrong place shows.
struct placed {
    kind what;
    uint32_t at;
    std::size_t field;
    uint32_t value = 0;          // flags and counts; for a blob, the offset in the record of its bytes
    std::string_view bytes = {}; // blobs
    uint32_t reference = 0;      // an array's offset in the record, or none
};

constexpr uint32_t word_value(uint32_t at) {
    return 0x41000000u + at * 0x101u;
}
constexpr uint64_t wide_value(uint32_t at) {
    return uint64_t{0x0A000000u + at} << 32 | (0x0B000000u + at);
}

placed flag(uint32_t at, std::size_t field, uint32_t value) {
    return {kind::flag, at, field, value};
}
placed word(uint32_t at, std::size_t field) {
    return {kind::word, at, field};
}
placed wide(uint32_t at, std::size_t field) {
    return {kind::wide, at, field};
}
placed blob(uint32_t at, std::size_t field, uint32_t data_at, std::string_view data) {
    return {kind::blob, at, field, data_at, data};
}
// {count, offset} of an array whose elements begin at `elements_at` in the record.
placed array(uint32_t at, std::size_t count_field, uint32_t count, uint32_t elements_at) {
    return {kind::count, at, count_field, count, {}, elements_at};
}

using fields = std::vector<placed>;

fields operator+(fields a, const fields& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// `n` consecutive words or wides from `at`, filling consecutive array elements from `field`.
fields words(uint32_t at, std::size_t field, uint32_t n) {
    fields out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(word(at + 4 * i, field + 4 * i));
    return out;
}
fields wides(uint32_t at, std::size_t field, uint32_t n) {
    fields out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(wide(at + 8 * i, field + 8 * i));
    return out;
}

// Validities differ between the two eyes, so that eyes swapped show.
using validities = std::vector<uint32_t>;

fields advanced_gaze_eye(uint32_t at, std::size_t eye, const validities& v) {
    using E = clp_advanced_gaze_eye;
    return fields{flag(at, eye + offsetof(E, origin_valid), v[0])} +
           words(at + 4, eye + offsetof(E, origin_and_position), 6) +
           fields{flag(at + 28, eye + offsetof(E, gaze_point_valid), v[1])} +
           words(at + 32, eye + offsetof(E, gaze_points), 5) +
           fields{flag(at + 52, eye + offsetof(E, eyeball_centre_valid), v[2])} +
           words(at + 56, eye + offsetof(E, eyeball_centre), 3) +
           fields{flag(at + 68, eye + offsetof(E, pupil_diameter_valid), v[3]),
                  word(at + 72, eye + offsetof(E, pupil_diameter))};
}

// The origin and direction blocks that the wearable records and their eyes share in layout.
template <typename E>
fields origin_and_direction(uint32_t at, std::size_t eye, const validities& v) {
    return fields{flag(at, eye + offsetof(E, origin_valid), v[0])} + words(at + 4, eye + offsetof(E, origin), 3) +
           fields{flag(at + 16, eye + offsetof(E, direction_valid), v[1])} +
           words(at + 20, eye + offsetof(E, direction), 3);
}

fields wearable_eye(uint32_t at, std::size_t eye, const validities& v) {
    using E = clp_wearable_eye;
    return origin_and_direction<E>(at, eye, v) +
           fields{flag(at + 32, eye + offsetof(E, pupil_diameter_valid), v[2]),
                  word(at + 36, eye + offsetof(E, pupil_diameter)),
                  flag(at + 40, eye + offsetof(E, eye_openness_valid), v[3]),
                  word(at + 44, eye + offsetof(E, eye_openness)),
                  flag(at + 48, eye + offsetof(E, pupil_position_valid), v[4])} +
           words(at + 52, eye + offsetof(E, pupil_position), 2);
}

template <typename E>
fields position_guide(uint32_t at, std::size_t eye, uint32_t valid) {
    return fields{flag(at, eye + offsetof(E, position_guide_valid), valid)} +
           words(at + 4, eye + offsetof(E, position_guide), 2);
}

fields consumer_eye(uint32_t at, std::size_t eye, const validities& v) {
    using E = clp_consumer_eye;
    return fields{flag(at, eye + offsetof(E, pupil_position_valid), v[0])} +
           words(at + 4, eye + offsetof(E, pupil_position), 2) + position_guide<E>(at + 12, eye, v[1]) +
           fields{flag(at + 24, eye + offsetof(E, eye_openness_valid), v[2]),
                  flag(at + 28, eye + offsetof(E, eye_closed), v[3])};
}

fields advanced_wearable_eye(uint32_t at, std::size_t eye, const validities& v) {
    using E = clp_advanced_wearable_eye;
    return origin_and_direction<E>(at, eye, v) +
           fields{flag(at + 32, eye + offsetof(E, pupil_diameter_valid), v[2]),
                  word(at + 36, eye + offsetof(E, pupil_diameter)),
                  flag(at + 40, eye + offsetof(E, pupil_position_valid), v[3])} +
           words(at + 44, eye + offsetof(E, pupil_position), 2) + position_guide<E>(at + 52, eye, v[4]) +
           fields{flag(at + 64, eye + offsetof(E, eye_openness_valid), v[5]),
                  flag(at + 68, eye + offsetof(E, eye_closed), v[6])};
}

// The combined gaze, then the convergence distance and the two flags, that end each wearable record.
template <typename R>
fields combined_gaze(uint32_t at) {
    return fields{flag(at, offsetof(R, combined_origin_valid), 1)} + words(at + 4, offsetof(R, combined_origin), 3) +
           fields{flag(at + 16, offsetof(R, combined_direction_valid), 0)} +
           words(at + 20, offsetof(R, combined_direction), 3);
}
template <typename R>
fields convergence_and_flags(uint32_t at) {
    return {flag(at, offsetof(R, convergence_distance_valid), 1), word(at + 4, offsetof(R, convergence_distance)),
            flag(at + 8, offsetof(R, improve_user_position), 0), flag(at + 12, offsetof(R, increase_eye_relief), 1)};
}

fields timestamp() {
    return {wide(4, 0)};
} // every record here begins with its timestamp at the decoded start

fields hardware_camera(uint32_t at, std::size_t camera, uint32_t values_at) {
    using C = clp_hardware_camera;
    return words(at, camera + offsetof(C, words_1), 3) + wides(at + 12, camera + offsetof(C, values_1), 18) +
           words(at + 156, camera + offsetof(C, words_2), 3) +
           fields{array(at + 168, camera + offsetof(C, value_count), 2, values_at)} +
           wides(values_at, camera + offsetof(C, values), 2) + wides(at + 176, camera + offsetof(C, values_2), 7);
}

struct record_layout {
    const char* name;
    uint32_t operation;
    uint32_t id;
    uint32_t fixed_size;
    uint32_t length; // fixed and variable part
    fields layout;
};

std::vector<record_layout> layouts() {
    using advanced = clp_advanced_gaze_record;
    using wearable = clp_wearable_record;
    using consumer = clp_wearable_consumer_record;
    using wearable_advanced = clp_wearable_advanced_record;
    using limited = clp_wearable_limited_image_record;
    using secondary = clp_secondary_camera_image_record;
    using hardware = clp_hardware_configuration;
    constexpr uint32_t stream = CLP_OPERATION_ENUM_STREAM_PACKAGE;
    constexpr uint32_t compound = CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE;
    return {
        {"advanced gaze", stream, CLP_STREAM_ENUM_ADVANCED_GAZE, 164, 168,
         timestamp() + advanced_gaze_eye(12, offsetof(advanced, left), {1, 0, 1, 1}) +
             advanced_gaze_eye(88, offsetof(advanced, right), {0, 1, 1, 0})},
        {"wearable", compound, CLP_COMPOUND_STREAM_ENUM_WEARABLE, 220, 236,
         timestamp() + words(12, offsetof(wearable, header), 2) +
             wearable_eye(20, offsetof(wearable, left), {1, 0, 1, 1, 0}) +
             wearable_eye(80, offsetof(wearable, right), {0, 1, 1, 0, 1}) + combined_gaze<wearable>(140) +
             position_guide<clp_wearable_eye>(172, offsetof(wearable, left), 0) +
             position_guide<clp_wearable_eye>(184, offsetof(wearable, right), 1) +
             fields{array(196, offsetof(wearable, tracking_improvement_count), 3, 224)} +
             words(224, offsetof(wearable, tracking_improvements), 3) + convergence_and_flags<wearable>(204)},
        {"wearable consumer", compound, CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER, 124, 128,
         timestamp() + consumer_eye(12, offsetof(consumer, left), {1, 0, 1, 1}) +
             consumer_eye(44, offsetof(consumer, right), {0, 1, 1, 0}) + combined_gaze<consumer>(76) +
             convergence_and_flags<consumer>(108)},
        {"wearable advanced", compound, CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED, 204, 208,
         timestamp() + advanced_wearable_eye(12, offsetof(wearable_advanced, left), {1, 0, 1, 1, 0, 1, 0}) +
             advanced_wearable_eye(84, offsetof(wearable_advanced, right), {0, 1, 1, 0, 1, 1, 1}) +
             combined_gaze<wearable_advanced>(156) + convergence_and_flags<wearable_advanced>(188)},
        // The first image's bytes, then the second's.
        {"wearable limited image", stream, CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE, 48, 64,
         timestamp() + fields{word(12, offsetof(limited, word))} + words(16, offsetof(limited, images[0].words), 2) +
             fields{blob(24, offsetof(limited, images[0].data), 52, "abcde")} +
             words(32, offsetof(limited, images[1].words), 2) +
             fields{blob(40, offsetof(limited, images[1].data), 60, "xyz")}},
        {"secondary camera image", stream, CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE, 36, 48,
         timestamp() + words(12, offsetof(secondary, values), 4) +
             fields{blob(28, offsetof(secondary, image), 40, "pixel")}},
        // The camera element, its own value array behind it, then the list.
        {"hardware configuration", CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_PROPERTY_ENUM_HARDWARE_CONFIGURATION,
         24, 300,
         fields{array(4, offsetof(hardware, camera_count), 1, 28)} +
             hardware_camera(28, offsetof(hardware, cameras), 260) +
             fields{array(12, offsetof(hardware, list_count), 1, 276)} + wides(276, offsetof(hardware, list), 3) +
             fields{word(20, offsetof(hardware, trailing_value))}},
    };
}

struct ClpRecordOffsets : codec_fixture, testing::Test {};

TEST_F(ClpRecordOffsets, EveryWordOfTheLargerRecordsLiesWhereItsTableSays) {
    for (const record_layout& record : layouts()) {
        SCOPED_TRACE(record.name);
        clp_packet packet = empty_packet(record.operation, record.id);
        auto* decoded_at = reinterpret_cast<uint8_t*>(&packet.record);
        bytes wire_record(record.length, 0);
        std::vector<int> named(record.length / 4, 0);
        const auto place = [&](uint32_t at, uint32_t value) {
            put_word(wire_record, at, value);
            ++named.at(at / 4);
        };
        place(0, record.fixed_size);
        place(record.fixed_size, record.length - record.fixed_size);

        const auto set = [&](const placed& f, const auto& value) {
            std::memcpy(decoded_at + f.field, &value, sizeof value);
        };
        for (const placed& f : record.layout) {
            switch (f.what) {
            case kind::flag:
                set(f, static_cast<uint8_t>(f.value));
                place(f.at, f.value);
                break;
            case kind::count:
                set(f, f.value);
                place(f.at, f.value);
                place(f.at + 4, f.reference - record.fixed_size);
                break;
            case kind::word:
                set(f, word_value(f.at));
                place(f.at, word_value(f.at));
                break;
            case kind::wide:
                set(f, wide_value(f.at));
                place(f.at, static_cast<uint32_t>(wide_value(f.at) >> 32));
                place(f.at + 4, static_cast<uint32_t>(wide_value(f.at)));
                break;
            case kind::blob:
                set(f, clp_blob{reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size()});
                place(f.at, static_cast<uint32_t>(f.bytes.size()));
                place(f.at + 4, f.value - record.fixed_size);
                std::memcpy(&wire_record.at(f.value), f.bytes.data(), f.bytes.size());
                for (uint32_t at = f.value; at < f.value + f.bytes.size(); at += 4) ++named.at(at / 4);
                break;
            }
        }
        for (std::size_t i = 0; i < named.size(); ++i) EXPECT_EQ(named[i], 1) << "the word at " << 4 * i;

        const bytes expected = framed(opening(record.operation, record.id).raw(wire_record).words({0}));
        EXPECT_EQ(encode(packet), expected);
        clp_packet decoded;
        ASSERT_EQ(decode(expected, decoded), CLP_ERROR_NO_ERROR);
        // Blobs point into the frame; once their bytes are checked they are pointed back at the originals.
        for (const placed& f : record.layout) {
            if (f.what != kind::blob) continue;
            auto* got = reinterpret_cast<clp_blob*>(reinterpret_cast<uint8_t*>(&decoded.record) + f.field);
            ASSERT_EQ(got->size, f.bytes.size());
            EXPECT_EQ(got->data, expected.data() + expected.size() - 4 - record.length + f.value);
            got->data = reinterpret_cast<const uint8_t*>(f.bytes.data());
        }
        EXPECT_EQ(std::memcmp(&decoded.record, &packet.record, sizeof packet.record), 0);
    }
}

} // namespace
