#pragma once
// A flat display's corners in the tracker's coordinate frame, from its size and the tracker's mounting.

#include <zorva/zorva_config.h>

// The display's own frame has its origin at the middle of its bottom edge, x across and y up, the display in
// the plane z = 0. Every x is moved by -`offset`; then each corner is shifted by -offset_1, rotated about the x
// axis by the mounting's angle (degrees) and shifted by +offset_2.
[[nodiscard]] zorva_display_area_t display_area_from_mounting(float width, float height, float offset,
                                                              const zorva_geometry_mounting_t& mounting);
