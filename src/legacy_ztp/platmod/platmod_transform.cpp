// Head positions and averaged gaze origins reach the host relative to the display's centre, with the display's
// left edge turned into the y direction.

#include <cmath>
#include <cstring>

#include "legacy_ztp/platmod/platmod_internal.h"

namespace {
constexpr float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
} // namespace

void matrix4_multiply(float out[16], const float a[16], const float b[16]) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0F;
            for (int k = 0; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
            out[i * 4 + j] = sum;
        }
    }
}

void matrix4_transform_point(const float m[16], const float point[3], float out[3]) {
    const float v[4] = {point[0], point[1], point[2], 1.0F};
    float r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = m[i * 4] * v[0] + m[i * 4 + 1] * v[1] + m[i * 4 + 2] * v[2] + m[i * 4 + 3] * v[3];
    }
    const float w = 1.0F / r[3];
    for (int i = 0; i < 3; ++i) out[i] = r[i] * w;
}

void update_display_area_transform(const float area[9], float out[16]) {
    const float* top_left = area;
    const float* top_right = area + 3;
    const float* bottom_left = area + 6;
    const float theta = -std::atan2(top_left[2] - bottom_left[2], top_left[1] - bottom_left[1]);
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    const float rotation[16] = {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
    // The centre as the tracker measures it, the middle of the diagonal; it is subtracted unrotated.
    const float translation[16] = {
        1, 0, 0, (top_right[0] + bottom_left[0]) * -0.5F, 0, 1, 0, (top_right[1] + bottom_left[1]) * -0.5F,
        0, 0, 1, (top_right[2] + bottom_left[2]) * -0.5F, 0, 0, 0, 1};
    matrix4_multiply(out, translation, rotation);
}

// Under the data mutex. Without an area the points pass unchanged: a zero matrix would turn them into NaN.
void set_display_area(platmod_t* p, const float area[9]) {
    if (area == nullptr) {
        std::memset(p->display_area, 0, sizeof p->display_area);
        p->display_area_valid = 0;
        std::memcpy(p->transform, identity, sizeof identity);
        return;
    }
    std::memcpy(p->display_area, area, sizeof p->display_area);
    p->display_area_valid = 1;
    update_display_area_transform(p->display_area, p->transform);
}
