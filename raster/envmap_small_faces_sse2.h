// The small faces of the environment-mapped depth pass four at a time, one per SSE2 lane.
// Included only by raster/envmap_depth_pass.cpp, whose face loop is the one caller: the
// functions are local to that file (an unnamed namespace), so drawFourSmallFaces is compiled
// into the loop as a function called once, with no call per four faces.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

#include "app/pixel.h"
#include "raster/envmap_pass_common.h"
#include "raster/envmap_small_faces.h"

namespace envmap_detail {
namespace {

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

}  // namespace
}  // namespace envmap_detail
#endif
