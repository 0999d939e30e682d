// Compound stream package records: one sample of a bundle of wearable streams.

#include "corlane_protocol/clp_layouts.h"

namespace {

// 60 bytes from `at`. The eye's position guide came later and stands behind the combined fields.
void eye_block(auto& v, uint32_t at, record_of<clp_wearable_eye> auto& eye) {
    v.boolean(at, eye.origin_valid);
    v.words(at + 4, eye.origin);
    v.boolean(at + 16, eye.direction_valid);
    v.words(at + 20, eye.direction);
    v.boolean(at + 32, eye.pupil_diameter_valid);
    v.word(at + 36, eye.pupil_diameter);
    v.boolean(at + 40, eye.eye_openness_valid);
    v.word(at + 44, eye.eye_openness);
    v.boolean(at + 48, eye.pupil_position_valid);
    v.words(at + 52, eye.pupil_position);
}

// The record grew in three protocol versions; each group is read only when the record reaches past it.
void fields(auto& v, record_of<clp_wearable_record> auto& r) {
    v.wide(4, r.timestamp_us);
    v.words(12, r.header);
    eye_block(v, 20, r.left);
    eye_block(v, 80, r.right);
    v.boolean(140, r.combined_origin_valid);
    v.words(144, r.combined_origin);
    v.boolean(156, r.combined_direction_valid);
    v.words(160, r.combined_direction);
    if (v.since(1, 196)) {
        v.boolean(172, r.left.position_guide_valid);
        v.words(176, r.left.position_guide);
        v.boolean(184, r.right.position_guide_valid);
        v.words(188, r.right.position_guide);
    }
    if (v.since(2, 212)) {
        v.array(196, r.tracking_improvement_count, r.tracking_improvements, 4,
                [](auto& e, auto& improvement) { e.word(0, improvement); });
        v.boolean(204, r.convergence_distance_valid);
        v.word(208, r.convergence_distance);
    }
    if (v.since(3, 220)) {
        v.boolean(212, r.improve_user_position);
        v.boolean(216, r.increase_eye_relief);
    }
}

// 32 bytes from `at`.
void eye_block(auto& v, uint32_t at, record_of<clp_consumer_eye> auto& eye) {
    v.boolean(at, eye.pupil_position_valid);
    v.words(at + 4, eye.pupil_position);
    v.boolean(at + 12, eye.position_guide_valid);
    v.words(at + 16, eye.position_guide);
    v.boolean(at + 24, eye.eye_openness_valid);
    v.boolean(at + 28, eye.eye_closed);
}

// The combined, convergence and flag fields that close the consumer and the advanced record, from `at`.
void combined_fields(auto& v, uint32_t at, auto& r) {
    v.boolean(at, r.combined_origin_valid);
    v.words(at + 4, r.combined_origin);
    v.boolean(at + 16, r.combined_direction_valid);
    v.words(at + 20, r.combined_direction);
    v.boolean(at + 32, r.convergence_distance_valid);
    v.word(at + 36, r.convergence_distance);
    v.boolean(at + 40, r.improve_user_position);
    v.boolean(at + 44, r.increase_eye_relief);
}

void fields(auto& v, record_of<clp_wearable_consumer_record> auto& r) {
    v.wide(4, r.timestamp_us);
    eye_block(v, 12, r.left);
    eye_block(v, 44, r.right);
    combined_fields(v, 76, r);
}

// 72 bytes from `at`.
void eye_block(auto& v, uint32_t at, record_of<clp_advanced_wearable_eye> auto& eye) {
    v.boolean(at, eye.origin_valid);
    v.words(at + 4, eye.origin);
    v.boolean(at + 16, eye.direction_valid);
    v.words(at + 20, eye.direction);
    v.boolean(at + 32, eye.pupil_diameter_valid);
    v.word(at + 36, eye.pupil_diameter);
    v.boolean(at + 40, eye.pupil_position_valid);
    v.words(at + 44, eye.pupil_position);
    v.boolean(at + 52, eye.position_guide_valid);
    v.words(at + 56, eye.position_guide);
    v.boolean(at + 64, eye.eye_openness_valid);
    v.boolean(at + 68, eye.eye_closed);
}

void fields(auto& v, record_of<clp_wearable_advanced_record> auto& r) {
    v.wide(4, r.timestamp_us);
    eye_block(v, 12, r.left);
    eye_block(v, 84, r.right);
    combined_fields(v, 156, r);
}

template <typename M, typename R>
bool compound_stream_package(M& m, uint32_t compound_stream, R& r) {
    const auto one = [&m](auto& record) { return m.record([&record](auto& v) { fields(v, record); }); };
    switch (compound_stream) {
    case CLP_COMPOUND_STREAM_ENUM_INVALID: return m.record([](auto&) {});
    case CLP_COMPOUND_STREAM_ENUM_WEARABLE: return one(r.wearable);
    case CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ: return one(r.user_position_guide_xyz);
    case CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER: return one(r.wearable_consumer);
    case CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED: return one(r.wearable_advanced);
    default: return m.no_record(CLP_LOG_SITE("serialize_compound_stream_package"));
    }
}

} // namespace

bool clp_compound_stream_package(message_reader& m, uint32_t compound_stream, clp_compound_stream_record& record) {
    return compound_stream_package(m, compound_stream, record);
}

bool clp_compound_stream_package(message_writer& m, uint32_t compound_stream,
                                 const clp_compound_stream_record& record) {
    return compound_stream_package(m, compound_stream, record);
}
