#include "raster/envmap_depth_pass.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/transform.h"
#include "profile/profile.h"
#include "raster/reciprocal.h"
#include "raster/render_mesh.h"
#include "raster/stream_fill.h"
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

alignas(16) Corner corners[MESH_CAPACITY];

// A face as the face loop reads it from a prepared mesh: the corner indices and the face
// normal, its components packed 10 bits each (two's complement; x in bits 0-9, y in 10-19,
// z in 20-29). Kept last face first, so the loop reads 16 bytes per face, in order.
struct alignas(16) FaceRecord {
    uint32_t v0, v1, v2;
    uint32_t normal;
};
static_assert(sizeof(FaceRecord) == 16, "a face record is 16 bytes");

FaceRecord faceRecords[MESH_CAPACITY];

// The vertex normals of a prepared mesh, packed as a face record's normal.
uint32_t packedVertexNormals[MESH_CAPACITY];

// What the records and packed vertex normals were prepared from; each is read only for that
// mesh. (A mesh whose vertex normals do not fit has its face records prepared alone.)
struct PreparedMesh {
    const Mesh* mesh;
    const Face* faces;
    const Vector3* faceNormals;
    int32_t faceCount;
    const Vector3* vertexNormals;  // null: no packed vertex normals
    int32_t vertexCount;
};
PreparedMesh prepared = {nullptr, nullptr, nullptr, 0, nullptr, 0};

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

// The facing faces of one chunk of faces, in drawing order, as records (only the corner
// indices are read). A chunk is small enough to stay in the nearest cache between the
// normal test and the drawing.
constexpr int32_t FACE_CHUNK = 1024;
alignas(16) FaceRecord facingFaces[FACE_CHUNK];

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

// One span of a small face (width at least 1). A span one pixel wide takes the right end's
// values: the left value plus one step of (right - left) x reciprocal(1) >> 16.
inline void drawSmallSpan(int32_t offset, int32_t width, int32_t zLeft, int32_t zRight, uint32_t stLeft,
                          uint32_t stRight, Pixel* framebuffer, const Pixel* texture) {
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
void drawFoundSpans(int32_t count, Pixel* framebuffer, const Pixel* texture) {
    for (int32_t k = 0; k < count; k++) {
        const FoundSpan& span = foundSpans[k];
        drawSmallSpan(span.offset, span.width, span.zLeft, span.zRight, span.stLeft, span.stRight, framebuffer,
                      texture);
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

// One face of the facing list: the guard band, then a small face's spans into foundSpans
// (from index `found` on; returns the new count) or, for any other face, the spans found
// so far and then the face by the whole walk.
inline int32_t drawListedFace(const FaceRecord& face, int32_t found, const GuardBand& band, bool halvesExact,
                              Pixel* framebuffer, const Pixel* texture) {
    uint32_t a = face.v0, b = face.v1, c = face.v2;
    const Corner &A = corners[a], &B = corners[b], &C = corners[c];
    if (!band.inside(A) && !band.inside(B) && !band.inside(C)) return found;
    // Sorted by y as the walk sorts them.
    int32_t yA = A.y, yB = B.y, yC = C.y;
    sortCorners(a, yA, b, yB);
    sortCorners(a, yA, c, yC);
    sortCorners(b, yB, c, yC);
    const bool small = halvesExact & ((uint32_t)yC - (uint32_t)yA <= 2) & (yA >= FIRST_ROW) & (yC <= END_ROW) &
                       onScreenColumns(A) & onScreenColumns(B) & onScreenColumns(C);
    if (small) {
        found = findSmallFaceSpans(found, a, b, c);
        if (found < SPAN_BATCH) return found;
    }
    drawFoundSpans(found, framebuffer, texture);
    if (!small) drawFace(&A, &B, &C, framebuffer, texture);
    return 0;
}

#if defined(__SSE2__)
// Four faces of the facing list at once, one per 32-bit lane, doing what drawListedFace does
// for small faces: the corners gathered and transposed (x, y, z, st of four corners in one
// register each), the guard band, the sort by y as three compare-and-exchange steps, and
// both candidate spans of every face formed as in findSmallFaceSpans. The spans that exist
// are then drawn, face by face and row by row. If a face that passes the guard band is not
// small, nothing is drawn and false is returned: the caller takes the four faces one by one.
struct Lanes {
    __m128i x, y, z, st;
};

inline __m128i select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

inline Lanes gather(const Corner& c0, const Corner& c1, const Corner& c2, const Corner& c3) {
    __m128i r0 = _mm_load_si128((const __m128i*)&c0), r1 = _mm_load_si128((const __m128i*)&c1);
    __m128i r2 = _mm_load_si128((const __m128i*)&c2), r3 = _mm_load_si128((const __m128i*)&c3);
    __m128i xy01 = _mm_unpacklo_epi32(r0, r1), xy23 = _mm_unpacklo_epi32(r2, r3);
    __m128i zs01 = _mm_unpackhi_epi32(r0, r1), zs23 = _mm_unpackhi_epi32(r2, r3);
    return {_mm_unpacklo_epi64(xy01, xy23), _mm_unpackhi_epi64(xy01, xy23), _mm_unpacklo_epi64(zs01, zs23),
            _mm_unpackhi_epi64(zs01, zs23)};
}

// Exchanges p and q in the lanes where q lies above p.
inline void sortLanes(Lanes& p, Lanes& q) {
    __m128i swap = _mm_cmplt_epi32(q.y, p.y);
    __m128i dx = _mm_and_si128(swap, _mm_xor_si128(p.x, q.x)), dy = _mm_and_si128(swap, _mm_xor_si128(p.y, q.y));
    __m128i dz = _mm_and_si128(swap, _mm_xor_si128(p.z, q.z)), ds = _mm_and_si128(swap, _mm_xor_si128(p.st, q.st));
    p = {_mm_xor_si128(p.x, dx), _mm_xor_si128(p.y, dy), _mm_xor_si128(p.z, dz), _mm_xor_si128(p.st, ds)};
    q = {_mm_xor_si128(q.x, dx), _mm_xor_si128(q.y, dy), _mm_xor_si128(q.z, dz), _mm_xor_si128(q.st, ds)};
}

// Lanes where p lies outside the guard band: (x - left) or (y - top) above the size,
// unsigned, compared as signed after flipping the top bit.
inline __m128i outsideBand(const Lanes& p, const GuardBand& band) {
    const __m128i flip = _mm_set1_epi32(INT32_MIN);
    __m128i x = _mm_xor_si128(_mm_sub_epi32(p.x, _mm_set1_epi32((int32_t)band.left)), flip);
    __m128i y = _mm_xor_si128(_mm_sub_epi32(p.y, _mm_set1_epi32((int32_t)band.top)), flip);
    return _mm_or_si128(_mm_cmpgt_epi32(x, _mm_set1_epi32((int32_t)(band.width ^ 0x80000000u))),
                        _mm_cmpgt_epi32(y, _mm_set1_epi32((int32_t)(band.height ^ 0x80000000u))));
}

// Lanes with x in 0 .. SCREEN_WIDTH.
inline __m128i onScreenColumns(__m128i x) {
    return _mm_and_si128(_mm_cmpgt_epi32(x, _mm_set1_epi32(-1)), _mm_cmplt_epi32(x, _mm_set1_epi32(SCREEN_WIDTH + 1)));
}

// The candidate spans of one row of four faces, as findSpan forms them, one lane each.
struct SpanLanes {
    alignas(16) int32_t row[4], xLeft[4], width[4], zLeft[4], zRight[4];
    alignas(16) uint32_t stLeft[4], stRight[4];
};

// The span between ends p and q (x, z, st) on screen row `row`, stored into lane form.
inline void findSpanLanes(SpanLanes& out, __m128i row, __m128i px, __m128i pz, __m128i pst, __m128i qx, __m128i qz,
                          __m128i qst) {
    __m128i pIsLeft = _mm_cmplt_epi32(px, qx);
    __m128i xLeft = select(pIsLeft, px, qx), zLeft = select(pIsLeft, pz, qz), stLeft = select(pIsLeft, pst, qst);
    _mm_store_si128((__m128i*)out.row, row);
    _mm_store_si128((__m128i*)out.xLeft, xLeft);
    _mm_store_si128((__m128i*)out.width, _mm_sub_epi32(_mm_xor_si128(_mm_xor_si128(px, qx), xLeft), xLeft));
    _mm_store_si128((__m128i*)out.zLeft, zLeft);
    _mm_store_si128((__m128i*)out.zRight, _mm_xor_si128(_mm_xor_si128(pz, qz), zLeft));
    _mm_store_si128((__m128i*)out.stLeft, stLeft);
    _mm_store_si128((__m128i*)out.stRight, _mm_xor_si128(_mm_xor_si128(pst, qst), stLeft));
}

// Rotation row `row` as 16-bit terms: whether they fit, and the lanes the multiply-adds
// take (x and y terms paired in one lane; the z term alone).
inline bool fitsIn16Bits(const Rotation& m, int row) {
    return m.m[row][0] >= INT16_MIN && m.m[row][0] <= INT16_MAX && m.m[row][1] >= INT16_MIN &&
           m.m[row][1] <= INT16_MAX && m.m[row][2] >= INT16_MIN && m.m[row][2] <= INT16_MAX;
}
inline __m128i rowPairs(const Rotation& m, int row) {
    return _mm_set1_epi32((int32_t)(((uint32_t)m.m[row][0] & 0xFFFF) | (uint32_t)m.m[row][1] << 16));
}
inline __m128i rowLast(const Rotation& m, int row) { return _mm_set1_epi32(m.m[row][2] & 0xFFFF); }

// One rotation row applied to four packed normals: x and y paired in 16-bit halves for one
// multiply-add, z (sign-extended, its upper half multiplied by 0) for another. Components
// of at most 511 and terms of 16 bits give sums far inside 32 bits, so they are exact.
inline __m128i rotatedPacked(__m128i packed, __m128i pairs, __m128i last) {
    const __m128i x = _mm_srai_epi32(_mm_slli_epi32(packed, 32 - NORMAL_BITS), 32 - NORMAL_BITS);
    const __m128i y = _mm_srai_epi32(_mm_slli_epi32(packed, 32 - 2 * NORMAL_BITS), 32 - NORMAL_BITS);
    const __m128i z = _mm_srai_epi32(_mm_slli_epi32(packed, 32 - 3 * NORMAL_BITS), 32 - NORMAL_BITS);
    const __m128i xy = _mm_or_si128(_mm_and_si128(x, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(y, 16));
    return _mm_add_epi32(_mm_madd_epi16(xy, pairs), _mm_madd_epi16(z, last));
}

// envCoordinate of four values.
inline __m128i envCoordinates(__m128i n) {
    const __m128i c = _mm_add_epi32(_mm_srai_epi32(n, 9), _mm_set1_epi32(127));
    const __m128i sign = _mm_srai_epi32(c, 31);
    return _mm_and_si128(_mm_sub_epi32(_mm_xor_si128(c, sign), sign), _mm_set1_epi32(255));
}

// Vertices i .. i + 3 of a prepared mesh: what the vertex loop forms, from the packed normals.
inline void setUpFourCorners(int32_t i, __m128i rowX, __m128i rowXz, __m128i rowY, __m128i rowYz) {
    const __m128i packed = _mm_loadu_si128((const __m128i*)&packedVertexNormals[i]);
    const __m128i s = envCoordinates(rotatedPacked(packed, rowX, rowXz));
    const __m128i t = envCoordinates(rotatedPacked(packed, rowY, rowYz));
    _mm_storeu_si128((__m128i*)&vertexTexCoords[i], _mm_unpacklo_epi32(s, t));
    _mm_storeu_si128((__m128i*)&vertexTexCoords[i + 2], _mm_unpackhi_epi32(s, t));
    alignas(16) uint32_t st[4];
    _mm_store_si128((__m128i*)st, _mm_or_si128(s, _mm_slli_epi32(t, 16)));
    for (int k = 0; k < 4; k++)
        corners[i + k] = {screenVertices[i + k].x, screenVertices[i + k].y, transformedVertices[i + k].z, st[k]};
}

// The normal test of four face records: the rotated normal's z as two 16-bit multiply-adds
// (x m20 + y m21, and z m22), each record appended to the facing list, the count advanced
// only for those that face the eye. Returns the new count.
inline int32_t listFacingFour(const FaceRecord* records, int32_t facing, __m128i rowXY, __m128i rowZ) {
    const __m128i r0 = _mm_load_si128((const __m128i*)&records[0]), r1 = _mm_load_si128((const __m128i*)&records[1]);
    const __m128i r2 = _mm_load_si128((const __m128i*)&records[2]), r3 = _mm_load_si128((const __m128i*)&records[3]);
    const __m128i packed = _mm_unpackhi_epi64(_mm_unpackhi_epi32(r0, r1), _mm_unpackhi_epi32(r2, r3));
    const __m128i rotatedZ = rotatedPacked(packed, rowXY, rowZ);
    const int keep = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(rotatedZ, _mm_set1_epi32(-1))));
    _mm_store_si128((__m128i*)&facingFaces[facing], r0);
    facing += keep & 1;
    _mm_store_si128((__m128i*)&facingFaces[facing], r1);
    facing += keep >> 1 & 1;
    _mm_store_si128((__m128i*)&facingFaces[facing], r2);
    facing += keep >> 2 & 1;
    _mm_store_si128((__m128i*)&facingFaces[facing], r3);
    return facing + (keep >> 3 & 1);
}

// Bits b3 b2 b1 b0 spread to b3 0 b2 0 b1 0 b0: lane k's first-row span becomes bit 2k.
constexpr uint8_t SPREAD[16] = {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15,
                                0x40, 0x41, 0x44, 0x45, 0x50, 0x51, 0x54, 0x55};

bool drawFourSmallFaces(const FaceRecord* faces, const GuardBand& band, Pixel* framebuffer,
                        const Pixel* texture) {
    Lanes a = gather(corners[faces[0].v0], corners[faces[1].v0], corners[faces[2].v0], corners[faces[3].v0]);
    Lanes b = gather(corners[faces[0].v1], corners[faces[1].v1], corners[faces[2].v1], corners[faces[3].v1]);
    Lanes c = gather(corners[faces[0].v2], corners[faces[1].v2], corners[faces[2].v2], corners[faces[3].v2]);
    const __m128i shown =
        _mm_andnot_si128(_mm_and_si128(outsideBand(a, band), _mm_and_si128(outsideBand(b, band), outsideBand(c, band))),
                         _mm_set1_epi32(-1));
    sortLanes(a, b);
    sortLanes(a, c);
    sortLanes(b, c);
    const __m128i height = _mm_sub_epi32(c.y, a.y), toB = _mm_sub_epi32(b.y, a.y);
    __m128i small = _mm_and_si128(_mm_cmplt_epi32(height, _mm_set1_epi32(3)),
                                  _mm_and_si128(_mm_cmpgt_epi32(a.y, _mm_set1_epi32(FIRST_ROW - 1)),
                                                _mm_cmplt_epi32(c.y, _mm_set1_epi32(END_ROW + 1))));
    small = _mm_and_si128(small, _mm_and_si128(onScreenColumns(a.x), _mm_and_si128(onScreenColumns(b.x), onScreenColumns(c.x))));
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(small, shown))) != 0) return false;

    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1), two = _mm_set1_epi32(2);
    // Row yA: B (short walker) and A (long), where AB is flat.
    SpanLanes first, second;
    findSpanLanes(first, _mm_add_epi32(a.y, one), b.x, b.z, _mm_slli_epi32(b.st, 8), a.x, a.z, _mm_slli_epi32(a.st, 8));
    __m128i shown0 = _mm_and_si128(shown, _mm_cmpeq_epi32(toB, zero));
    shown0 = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi32(height, zero), _mm_cmpeq_epi32(a.x, b.x)), shown0);
    // Row yA + 1: halfway down from -> to (short walker) and halfway down AC (long).
    const __m128i bBelow = _mm_cmpeq_epi32(toB, two), bAbove = _mm_cmpeq_epi32(toB, zero);
    const __m128i fromX = select(bBelow, a.x, b.x), fromZ = select(bBelow, a.z, b.z), fromSt = select(bBelow, a.st, b.st);
    const __m128i toX = select(bAbove, c.x, b.x), toZ = select(bAbove, c.z, b.z), toSt = select(bAbove, c.st, b.st);
    const __m128i qx = _mm_srai_epi32(_mm_add_epi32(fromX, toX), 1);
    const __m128i qz = _mm_add_epi32(fromZ, _mm_srai_epi32(_mm_sub_epi32(toZ, fromZ), 1));
    const __m128i qst = _mm_slli_epi32(_mm_add_epi32(fromSt, toSt), 7);
    const __m128i px = _mm_srai_epi32(_mm_add_epi32(a.x, c.x), 1);
    const __m128i pz = _mm_add_epi32(a.z, _mm_srai_epi32(_mm_sub_epi32(c.z, a.z), 1));
    const __m128i pst = _mm_slli_epi32(_mm_add_epi32(a.st, c.st), 7);
    findSpanLanes(second, _mm_add_epi32(a.y, two), qx, qz, qst, px, pz, pst);
    __m128i shown1 = _mm_andnot_si128(_mm_cmpeq_epi32(px, qx), _mm_and_si128(shown, _mm_cmpeq_epi32(height, two)));

    unsigned spans = (unsigned)SPREAD[_mm_movemask_ps(_mm_castsi128_ps(shown0))] |
                     (unsigned)SPREAD[_mm_movemask_ps(_mm_castsi128_ps(shown1))] << 1;
    while (spans != 0) {
        const int bit = __builtin_ctz(spans);
        spans &= spans - 1;
        const SpanLanes& row = bit & 1 ? second : first;
        const int k = bit >> 1;
        drawSmallSpan(row.row[k] * SCREEN_WIDTH + row.xLeft[k], row.width[k], row.zLeft[k], row.zRight[k],
                      row.stLeft[k], row.stRight[k], framebuffer, texture);
    }
    return true;
}
#endif

}  // namespace

void renderEnvMappedDepthPass(const Mesh& mesh, const Pixel* texture, Pixel* framebuffer) {
    const Rotation m = buildRotation(mesh);

    // Vertices: environment coordinates from the rotated normal's x and y, and the corner
    // records of the face loop.
    int32_t i = 0;
#if defined(__SSE2__)
    if (prepared.mesh == &mesh && prepared.vertexNormals == mesh.vertexNormals && prepared.vertexNormals &&
        prepared.vertexCount == mesh.vertexCount && fitsIn16Bits(m, 0) && fitsIn16Bits(m, 1)) {
        const __m128i rowX = rowPairs(m, 0), rowXz = rowLast(m, 0), rowY = rowPairs(m, 1), rowYz = rowLast(m, 1);
        for (; i + 4 <= mesh.vertexCount; i += 4) setUpFourCorners(i, rowX, rowXz, rowY, rowYz);
    }
#endif
    for (; i < mesh.vertexCount; i++) {
        const Vector3& n = mesh.vertexNormals[i];
        int32_t s = envCoordinate(rotatedComponent(m, 0, n.x, n.y, n.z));
        int32_t t = envCoordinate(rotatedComponent(m, 1, n.x, n.y, n.z));
        vertexTexCoords[i] = {s, t};
        corners[i] = {screenVertices[i].x, screenVertices[i].y, transformedVertices[i].z, (uint32_t)s | (uint32_t)t << 16};
    }

    streamFill(depthBuffer, 0xFF, sizeof(depthBuffer));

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
#if defined(__SSE2__)
    // The normal test in 16-bit products: the packed components and the rotation terms
    // (at most 256 in size) fit 16 bits, so the sums are exact.
    const bool normalsBy16Bits = fitsIn16Bits(m, 2);
    const __m128i rowXY = rowPairs(m, 2), rowZ = rowLast(m, 2);
#endif
    int32_t found = 0;
    for (int32_t first = 0; first < mesh.faceCount; first += FACE_CHUNK) {
        const int32_t end = mesh.faceCount - first < FACE_CHUNK ? mesh.faceCount : first + FACE_CHUNK;
        int32_t facing = 0;
        if (fromRecords) {
            int32_t k = first;
#if defined(__SSE2__)
            if (normalsBy16Bits)
                for (; k + 4 <= end; k += 4) facing = listFacingFour(&faceRecords[k], facing, rowXY, rowZ);
#endif
            for (; k < end; k++) {
                const FaceRecord& r = faceRecords[k];
                facingFaces[facing] = r;
                facing += rotatedComponent(m, 2, normalComponent(r.normal, 0), normalComponent(r.normal, 1),
                                           normalComponent(r.normal, 2)) >= 0;
            }
        } else {
            for (int32_t k = first; k < end; k++) {
                const int32_t i = mesh.faceCount - 1 - k;
                const Face& f = mesh.faces[i];
                const Vector3& n = mesh.faceNormals[i];
                facingFaces[facing] = {(uint32_t)f.v0, (uint32_t)f.v1, (uint32_t)f.v2, 0};
                facing += rotatedComponent(m, 2, n.x, n.y, n.z) >= 0;
            }
        }
        int32_t j = 0;
#if defined(__SSE2__)
        for (; halvesExact && j + 4 <= facing; j += 4) {
            // The corners of the faces two groups ahead asked for now: a face's corners lie
            // anywhere in the corner array.
            for (int32_t q = j + 8; q < j + 12 && q < facing; q++) {
                _mm_prefetch((const char*)&corners[facingFaces[q].v0], _MM_HINT_T0);
                _mm_prefetch((const char*)&corners[facingFaces[q].v1], _MM_HINT_T0);
                _mm_prefetch((const char*)&corners[facingFaces[q].v2], _MM_HINT_T0);
            }
            if (drawFourSmallFaces(&facingFaces[j], band, framebuffer, texture)) continue;
            for (int32_t q = j; q < j + 4; q++)
                found = drawListedFace(facingFaces[q], found, band, halvesExact, framebuffer, texture);
            drawFoundSpans(found, framebuffer, texture);
            found = 0;
        }
#endif
        for (; j < facing; j++) found = drawListedFace(facingFaces[j], found, band, halvesExact, framebuffer, texture);
        drawFoundSpans(found, framebuffer, texture);
        found = 0;
    }
}

void prepareEnvMappedDepthPass(const Mesh& mesh) {
    prepared = {nullptr, nullptr, nullptr, 0, nullptr, 0};
    if (mesh.faceCount <= 0 || mesh.faceCount > MESH_CAPACITY) return;
    auto fits = [](const Vector3& n) {
        return n.x >= -NORMAL_LIMIT && n.x < NORMAL_LIMIT && n.y >= -NORMAL_LIMIT && n.y < NORMAL_LIMIT &&
               n.z >= -NORMAL_LIMIT && n.z < NORMAL_LIMIT;
    };
    for (int32_t i = 0; i < mesh.faceCount; i++)
        if (!fits(mesh.faceNormals[i])) return;
    bool vertexNormalsFit = mesh.vertexCount >= 0 && mesh.vertexCount <= MESH_CAPACITY;
    for (int32_t i = 0; vertexNormalsFit && i < mesh.vertexCount; i++) vertexNormalsFit = fits(mesh.vertexNormals[i]);
    if (vertexNormalsFit)
        for (int32_t i = 0; i < mesh.vertexCount; i++) packedVertexNormals[i] = packNormal(mesh.vertexNormals[i]);
    for (int32_t k = 0; k < mesh.faceCount; k++) {
        const int32_t i = mesh.faceCount - 1 - k;
        const Face& f = mesh.faces[i];
        faceRecords[k] = {(uint32_t)f.v0, (uint32_t)f.v1, (uint32_t)f.v2, packNormal(mesh.faceNormals[i])};
    }
    prepared = {&mesh, mesh.faces, mesh.faceNormals, mesh.faceCount, vertexNormalsFit ? mesh.vertexNormals : nullptr,
                mesh.vertexCount};
}
