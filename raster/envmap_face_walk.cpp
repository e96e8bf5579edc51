#include "raster/envmap_face_walk.h"

#include <cstdint>

#include "raster/reciprocal.h"
#include "raster/triangle_walker.h"

namespace envmap_detail {

namespace {

using walker_detail::step;

inline Values startValues(const Corner& c) { return {c.z, wrapMul(c.s(), 256), wrapMul(c.t(), 256)}; }

// The values of the walker on edge from -> to (reciprocal of its height r) after `rows`
// rows: start + rows x step, exactly what adding the step row by row gives in 32-bit
// wrap-around. Formed only for a span that shows a pixel.
struct EdgeAt {
    const Corner* from;
    const Corner* to;
    int32_t r;
    int32_t rows;

    Values values() const {
        Values start = startValues(*from);
        return {wrapAdd(start.z, rowTimes(rows, step(from->z, to->z, 0, r))),
                wrapAdd(start.s, rowTimes(rows, step(from->s(), to->s(), 8, r))),
                wrapAdd(start.t, rowTimes(rows, step(from->t(), to->t(), 8, r)))};
    }
};

// One span of triangle row y (on the screen) between walker x positions xs and xl (x 256),
// whose whole parts differ. The values are asked for only if a pixel is visible.
inline void drawSpan(int32_t y, int32_t xs, int32_t xl, const EdgeAt& shortEdge, const EdgeAt& longEdge,
                     Pixel* framebuffer, const Pixel* texture) {
    int32_t xShort = xs >> 8, xLong = xl >> 8;
    bool shortIsLeft = xShort < xLong;
    int32_t xLeft = shortIsLeft ? xShort : xLong;
    int32_t xRight = shortIsLeft ? xLong : xShort;
    int32_t width = xRight - xLeft;
    if (width > RECIPROCAL_MAX) return;
    // Exact clipping: the pixels left of the screen are skipped by advancing the values by
    // as many steps at once.
    int32_t x0 = xLeft < 0 ? 0 : xLeft;
    int32_t x1 = xRight > SCREEN_WIDTH ? SCREEN_WIDTH : xRight;
    if (x0 >= x1) return;
    Values vs = shortEdge.values(), vl = longEdge.values();
    const Values& left = shortIsLeft ? vs : vl;
    const Values& right = shortIsLeft ? vl : vs;
    int32_t r = reciprocal(width);
    int32_t dz = step(left.z, right.z, 0, r), ds = step(left.s, right.s, 0, r), dt = step(left.t, right.t, 0, r);
    int32_t skipped = x0 - xLeft;
    int32_t z = wrapAdd(left.z, wrapMul(skipped, dz));
    int32_t s = wrapAdd(left.s, wrapMul(skipped, ds));
    int32_t t = wrapAdd(left.t, wrapMul(skipped, dt));
    fillPixels((y + 1) * SCREEN_WIDTH + x0, x1 - x0, {z, s, t}, {dz, ds, dt}, framebuffer, texture);
}

// Swaps the corners (and their rows) if the second lies above the first; strict, as in the walker.
inline void sortStep(const Corner*& p, int32_t& yp, const Corner*& q, int32_t& yq) {
    bool swap = yq < yp;
    const Corner* low = swap ? q : p;
    const Corner* high = swap ? p : q;
    int32_t yLow = swap ? yq : yp, yHigh = swap ? yp : yq;
    p = low;
    q = high;
    yp = yLow;
    yq = yHigh;
}

}  // namespace

void drawFace(const Corner* a, const Corner* b, const Corner* c, Pixel* framebuffer, const Pixel* texture) {
    // The three compare-and-swap steps, as selects: which swaps happen is data, not a
    // pattern a branch predictor could learn.
    int32_t yA = a->y, yB = b->y, yC = c->y;
    sortStep(a, yA, b, yB);
    sortStep(a, yA, c, yC);
    sortStep(b, yB, c, yC);
    // No row at all, no row on the screen, or taller than the reciprocal table: nothing drawn.
    if (yA == yC || yC <= FIRST_ROW || yA >= END_ROW) return;
    if ((int64_t)yC - yA > RECIPROCAL_MAX) return;

    const int32_t rAC = reciprocal(yC - yA);
    const int32_t stepAC = step(a->x, c->x, 8, rAC);
    const int32_t xA = wrapMul(a->x, 256);

    // Faces one or two rows high whose rows are on the screen (here those that reach past
    // its left or right edge; the others are drawn as small faces): both rows' walker
    // positions are formed without branches. For each row, the short walker is on AB while
    // the row is above B, else on BC; the long walker is on AC.
    const int32_t height = yC - yA;
    if (height <= 2 && yA >= FIRST_ROW && yC <= END_ROW) {
        const int32_t toB = yB - yA, fromB = yC - yB;
        const int32_t rAB = reciprocal(toB), rBC = reciprocal(fromB);  // reciprocal(0) is harmless here
        const int32_t stepAB = step(a->x, b->x, 8, rAB), stepBC = step(b->x, c->x, 8, rBC);
        const int32_t xB = wrapMul(b->x, 256);
        const int32_t short0 = toB > 0 ? xA : xB;
        const int32_t short1 = toB == 2 ? wrapAdd(xA, stepAB) : toB == 1 ? xB : wrapAdd(xB, stepBC);
        const int32_t long1 = wrapAdd(xA, stepAC);
        const bool span0 = (short0 >> 8) != (xA >> 8);
        const bool span1 = height == 2 && (short1 >> 8) != (long1 >> 8);
        if (!(span0 | span1)) return;
        if (span0)
            drawSpan(yA, short0, xA, toB > 0 ? EdgeAt{a, b, rAB, 0} : EdgeAt{b, c, rBC, 0}, {a, c, rAC, 0},
                     framebuffer, texture);
        if (span1)
            drawSpan(yA + 1, short1, long1,
                     toB == 2 ? EdgeAt{a, b, rAB, 1} : toB == 1 ? EdgeAt{b, c, rBC, 0} : EdgeAt{b, c, rBC, 1},
                     {a, c, rAC, 1}, framebuffer, texture);
        return;
    }

    if (yA < yB && yB > FIRST_ROW) {
        const int32_t rAB = reciprocal(yB - yA);
        const int32_t stepAB = step(a->x, b->x, 8, rAB);
        const int32_t y0 = yA < FIRST_ROW ? FIRST_ROW : yA, y1 = yB < END_ROW ? yB : END_ROW;
        int32_t xs = wrapAdd(xA, rowTimes(y0 - yA, stepAB)), xl = wrapAdd(xA, rowTimes(y0 - yA, stepAC));
        for (int32_t y = y0; y < y1; y++) {
            if ((xs >> 8) != (xl >> 8))
                drawSpan(y, xs, xl, {a, b, rAB, y - yA}, {a, c, rAC, y - yA}, framebuffer, texture);
            xs = wrapAdd(xs, stepAB);
            xl = wrapAdd(xl, stepAC);
        }
    }
    if (yB < yC && yB < END_ROW) {
        const int32_t rBC = reciprocal(yC - yB);
        const int32_t stepBC = step(b->x, c->x, 8, rBC);
        const int32_t y0 = yB < FIRST_ROW ? FIRST_ROW : yB, y1 = yC < END_ROW ? yC : END_ROW;
        int32_t xs = wrapAdd(wrapMul(b->x, 256), rowTimes(y0 - yB, stepBC));
        int32_t xl = wrapAdd(xA, rowTimes(y0 - yA, stepAC));
        for (int32_t y = y0; y < y1; y++) {
            if ((xs >> 8) != (xl >> 8))
                drawSpan(y, xs, xl, {b, c, rBC, y - yB}, {a, c, rAC, y - yA}, framebuffer, texture);
            xs = wrapAdd(xs, stepBC);
            xl = wrapAdd(xl, stepAC);
        }
    }
}

}  // namespace envmap_detail
