// The small faces of the environment-mapped depth pass: their spans found without products
// or jumps that depend on the face, kept in a batch and drawn in order. The four-faces-at-once
// form is in raster/envmap_small_faces_sse2.h.
#pragma once

#include <cstdint>

#include "app/pixel.h"
#include "raster/envmap_pass_common.h"
#include "raster/reciprocal.h"
#include "raster/triangle_walker.h"

namespace envmap_detail {

// Small faces. A face at most two rows high whose triangle rows land on the screen and whose
// corners all have x in 0 .. SCREEN_WIDTH (nearly every face of a detailed model) has at
// most two spans, none clipped, and every span end is either a corner or the walker one
// row down an edge two rows high. With reciprocal(2) = 32768 that walker lies exactly
// halfway: x x 256 + (dx << 8) x 32768 >> 16 is (x0 + x1) x 128, and the same for s and t,
// while z moves by dz >> 1 (arithmetic shift). So the span ends are formed without products.
// A span does not depend on which of its ends is the short walker's, so it is found from
// the two ends in either order.

// A span of a small face found by the face loop and drawn by drawFoundSpans: the offset of
// its left pixel, its width (0: none) and the values at its two ends (z; s and t x 256
// packed as s | t << 16, each at most 255 x 256).
struct FoundSpan {
    int32_t offset, width;
    int32_t zLeft, zRight;
    uint32_t stLeft, stRight;
};

// The spans found since the last drawFoundSpans, in drawing order; at most two per face.
constexpr int32_t SPAN_BATCH = 1024;
extern FoundSpan foundSpans[SPAN_BATCH + 2];

// c ? a : b, formed without a jump.
inline uint32_t choose(bool c, uint32_t a, uint32_t b) { return b ^ ((a ^ b) & (0u - (uint32_t)c)); }
inline int32_t choose(bool c, int32_t a, int32_t b) { return (int32_t)choose(c, (uint32_t)a, (uint32_t)b); }

// A span end: whole-pixel x, z, and s and t x 256 packed as s | t << 16. A corner, or the
// walker one row down the edge from -> to, two rows high (halfway(c, c) is corner c).
struct SpanEnd {
    int32_t x;
    int32_t z;
    uint32_t st;
};

inline SpanEnd halfway(const Corner& from, const Corner& to) {
    return {(from.x + to.x) >> 1, wrapAdd(from.z, wrapSub(to.z, from.z) >> 1), (from.st + to.st) << 7};
}

// The span of screen row `row` between ends p and q, written to out; its width is 0 if
// their x are equal.
inline void findSpan(FoundSpan& out, int32_t row, const SpanEnd& p, const SpanEnd& q) {
    const bool pIsLeft = p.x < q.x;
    const int32_t xLeft = choose(pIsLeft, p.x, q.x);
    const int32_t zLeft = choose(pIsLeft, p.z, q.z);
    const uint32_t stLeft = choose(pIsLeft, p.st, q.st);
    out.offset = row * SCREEN_WIDTH + xLeft;
    out.width = (p.x ^ q.x ^ xLeft) - xLeft;
    out.zLeft = zLeft;
    out.zRight = p.z ^ q.z ^ zLeft;
    out.stLeft = stLeft;
    out.stRight = p.st ^ q.st ^ stLeft;
}

// Finds the spans of small face a, b, c (sorted by y, indices into corners) into
// foundSpans from index `found` on and returns the new count. On triangle row yA the short
// walker starts at B if AB is flat (else there is no span) and the long one at A; on row
// yA + 1 the long walker is halfway down AC and the short one halfway down AB (B on the
// bottom row), at B (B on the middle row) or halfway down BC (B on the top row). Both
// candidate spans are always written and counted only if they exist: whether a tiny face
// shows a pixel is data, not a pattern a branch predictor could learn.
inline int32_t findSmallFaceSpans(int32_t found, uint32_t a, uint32_t b, uint32_t c) {
    const Corner &A = corners[a], &B = corners[b], &C = corners[c];
    const int32_t height = C.y - A.y, toB = B.y - A.y;
    findSpan(foundSpans[found], A.y + 1, halfway(B, B), halfway(A, A));
    found += (height != 0) & (toB == 0) & (foundSpans[found].width != 0);
    const Corner& from = corners[choose(toB == 2, a, b)];
    const Corner& to = corners[choose(toB == 0, c, b)];
    findSpan(foundSpans[found], A.y + 2, halfway(from, to), halfway(A, C));
    found += (height == 2) & (foundSpans[found].width != 0);
    return found;
}

// One span of a small face (width at least 1). A span one pixel wide takes the right end's
// values: the left value plus one step of (right - left) x reciprocal(1) >> 16.
inline void drawSmallSpan(int32_t offset, int32_t width, int32_t zLeft, int32_t zRight, uint32_t stLeft,
                          uint32_t stRight, Pixel* framebuffer, const Pixel* texture) {
    using walker_detail::step;
    int32_t sRight = (int32_t)(stRight & 0xFFFF), tRight = (int32_t)(stRight >> 16);
    if (width == 1) {
        plotPixel(depthBuffer + offset, framebuffer + offset, zRight, sRight, tRight, texture);
        return;
    }
    int32_t sLeft = (int32_t)(stLeft & 0xFFFF), tLeft = (int32_t)(stLeft >> 16);
    int32_t r = reciprocal(width);
    Values d = {step(zLeft, zRight, 0, r), step(sLeft, sRight, 0, r), step(tLeft, tRight, 0, r)};
    fillPixels(offset, width, {zLeft, sLeft, tLeft}, d, framebuffer, texture);
}

// The found spans, in order.
void drawFoundSpans(int32_t count, Pixel* framebuffer, const Pixel* texture);

}  // namespace envmap_detail
