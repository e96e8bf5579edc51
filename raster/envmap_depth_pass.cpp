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
    int32_t x, y;  // screen position, whole pixels
    int32_t z;     // depth (z of transformedVertices)
    uint32_t st;   // environment coordinates s | t << 16, each 0 .. 255

    int32_t s() const { return (int32_t)(st & 0xFFFF); }
    int32_t t() const { return (int32_t)(st >> 16); }
};
static_assert(sizeof(Corner) == 16, "a corner is 16 bytes");

Corner corners[MESH_CAPACITY];

// A face as the face loop reads it from a prepared mesh: the corner indices and the face
// normal, its components packed 10 bits each (two's complement; x in bits 0-9, y in 10-19,
// z in 20-29). Kept last face first, so the loop reads 16 bytes per face, in order.
struct FaceRecord {
    uint32_t v0, v1, v2;
    uint32_t normal;
};
static_assert(sizeof(FaceRecord) == 16, "a face record is 16 bytes");

FaceRecord faceRecords[MESH_CAPACITY];

// What the records were prepared from; they are read only for that mesh.
struct PreparedMesh {
    const Mesh* mesh;
    const Face* faces;
    const Vector3* faceNormals;
    int32_t faceCount;
};
PreparedMesh prepared = {nullptr, nullptr, nullptr, 0};

constexpr int32_t NORMAL_BITS = 10;
constexpr int32_t NORMAL_LIMIT = 1 << (NORMAL_BITS - 1);  // components -512 .. 511 fit

inline uint32_t packNormal(const Vector3& n) {
    constexpr uint32_t MASK = (1u << NORMAL_BITS) - 1;
    return ((uint32_t)n.x & MASK) | ((uint32_t)n.y & MASK) << NORMAL_BITS | ((uint32_t)n.z & MASK) << (2 * NORMAL_BITS);
}

// Component `k` (0, 1, 2) of a packed normal, sign-extended.
inline int32_t normalComponent(uint32_t packed, int k) {
    return (int32_t)(packed << (32 - NORMAL_BITS * (k + 1))) >> (32 - NORMAL_BITS);
}

// The corner indices of the facing faces of one chunk of faces, in drawing order. A chunk
// is small enough to stay in the nearest cache between the normal test and the drawing.
struct CornerIndices {
    uint32_t v0, v1, v2;
};
constexpr int32_t FACE_CHUNK = 1024;
CornerIndices facingFaces[FACE_CHUNK];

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

// One pixel: the depth test, and the depth and the texel where the face is nearer. As
// selects: whether a nearer face is already there is data.
inline void plotPixel(uint32_t* depth, Pixel* out, int32_t z, int32_t s, int32_t t, const Pixel* texture) {
    bool nearer = (uint32_t)z < *depth;
    Pixel texel = texture[(texelOf(t) << TEXTURE_ROW_SHIFT) + texelOf(s)];
    *depth = nearer ? (uint32_t)z : *depth;
    *out = nearer ? texel : *out;
}

// `count` pixels from `offset` on, the values starting one step before the first pixel: the
// step comes first, so the first pixel carries the left value plus one step.
inline void fillPixels(int32_t offset, int32_t count, Values v, Values d, Pixel* framebuffer, const Pixel* texture) {
    uint32_t* depth = depthBuffer + offset;
    Pixel* out = framebuffer + offset;
    for (int32_t n = count; n > 0; n--, depth++, out++) {
        v.z = wrapAdd(v.z, d.z);
        v.s = wrapAdd(v.s, d.s);
        v.t = wrapAdd(v.t, d.t);
        plotPixel(depth, out, v.z, v.s, v.t, texture);
    }
}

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

// Small faces. A face at most two rows high whose triangle rows land on the screen and whose
// corners all have x in 0 .. SCREEN_WIDTH (nearly every face of a detailed model) has at
// most two spans, none clipped, and every span end is either a corner or the walker one
// row down an edge two rows high. With reciprocal(2) = 32768 that walker lies exactly
// halfway: x x 256 + (dx << 8) x 32768 >> 16 is (x0 + x1) x 128, and the same for s and t,
// while z moves by dz >> 1. So the ends are formed without products, and since a span
// is the same whichever end is which, so are the spans.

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
FoundSpan foundSpans[SPAN_BATCH + 2];

// c ? a : b, formed without a jump.
inline uint32_t choose(bool c, uint32_t a, uint32_t b) { return b ^ ((a ^ b) & (0u - (uint32_t)c)); }
inline int32_t choose(bool c, int32_t a, int32_t b) { return (int32_t)choose(c, (uint32_t)a, (uint32_t)b); }

// Exchanges corner indices p and q (and their rows) if q lies above p; strict, as in the walk.
inline void sortCorners(uint32_t& p, int32_t& yp, uint32_t& q, int32_t& yq) {
    const bool swap = yq < yp;
    const uint32_t index = choose(swap, q, p);
    const int32_t row = choose(swap, yq, yp);
    q ^= p ^ index;
    yq ^= yp ^ row;
    p = index;
    yp = row;
}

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

// The found spans, in order. A span one pixel wide takes the right end's values: the left
// value plus one step of (right - left) x reciprocal(1) >> 16.
void drawFoundSpans(int32_t count, Pixel* framebuffer, const Pixel* texture) {
    for (int32_t k = 0; k < count; k++) {
        const FoundSpan& span = foundSpans[k];
        int32_t sRight = (int32_t)(span.stRight & 0xFFFF), tRight = (int32_t)(span.stRight >> 16);
        if (span.width == 1) {
            plotPixel(depthBuffer + span.offset, framebuffer + span.offset, span.zRight, sRight, tRight, texture);
            continue;
        }
        int32_t sLeft = (int32_t)(span.stLeft & 0xFFFF), tLeft = (int32_t)(span.stLeft >> 16);
        int32_t r = reciprocal(span.width);
        Values d = {step(span.zLeft, span.zRight, 0, r), step(sLeft, sRight, 0, r), step(tLeft, tRight, 0, r)};
        fillPixels(span.offset, span.width, {span.zLeft, sLeft, tLeft}, d, framebuffer, texture);
    }
}

// x in 0 .. SCREEN_WIDTH.
inline bool onScreenColumns(const Corner& p) { return (uint32_t)p.x <= (uint32_t)SCREEN_WIDTH; }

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
        corners[i] = {screenVertices[i].x, screenVertices[i].y, transformedVertices[i].z, (uint32_t)s | (uint32_t)t << 16};
    }

    memset(depthBuffer, 0xFF, sizeof(depthBuffer));

    const GuardBand band(guardBand);
    if (band.empty) return;

    // The faces from the last to the first, a chunk at a time: first the normal test for
    // the chunk, listing the faces that face the eye (a store and a count, no jump that
    // depends on the normal), then those faces in the same order: the guard band, then the
    // small faces' spans found and drawn in batches, the other faces drawn at once by the
    // whole walk (after the spans found before them, so the order of the pixels is kept).
    const bool fromRecords = prepared.mesh == &mesh && prepared.faces == mesh.faces &&
                             prepared.faceNormals == mesh.faceNormals && prepared.faceCount == mesh.faceCount;
    const bool halvesExact = reciprocal(1) == 65536 && reciprocal(2) == 32768;
    int32_t found = 0;
    for (int32_t first = 0; first < mesh.faceCount; first += FACE_CHUNK) {
        const int32_t end = mesh.faceCount - first < FACE_CHUNK ? mesh.faceCount : first + FACE_CHUNK;
        int32_t facing = 0;
        if (fromRecords) {
            for (int32_t k = first; k < end; k++) {
                const FaceRecord& r = faceRecords[k];
                facingFaces[facing] = {r.v0, r.v1, r.v2};
                facing += rotatedComponent(m, 2, normalComponent(r.normal, 0), normalComponent(r.normal, 1),
                                           normalComponent(r.normal, 2)) >= 0;
            }
        } else {
            for (int32_t k = first; k < end; k++) {
                const int32_t i = mesh.faceCount - 1 - k;
                const Face& f = mesh.faces[i];
                const Vector3& n = mesh.faceNormals[i];
                facingFaces[facing] = {(uint32_t)f.v0, (uint32_t)f.v1, (uint32_t)f.v2};
                facing += rotatedComponent(m, 2, n.x, n.y, n.z) >= 0;
            }
        }
        for (int32_t j = 0; j < facing; j++) {
            uint32_t a = facingFaces[j].v0, b = facingFaces[j].v1, c = facingFaces[j].v2;
            const Corner &A = corners[a], &B = corners[b], &C = corners[c];
            if (!band.inside(A) && !band.inside(B) && !band.inside(C)) continue;
            // Sorted by y as the walk sorts them.
            int32_t yA = A.y, yB = B.y, yC = C.y;
            sortCorners(a, yA, b, yB);
            sortCorners(a, yA, c, yC);
            sortCorners(b, yB, c, yC);
            const bool small = halvesExact & ((uint32_t)yC - (uint32_t)yA <= 2) & (yA >= FIRST_ROW) &
                               (yC <= END_ROW) & onScreenColumns(A) & onScreenColumns(B) & onScreenColumns(C);
            if (small) {
                found = findSmallFaceSpans(found, a, b, c);
                if (found < SPAN_BATCH) continue;
            }
            drawFoundSpans(found, framebuffer, texture);
            found = 0;
            if (!small) drawFace(&A, &B, &C, framebuffer, texture);
        }
    }
    drawFoundSpans(found, framebuffer, texture);
}

void prepareEnvMappedDepthPass(const Mesh& mesh) {
    prepared = {nullptr, nullptr, nullptr, 0};
    if (mesh.faceCount < 0 || mesh.faceCount > MESH_CAPACITY) return;
    for (int32_t i = 0; i < mesh.faceCount; i++) {
        const Vector3& n = mesh.faceNormals[i];
        for (int32_t component : {n.x, n.y, n.z})
            if (component < -NORMAL_LIMIT || component >= NORMAL_LIMIT) return;
    }
    for (int32_t k = 0; k < mesh.faceCount; k++) {
        const int32_t i = mesh.faceCount - 1 - k;
        const Face& f = mesh.faces[i];
        faceRecords[k] = {(uint32_t)f.v0, (uint32_t)f.v1, (uint32_t)f.v2, packNormal(mesh.faceNormals[i])};
    }
    prepared = {&mesh, mesh.faces, mesh.faceNormals, mesh.faceCount};
}
