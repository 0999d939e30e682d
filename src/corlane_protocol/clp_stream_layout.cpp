// Stream package records. Offsets are from the first byte of the record's fixed part; every timestamp sits at 4.

#include "corlane_protocol/clp_layouts.h"

namespace {

void fields(auto& v, record_of<clp_custom_stream_record> auto& r) {
    // This record has no timestamp; the id takes its place at 4, and the blob's size and offset
    // fill bytes 8 to 15.
    v.word(4, r.custom_stream_id);
    v.blob(8, r.data);
}

void fields(auto& v, record_of<clp_headpose_record> auto& r) {
    v.wide(4, r.timestamp_us);
    v.boolean(12, r.position_valid);
    v.words(16, r.position);
    // A boolean has a 4-byte slot although its member is one byte: the axis flags stand at 28, 32
    // and 36, and the rotation starts at 40.
    for (uint32_t axis = 0; axis < 3; ++axis) v.boolean(28 + 4 * axis, r.rotation_valid[axis]);
    v.words(40, r.rotation);
}

void fields(auto& v, record_of<clp_gaze_point_record> auto& r) {
    v.wide(4, r.timestamp_us);
    v.boolean(12, r.valid);
    v.words(16, r.point);
}

// 76 bytes from `at`.
void eye_block(auto& v, uint32_t at, record_of<clp_advanced_gaze_eye> auto& eye) {
    // Offsets are relative to `at`, so one layout serves both eyes. A flag slot precedes each
    // group of values: 4 + 24 bytes, 4 + 20, 4 + 12 and 4 + 4 make up the 76.
    v.boolean(at, eye.origin_valid);
    v.words(at + 4, eye.origin_and_position);
    v.boolean(at + 28, eye.gaze_point_valid);
    v.words(at + 32, eye.gaze_points);
    v.boolean(at + 52, eye.eyeball_centre_valid);
    v.words(at + 56, eye.eyeball_centre);
    v.boolean(at + 68, eye.pupil_diameter_valid);
    v.word(at + 72, eye.pupil_diameter);
}

void fields(auto& v, record_of<clp_advanced_gaze_record> auto& r) {
    v.wide(4, r.timestamp_us);
    // The left eye covers 12 to 87 and the right eye 88 to 163; a change to the size of the block
    // moves the second offset.
    eye_block(v, 12, r.left);
    eye_block(v, 88, r.right);
}

// Elements that are nothing but 32-bit values.
constexpr auto plain_words = [](auto& v, auto& values) { v.words(0, values); };

void fields(auto& v, record_of<clp_image_collection_record> auto& r) {
    v.wide(4, r.timestamp_us);
    v.words(12, r.header);
    // The element size must equal the words of one entry, since `plain_words` moves the whole
    // entry: 9 words are 36 bytes for an image, 4 words are 16 for a region. The reference itself
    // takes 8 bytes, so the info words start at 44.
    v.array(36, r.image_count, r.images, 36, plain_words);
    v.words(44, r.info);
    v.array(64, r.region_count, r.regions, 16, plain_words);
    v.blob(72, r.pixels);
}

void fields(auto& v, record_of<clp_low_frequency_head_record> auto& r) {
    v.wide(4, r.timestamp_us);
    v.boolean(12, r.valid);
    v.words(16, r.value);
}

void fields(auto& v, record_of<clp_multiple_faces_record> auto& r) {
    v.wide(4, r.timestamp_us);
    // An element is one face's three floats, 12 bytes.
    v.array(12, r.count, r.positions, 12, plain_words);
}

void fields(auto& v, record_of<clp_wearable_limited_image_record> auto& r) {
    v.wide(4, r.timestamp_us);
    v.word(12, r.word);
    // Each image takes 16 bytes of the fixed part, two words and a blob reference: the first has
    // them at 16 and 24, the second at 32 and 40.
    for (uint32_t i = 0; i < 2; ++i) {
        v.words(16 + 16 * i, r.images[i].words);
        v.blob(24 + 16 * i, r.images[i].data);
    }
}

void fields(auto& v, record_of<clp_wearable_foveated_record> auto& r) {
    v.wide(4, r.timestamp_us);
    v.words(12, r.values);
}

void fields(auto& v, record_of<clp_diagnostics_image_record> auto& r) {
    v.wide(4, r.timestamp_us);
    v.word(12, r.first_word);
    // Before the region list existed, three words of the only region stood here; they still do.
    v.word(16, r.regions[0][3]);
    // The order on the wire differs from the order in the region: its words 3, 4 and 0 stand at
    // 16, 20 and 24.
    v.word(20, r.regions[0][4]);
    v.word(24, r.regions[0][0]);
    v.word(28, r.image_type);
    v.blob(32, r.image);
    // The fixed part ends at 40 without the later fields and at 52 with them: one word at 40 and
    // the array reference at 44. When the list is read, it comes after the three words above, so
    // its first entry replaces them with a complete region.
    if (v.since(1, 52)) {
        v.word(40, r.second_word);
        v.array(44, r.region_count, r.regions, 28, plain_words);
    } else if constexpr (reads<decltype(v)>) {
        // Without a list the three words above are the only region, so the count says 1. Words 1,
        // 2, 5 and 6 of that region are not set here and keep what the record held before. The
        // writer's record is const, which is why this is for reading only.
        r.region_count = 1;
    }
}

void fields(auto& v, record_of<clp_secondary_camera_image_record> auto& r) {
    v.wide(4, r.timestamp_us);
    v.words(12, r.values);
    v.blob(28, r.image);
}

// Shared by reader and writer like the property records: the stream id alone decides which union
// member is used, so it must be the id the record was filled for. Streams with the same layout
// still have their own case and member.
template <typename M, typename R>
bool stream_package(M& m, uint32_t stream, R& r) {
    const auto one = [&m](auto& record) { return m.record([&record](auto& v) { fields(v, record); }); };
    switch (stream) {
    case CLP_STREAM_ENUM_INVALID: return m.record([](auto&) {});
    case CLP_STREAM_ENUM_CUSTOM: return one(r.custom);
    case CLP_STREAM_ENUM_HEADPOSE: return one(r.headpose);
    case CLP_STREAM_ENUM_GAZE_POINT: return one(r.gaze_point);
    case CLP_STREAM_ENUM_GAZE_ORIGIN: return one(r.gaze_origin);
    case CLP_STREAM_ENUM_EYE_POSITION_NORMALIZED: return one(r.eye_position_normalized);
    case CLP_STREAM_ENUM_ADVANCED_GAZE: return one(r.advanced_gaze);
    case CLP_STREAM_ENUM_IMAGE_COLLECTION: return one(r.image_collection);
    case CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_POSITION: return one(r.low_frequency_head_position);
    case CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_ROTATION: return one(r.low_frequency_head_rotation);
    case CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION: return one(r.multiple_faces_position);
    case CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE: return one(r.wearable_limited_image);
    case CLP_STREAM_ENUM_WEARABLE_FOVEATED: {
        // The record is written first because the error is known only afterwards. Reporting it
        // does not change the result, which goes back to the caller as it came.
        const bool done = one(r.wearable_foveated);
        // Peers' logs have always shown this one stream not fitting; the others fail silently.
        if constexpr (!reads<M>) {
            if (m.error() == CLP_ERROR_BUFFER_TOO_SMALL) {
                clp_report(m.sink(), CLP_ERROR_BUFFER_TOO_SMALL, CLP_LOG_SITE("serialize_stream_package"));
            }
        }
        return done;
    }
    case CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE: return one(r.diagnostics_image);
    case CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE: return one(r.secondary_camera_image);
    // Compound-only streams end here too, as they have no member in the union.
    default: return m.no_record(CLP_LOG_SITE("serialize_stream_package"));
    }
}

} // namespace

bool clp_stream_package(message_reader& m, uint32_t stream, clp_stream_record& record) {
    return stream_package(m, stream, record);
}

// The const record makes R const, so direct stores such as the region count must stay behind `if
// constexpr`.
bool clp_stream_package(message_writer& m, uint32_t stream, const clp_stream_record& record) {
    return stream_package(m, stream, record);
}
