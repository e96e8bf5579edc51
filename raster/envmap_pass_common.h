// What the pieces of the environment-mapped depth pass share (raster/envmap_depth_pass.cpp,
// raster/envmap_face_walk.cpp, raster/envmap_small_faces.cpp): the corner and face records
// of the face loop, the guard band, and the drawing of one pixel and of a run of pixels.
// Internal to the pass; the functions are inline so the hot loops are compiled where they
// are used.
#pragma once

#include <cstdint>

#include "app/pixel.h"
#include "raster/render_mesh.h"

namespace envmap_detail {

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

extern Corner corners[MESH_CAPACITY];

// A face as the face loop reads it from a prepared mesh: the corner indices and the face
// normal, its components packed 10 bits each (two's complement; x in bits 0-9, y in 10-19,
// z in 20-29). Kept last face first, so the loop reads 16 bytes per face, in order.
struct alignas(16) FaceRecord {
    uint32_t v0, v1, v2;
    uint32_t normal;
};
static_assert(sizeof(FaceRecord) == 16, "a face record is 16 bytes");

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

}  // namespace envmap_detail
