// The one triangle walker behind every filler. A pixel policy says what is interpolated and
// how a pixel is formed and guarded:
//   static constexpr int VALUES;                     number of interpolated values
//   static constexpr std::array<int, VALUES> SHIFT;  per value FIXED8_SHIFT (carried as
//                                                    value x 256) or 0 (plain, as z)
//   void plot(int32_t offset, const Values&);        forms and writes pixel `offset`
// The walk: corners sorted by y, edge steps from the reciprocal table, an upper and a lower
// half, spans of triangle row y landing on screen row y + 1, steps added before each pixel.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "platform/fixed_point.h"
#include "platform/pixel.h"
#include "profile/profile.h"
#include "raster/reciprocal.h"

template <int N>
struct WalkCorner {
    int32_t x, y;                  // whole pixels
    std::array<int32_t, N> value;  // plain corner values (g, s, t 0 .. 255; z)
};

namespace walker_detail {

template <int N>
struct EdgeState {
    int32_t x;                     // x x FIXED8_ONE
    std::array<int32_t, N> value;  // in the carried forms
};

// ((end - start) << shift) * r >> RECIPROCAL_SHIFT. The product is formed in 64 bits: an x step
// overflows 32 bits beyond 128 pixels of x per row, a z step for large depth
// differences. Where the 32-bit product would not overflow the result is the same.
inline int32_t step(int32_t start, int32_t end, int shift, int32_t r) {
    int64_t difference = (int64_t)wrapSub(end, start) * ((int64_t)1 << shift);
    return (int32_t)((difference * r) >> RECIPROCAL_SHIFT);
}

template <int N, class Policy>
EdgeState<N> startAt(const WalkCorner<N>& c) {
    EdgeState<N> e;
    e.x = wrapMul(c.x, FIXED8_ONE);
    for (int i = 0; i < N; i++) e.value[i] = wrapMul(c.value[i], 1 << Policy::SHIFT[i]);
    return e;
}

// The per-row steps of edge from -> to; all 0 for a flat edge.
template <int N, class Policy>
EdgeState<N> edgeSteps(const WalkCorner<N>& from, const WalkCorner<N>& to) {
    EdgeState<N> s{};
    int32_t dy = to.y - from.y;  // 0 .. RECIPROCAL_MAX, checked by the caller
    if (dy == 0) return s;
    int32_t r = reciprocal(dy);
    s.x = step(from.x, to.x, FIXED8_SHIFT, r);
    for (int i = 0; i < N; i++) s.value[i] = step(from.value[i], to.value[i], Policy::SHIFT[i], r);
    return s;
}

template <int N>
void advance(EdgeState<N>& e, const EdgeState<N>& s) {
    e.x = wrapAdd(e.x, s.x);
    for (int i = 0; i < N; i++) e.value[i] = wrapAdd(e.value[i], s.value[i]);
}

// Triangle row y, between the two walkers, into screen row y + 1.
template <int N, class Policy>
void fillSpan(int32_t y, const EdgeState<N>& shortEdge, const EdgeState<N>& longEdge, Policy& policy) {
    int32_t xs = shortEdge.x >> FIXED8_SHIFT, xl = longEdge.x >> FIXED8_SHIFT;
    if (xs == xl) return;
    // Every offset of a row off the screen fails the screen test: skip the row.
    int32_t row = y + 1;
    if (row < 0 || row >= SCREEN_HEIGHT) return;
    bool shortIsLeft = xs < xl;
    const EdgeState<N>& left = shortIsLeft ? shortEdge : longEdge;
    const EdgeState<N>& right = shortIsLeft ? longEdge : shortEdge;
    int32_t xLeft = left.x >> FIXED8_SHIFT, xRight = right.x >> FIXED8_SHIFT;
    int32_t width = xRight - xLeft;
    // Spans wider than the reciprocal table are not drawn.
    if (width > RECIPROCAL_MAX) return;
    int32_t r = reciprocal(width);
    std::array<int32_t, N> stepX, value;
    for (int i = 0; i < N; i++) stepX[i] = step(left.value[i], right.value[i], 0, r);

    // Pixels left of the screen are skipped by advancing the values by as many steps at
    // once (integer steps add exactly), so the visible pixels are as if unclipped.
    int32_t x0 = xLeft < 0 ? 0 : xLeft;
    int32_t x1 = xRight > SCREEN_WIDTH ? SCREEN_WIDTH : xRight;
    if (x0 >= x1) return;
    for (int i = 0; i < N; i++) value[i] = wrapAdd(left.value[i], wrapMul(x0 - xLeft, stepX[i]));
    int32_t offset = row * SCREEN_WIDTH + x0;
    for (int32_t x = x0; x < x1; x++, offset++) {
        // The step comes first: the first pixel carries the left value plus one step.
        for (int i = 0; i < N; i++) value[i] = wrapAdd(value[i], stepX[i]);
        policy.plot(offset, value);
    }
}

}  // namespace walker_detail

template <class Policy>
void walkTriangle(WalkCorner<Policy::VALUES> a, WalkCorner<Policy::VALUES> b, WalkCorner<Policy::VALUES> c,
                  Policy& policy) {
    using namespace walker_detail;
    constexpr int N = Policy::VALUES;
    // Sort the corners by y; the comparisons are strict.
    if (b.y < a.y) std::swap(a, b);
    if (c.y < a.y) std::swap(a, c);
    if (c.y < b.y) std::swap(b, c);
    // A triangle taller than the reciprocal table is not drawn. (AC is the tallest edge.)
    if ((int64_t)c.y - a.y > RECIPROCAL_MAX) return;

    EdgeState<N> stepAB = edgeSteps<N, Policy>(a, b);
    EdgeState<N> stepBC = edgeSteps<N, Policy>(b, c);
    EdgeState<N> stepAC = edgeSteps<N, Policy>(a, c);

    EdgeState<N> shortEdge = startAt<N, Policy>(a);
    EdgeState<N> longEdge = shortEdge;
    for (int32_t y = a.y; y < b.y; y++) {
        fillSpan<N>(y, shortEdge, longEdge, policy);
        advance(shortEdge, stepAB);
        advance(longEdge, stepAC);
    }
    shortEdge = startAt<N, Policy>(b);
    for (int32_t y = b.y; y < c.y; y++) {
        fillSpan<N>(y, shortEdge, longEdge, policy);
        advance(shortEdge, stepBC);
        advance(longEdge, stepAC);
    }
}
