#include "client/core/display_area.h"

#include <cmath>

namespace {

constexpr double radians_per_degree = 0.017453292519943295;

struct rotation {
    float sine;
    float cosine;
};

void place(float (&corner)[3], float x, float y, float offset, const zorva_geometry_mounting_t& mounting,
           rotation turn) {
    const float x1 = (x - mounting.offset_1[0]) - offset;
    const float y1 = y - mounting.offset_1[1];
    const float z1 = -mounting.offset_1[2];
    const float y2 = (turn.cosine * y1) - (turn.sine * z1);
    const float z2 = (turn.sine * y1) + (turn.cosine * z1);
    corner[0] = x1 + mounting.offset_2[0];
    corner[1] = y2 + mounting.offset_2[1];
    corner[2] = z2 + mounting.offset_2[2];
}

} // namespace

zorva_display_area_t display_area_from_mounting(float width, float height, float offset,
                                                const zorva_geometry_mounting_t& mounting) {
    // Only the sine and cosine are taken in double precision, each rounded to float once; all else stays float
    // in the order written, so that every build gives the same bits.
    const double angle = static_cast<double>(mounting.angle) * radians_per_degree;
    const rotation turn{static_cast<float>(std::sin(angle)), static_cast<float>(std::cos(angle))};
    const float left = width * -0.5F;
    const float right = width * 0.5F;
    zorva_display_area_t area{};
    place(area.top_left, left, height, offset, mounting, turn);
    place(area.top_right, right, height, offset, mounting, turn);
    place(area.bottom_left, left, 0.0F, offset, mounting, turn);
    return area;
}
