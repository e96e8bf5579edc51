#include "raster/envmap_depth_pass.h"

#include <cstdint>
#include <cstring>

#include "geometry/transform.h"
#include "profile/profile.h"
#include "raster/reciprocal.h"
#include "raster/render_mesh.h"
#include "raster/triangle_walker.h"

namespace {

using walker_detail::step;

// One corner as the face loop reads it: everything the filler needs in 16 bytes, so a corner
// costs one load from one array instead of three.
struct Corner {
    int32_t x, y;   // screen position, whole pixels
    int32_t z;      // depth (z of transformedVertices)
    uint16_t s, t;  // environment coordinates, 0 .. 255
};
static_assert(sizeof(Corner) == 16, "a corner is 16 bytes");

Corner corners[MESH_CAPACITY];
int32_t facingFaces[MESH_CAPACITY];  // indices of the faces that pass the normal test, in drawing order

constexpr int32_t TEXTURE_SHIFT = 2;  // 64 x 64 texels
constexpr int32_t TEXTURE_ROW_SHIFT = 8 - TEXTURE_SHIFT;

// Only triangle rows -1 .. SCREEN_HEIGHT - 2 land on the screen (row y is drawn on y + 1).
constexpr int32_t FIRST_ROW = -1;
constexpr int32_t END_ROW = SCREEN_HEIGHT - 1;

inline int32_t rowTimes(int32_t rows, int32_t step) { return wrapMul(rows, step); }

// A coordinate x 256 to a texel column or row: below 0 taken as 0, then the shift.
inline int32_t texelOf(int32_t carried) {
    int32_t whole = carried >> 8;
    return (whole < 0 ? 0 : whole) >> TEXTURE_SHIFT;
}

// The interpolated values of a walker, in their carried forms: z plain, s and t x 256.
struct Values {
    int32_t z, s, t;
};

inline Values startValues(const Corner& c) { return {c.z, wrapMul(c.s, 256), wrapMul(c.t, 256)}; }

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
                wrapAdd(start.s, rowTimes(rows, step(from->s, to->s, 8, r))),
                wrapAdd(start.t, rowTimes(rows, step(from->t, to->t, 8, r)))};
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
    int32_t offset = (y + 1) * SCREEN_WIDTH + x0;
    uint32_t* depth = depthBuffer + offset;
    Pixel* out = framebuffer + offset;
    for (int32_t n = x1 - x0; n > 0; n--, depth++, out++) {
        // The step comes first: the first pixel carries the left value plus one step.
        z = wrapAdd(z, dz);
        s = wrapAdd(s, ds);
        t = wrapAdd(t, dt);
        // The depth test as selects: whether a nearer face is already there is data.
        bool nearer = (uint32_t)z < *depth;
        Pixel texel = texture[(texelOf(t) << TEXTURE_ROW_SHIFT) + texelOf(s)];
        *depth = nearer ? (uint32_t)z : *depth;
        *out = nearer ? texel : *out;
    }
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

// fillEnvMappedDepth's walk (see raster/triangle_walker.h) for one face that passed the
// guard band: the same corner order, edge steps and spans, with the rows off the screen
// skipped in one step and the interpolated values formed only where a pixel shows.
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

    // Faces one or two rows high, wholly on the screen (nearly every face of a detailed
    // model): both rows' walker positions are formed without branches, so that a face that
    // shows no pixel costs no mispredicted jump. For each row, the short walker is on AB
    // while the row is above B, else on BC; the long walker is on AC.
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

// The guard-band rectangle -g <= x <= SCREEN_WIDTH + g, -g <= y <= SCREEN_HEIGHT + g, held to
// the 32-bit range of the corners, tested with one unsigned comparison per axis.
struct GuardBand {
    uint32_t left, top, width, height;
    bool empty;

    explicit GuardBand(int64_t g) {
        auto held = [](int64_t v) { return v < INT32_MIN ? (int64_t)INT32_MIN : v > INT32_MAX ? (int64_t)INT32_MAX : v; };
        int64_t x0 = held(-g), x1 = held(SCREEN_WIDTH + g), y0 = held(-g), y1 = held(SCREEN_HEIGHT + g);
        empty = x0 > x1 || y0 > y1;
        left = (uint32_t)x0;
        top = (uint32_t)y0;
        width = (uint32_t)(x1 - x0);
        height = (uint32_t)(y1 - y0);
    }
    bool inside(const Corner& p) const {
        return (uint32_t)p.x - left <= width && (uint32_t)p.y - top <= height;
    }
};

// Row `row` of the rotation applied to (x, y, z), as rotate() in the transform forms it.
inline int32_t rotatedComponent(const Rotation& m, int row, int32_t x, int32_t y, int32_t z) {
    return wrapAdd(wrapAdd(wrapMul(m.m[row][0], x), wrapMul(m.m[row][1], y)), wrapMul(m.m[row][2], z));
}

}  // namespace

void renderEnvMappedDepthPass(const Mesh& mesh, const Pixel* texture, Pixel* framebuffer) {
    const Rotation m = buildRotation(mesh);

    // Vertices: environment coordinates from the rotated normal's x and y, and the corner
    // records of the face loop.
    for (int32_t i = 0; i < mesh.vertexCount; i++) {
        const Vector3& n = mesh.vertexNormals[i];
        int32_t s = envCoordinate(rotatedComponent(m, 0, n.x, n.y, n.z));
        int32_t t = envCoordinate(rotatedComponent(m, 1, n.x, n.y, n.z));
        vertexTexCoords[i] = {s, t};
        corners[i] = {screenVertices[i].x, screenVertices[i].y, transformedVertices[i].z, (uint16_t)s, (uint16_t)t};
    }

    memset(depthBuffer, 0xFF, sizeof(depthBuffer));

    const GuardBand band(guardBand);
    if (band.empty) return;

    // The normal test first, for all faces from the last to the first, listing the faces
    // that face the eye: a store and a count, no jump that depends on the normal.
    int32_t facing = 0;
    for (int32_t i = mesh.faceCount - 1; i >= 0; i--) {
        const Vector3& n = mesh.faceNormals[i];
        facingFaces[facing] = i;
        facing += rotatedComponent(m, 2, n.x, n.y, n.z) >= 0;
    }

    // Then those faces, in the same order: the guard band, the filler.
    for (int32_t k = 0; k < facing; k++) {
        const Face& f = mesh.faces[facingFaces[k]];
        const Corner* a = &corners[f.v0];
        const Corner* b = &corners[f.v1];
        const Corner* c = &corners[f.v2];
        if (!band.inside(*a) && !band.inside(*b) && !band.inside(*c)) continue;
        drawFace(a, b, c, framebuffer, texture);
    }
}
