// The render pass's face tests, shared with the fillers that apply the guard band.
#pragma once

#include <cstdint>

#include "geometry/transform.h"
#include "profile/profile.h"
#include "raster/render_settings.h"

// (xA - xB)(yC - yB) - (yA - yB)(xC - xB): twice the signed screen area of the corners A, B,
// C, negative when they run clockwise on the screen (y grows downwards), 0 when they lie on
// one line. The products are formed in 64 bits so that corners far off the screen cannot
// flip the sign.
inline int64_t windingCross(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    return ((int64_t)a.x - b.x) * ((int64_t)c.y - b.y) - ((int64_t)a.y - b.y) * ((int64_t)c.x - b.x);
}

// Keeps faces whose corners run clockwise on the screen.
inline bool windingKeeps(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    return windingCross(a, b, c) < 0;
}

// Skips faces whose rotated normal points away from the eye (negative z).
inline bool normalKeeps(const Vertex& rotatedNormal) { return rotatedNormal.z >= 0; }

inline bool insideGuardBand(const ScreenVertex& p) {
    int64_t g = guardBand;
    return p.x >= -g && p.x <= SCREEN_WIDTH + g && p.y >= -g && p.y <= SCREEN_HEIGHT + g;
}

// One corner inside the screen widened by guardBand on every side keeps the whole face.
inline bool guardBandKeeps(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    return insideGuardBand(a) || insideGuardBand(b) || insideGuardBand(c);
}
