// The records one gaze sample yields: the smoothed gaze point, the advanced record, the 50 ms means of origin
// and eye position, the raw sample and the foveated point. Built on the stack; nothing is allocated.

#include <cmath>
#include <cstddef>
#include <cstring>

#include "legacy_ztp/platmod/platmod_emit.h"

namespace {

constexpr int64_t mean_window_us = 50000;
constexpr float foveated_move_threshold = 0.02F;
constexpr double seconds_per_us = 1e-6;

using gaze_ring = platmod_ring<tracker_gaze_record, 256>;

static_assert(sizeof(zorva_gaze_raw_t) == sizeof(tracker_gaze_record));
static_assert(offsetof(zorva_gaze_raw_t, reserved) ==
              offsetof(tracker_gaze_record, right_eyeball_center) + sizeof(float[3]));
static_assert(offsetof(zorva_gaze_raw_t, right_eyeball_center) == offsetof(tracker_gaze_record, right_eyeball_center));

uint32_t present_word(uint32_t word) {
    return word == 1 ? 1 : 0;
}

platmod_gaze_point_t gaze_point(platmod_t* p, const tracker_gaze_record& s) {
    platmod_gaze_point_t out{s.timestamp_us, 0, 0.0F, 0.0F, 0};
    const bool left = eye_valid(s.left.validity);
    const bool right = eye_valid(s.right.validity);
    const double t = static_cast<double>(s.timestamp_us) * seconds_per_us;
    if (left && right) {
        out.x = (one_euro_filter(&p->filters[0], s.left.gaze_point_2d[0], t) +
                 one_euro_filter(&p->filters[2], s.right.gaze_point_2d[0], t)) *
                0.5F;
        out.y = (one_euro_filter(&p->filters[1], s.left.gaze_point_2d[1], t) +
                 one_euro_filter(&p->filters[3], s.right.gaze_point_2d[1], t)) *
                0.5F;
    } else if (left) {
        out.x = one_euro_filter(&p->filters[0], s.left.gaze_point_2d[0], t);
        out.y = one_euro_filter(&p->filters[1], s.left.gaze_point_2d[1], t);
    } else if (right) {
        out.x = one_euro_filter(&p->filters[2], s.right.gaze_point_2d[0], t);
        out.y = one_euro_filter(&p->filters[3], s.right.gaze_point_2d[1], t);
    }
    out.validity = left || right ? 1 : 0;
    return out;
}

platmod_advanced_gaze_eye_t advanced_eye(const tracker_gaze_eye& e, uint32_t eyeball_present, const float eyeball[3]) {
    const uint32_t valid = eye_valid(e.validity) ? 1 : 0;
    platmod_advanced_gaze_eye_t out{};
    out.position_validity = valid;
    std::memcpy(out.gaze_origin, e.gaze_origin, sizeof out.gaze_origin);
    std::memcpy(out.eye_position_normalized, e.eye_position_normalized, sizeof out.eye_position_normalized);
    out.gaze_point_validity = valid;
    std::memcpy(out.gaze_point_3d, e.gaze_point_3d, sizeof out.gaze_point_3d);
    std::memcpy(out.gaze_point_2d, e.gaze_point_2d, sizeof out.gaze_point_2d);
    out.eyeball_center_validity = valid != 0 && eyeball_present == 1 ? 1 : 0;
    std::memcpy(out.eyeball_center, eyeball, sizeof out.eyeball_center);
    out.pupil_validity = valid;
    out.pupil_diameter = e.pupil_diameter;
    return out;
}

using eye_value = const float* (*)(const tracker_gaze_eye& eye);

// The mean of each eye's valid values over the samples of the last 50 ms, walking back from `index` through
// the ring's array as it stands.
platmod_eye_pair_t window_mean(const gaze_ring& ring, int32_t index, eye_value value) {
    const int64_t t_i = ring.entries[index].timestamp_us;
    float sums[2][3] = {};
    int32_t counts[2] = {};
    for (int32_t visited = 0; visited < gaze_ring::capacity; ++visited) {
        const tracker_gaze_record& s = ring.entries[index];
        if (!(s.timestamp_us > saturating_sub(t_i, mean_window_us) && s.timestamp_us <= t_i)) break;
        const tracker_gaze_eye* eyes[2] = {&s.left, &s.right};
        for (int e = 0; e < 2; ++e) {
            if (!eye_valid(eyes[e]->validity)) continue;
            const float* v = value(*eyes[e]);
            for (int k = 0; k < 3; ++k) sums[e][k] += v[k];
            ++counts[e];
        }
        index = (index + gaze_ring::capacity - 1) % gaze_ring::capacity;
    }
    platmod_eye_pair_t out{t_i, 0, {}, 0, {}};
    float* means[2] = {out.left, out.right};
    uint32_t* validity[2] = {&out.left_validity, &out.right_validity};
    for (int e = 0; e < 2; ++e) {
        if (counts[e] == 0) continue;
        *validity[e] = 1;
        const float reciprocal = 1.0F / static_cast<float>(counts[e]);
        for (int k = 0; k < 3; ++k) means[e][k] = sums[e][k] * reciprocal;
    }
    return out;
}

const float* gaze_origin_of(const tracker_gaze_eye& eye) {
    return eye.gaze_origin;
}
const float* eye_position_of(const tracker_gaze_eye& eye) {
    return eye.eye_position_normalized;
}

zorva_gaze_raw_t gaze_raw(const tracker_gaze_record& s) {
    zorva_gaze_raw_t out;
    std::memcpy(&out, &s, sizeof out);
    out.sync_word_present = present_word(out.sync_word_present);
    for (uint32_t* word :
         {&out.column_15_present, &out.column_16_present, &out.column_17_present, &out.column_18_present,
          &out.column_19_present, &out.column_20_present, &out.column_22_present, &out.column_21_present,
          &out.left_eyeball_center_present, &out.right_eyeball_center_present}) {
        *word = present_word(*word);
    }
    out.reserved = 0;
    return out;
}

zorva_foveated_gaze_point_t foveated_point(platmod_t* p, const tracker_gaze_record& s) {
    const bool left = eye_valid(s.left.validity);
    const bool right = eye_valid(s.right.validity);
    float x = 0.0F;
    float y = 0.0F;
    if (left && right) {
        x = (s.left.gaze_point_2d[0] + s.right.gaze_point_2d[0]) * 0.5F;
        y = (s.left.gaze_point_2d[1] + s.right.gaze_point_2d[1]) * 0.5F;
    } else if (left || right) {
        const tracker_gaze_eye& eye = left ? s.left : s.right;
        x = eye.gaze_point_2d[0];
        y = eye.gaze_point_2d[1];
    }
    if (left || right) {
        const float dx = x - p->foveated_point[0];
        const float dy = y - p->foveated_point[1];
        if (std::sqrt(dx * dx + dy * dy) > foveated_move_threshold) {
            p->foveated_point[0] = x;
            p->foveated_point[1] = y;
        }
    }
    return {saturating_add(s.timestamp_us, p->time_offset_us),
            left || right ? 1U : 0U,
            {p->foveated_point[0], p->foveated_point[1]}};
}

} // namespace

void emit_gaze_sample(platmod_t* p, int32_t index) {
    const gaze_ring& ring = p->rings.gaze;
    const tracker_gaze_record& s = ring.entries[index];
    if (slot_set(p, PLATMOD_SLOT_GAZE_POINT)) {
        const platmod_gaze_point_t record = gaze_point(p, s);
        slot_fn<platmod_gaze_point_fn>(p, PLATMOD_SLOT_GAZE_POINT)(&record, p->slots[PLATMOD_SLOT_GAZE_POINT].user);
    }
    if (slot_set(p, PLATMOD_SLOT_ADVANCED_GAZE)) {
        const platmod_advanced_gaze_t record{
            s.timestamp_us, advanced_eye(s.left, s.left_eyeball_center_present, s.left_eyeball_center),
            advanced_eye(s.right, s.right_eyeball_center_present, s.right_eyeball_center)};
        slot_fn<platmod_advanced_gaze_fn>(p, PLATMOD_SLOT_ADVANCED_GAZE)(&record,
                                                                         p->slots[PLATMOD_SLOT_ADVANCED_GAZE].user);
    }
    if (slot_set(p, PLATMOD_SLOT_GAZE_ORIGIN)) {
        platmod_eye_pair_t record = window_mean(ring, index, &gaze_origin_of);
        if (record.left_validity != 0) matrix4_transform_point(p->transform, record.left, record.left);
        if (record.right_validity != 0) matrix4_transform_point(p->transform, record.right, record.right);
        slot_fn<platmod_eye_pair_fn>(p, PLATMOD_SLOT_GAZE_ORIGIN)(&record, p->slots[PLATMOD_SLOT_GAZE_ORIGIN].user);
    }
    if (slot_set(p, PLATMOD_SLOT_EYE_POSITION_NORMALIZED)) {
        const platmod_eye_pair_t record = window_mean(ring, index, &eye_position_of);
        slot_fn<platmod_eye_pair_fn>(p, PLATMOD_SLOT_EYE_POSITION_NORMALIZED)(
            &record, p->slots[PLATMOD_SLOT_EYE_POSITION_NORMALIZED].user);
    }
    if (slot_set(p, PLATMOD_SLOT_GAZE_RAW)) {
        const zorva_gaze_raw_t record = gaze_raw(s);
        slot_fn<zorva_gaze_raw_callback_t>(p, PLATMOD_SLOT_GAZE_RAW)(&record, p->slots[PLATMOD_SLOT_GAZE_RAW].user);
    }
    if (slot_set(p, PLATMOD_SLOT_FOVEATED_GAZE_POINT)) {
        const zorva_foveated_gaze_point_t record = foveated_point(p, s);
        slot_fn<zorva_foveated_gaze_point_callback_t>(p, PLATMOD_SLOT_FOVEATED_GAZE_POINT)(
            &record, p->slots[PLATMOD_SLOT_FOVEATED_GAZE_POINT].user);
    }
}
