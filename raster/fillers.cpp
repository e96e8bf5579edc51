/*
 * Draws one face at a time into the framebuffer, flat, shaded or textured, with or without a depth
 * test. Each filler builds three corners from screenVertices, adds the values it needs
 * interpolated, and hands them with a policy to walkTriangle, which calls the policy's plot for
 * the pixels. The vertex arrays must therefore be filled before a filler runs: transformedVertices
 * for depth, vertexTexCoords for environment mapping. The depth variants also read and update
 * depthBuffer, while the plain ones simply overwrite, so there the order of the faces decides what
 * stays visible.
 */
#include "raster/fillers.h"

#include "geometry/transform.h"
#include "platform/fixed_point.h"
#include "raster/culling.h"
#include "raster/tables.h"
#include "raster/triangle_walker.h"

namespace {

using Values1 = std::array<int32_t, 1>;
using Values2 = std::array<int32_t, 2>;
using Values3 = std::array<int32_t, 3>;

// The depth test: z read as unsigned must be smaller than what is there; equal keeps it.
inline bool passDepth(int32_t offset, int32_t z) {
    // A negative z reads as a huge number: -1 becomes 4294967295, which is not below any stored
    // depth, so that pixel is dropped.
    if ((uint32_t)z >= depthBuffer[offset]) return false;
    // The depth is stored before the colour, so a caller that gets true must write the pixel.
    depthBuffer[offset] = (uint32_t)z;
    return true;
}

// A shade or texture coordinate x FIXED8_ONE below 0 is taken as 0.
inline int32_t wholePart(int32_t carried) {
    // The shift rounds down, so a carried -1 gives -1 and then 0, while 255 x 256 = 65280 gives
    // 255.
    int32_t whole = carried >> FIXED8_SHIFT;
    return whole < 0 ? 0 : whole;
}

// A policy tells the walker how many values to interpolate (VALUES) and by how many bits each is
// scaled up (SHIFT); plot receives them in that scaled form. The order of the values must match
// the order in which the filler sets the corner's value array.
struct FlatPolicy {
    static constexpr int VALUES = 0;
    static constexpr std::array<int, 0> SHIFT = {};
    Pixel* framebuffer;
    Pixel colour;
    void plot(int32_t offset, const std::array<int32_t, 0>&) { framebuffer[offset] = colour; }
};

struct FlatDepthPolicy {
    static constexpr int VALUES = 1;  // z
    static constexpr std::array<int, 1> SHIFT = {0};
    Pixel* framebuffer;
    Pixel colour;
    void plot(int32_t offset, const Values1& v) {
        if (passDepth(offset, v[0])) framebuffer[offset] = colour;
    }
};

struct GouraudPolicy {
    static constexpr int VALUES = 1;  // g x 256
    static constexpr std::array<int, 1> SHIFT = {FIXED8_SHIFT};
    Pixel* framebuffer;
    const Pixel* palette;
    void plot(int32_t offset, const Values1& v) { framebuffer[offset] = palette[wholePart(v[0])]; }
};

// Only the shade is scaled by 256; z is carried plain, since it already fills a 32-bit depth entry
// and needs no fraction here.
struct GouraudDepthPolicy {
    static constexpr int VALUES = 2;  // z, g x 256
    static constexpr std::array<int, 2> SHIFT = {0, FIXED8_SHIFT};
    Pixel* framebuffer;
    const Pixel* palette;
    void plot(int32_t offset, const Values2& v) {
        if (passDepth(offset, v[0])) framebuffer[offset] = palette[wholePart(v[1])];
    }
};

// Texel (s, t) of a texture TEXTURE_COORDINATE_RANGE >> shift texels wide: column
// (s >> 8) >> shift, row (t >> 8) >> shift.
struct TexelFetch {
    const Pixel* texture;
    int32_t shift;
    Pixel at(int32_t s, int32_t t) const {
        // With shift 2, s = 200 x 256 and t = 100 x 256 give column 50 and row 25; a row is 64
        // texels, so the index is 25 x 64 + 50 = 1650.
        return texture[((wholePart(t) >> shift) << (TEXTURE_COORDINATE_BITS - shift)) + (wholePart(s) >> shift)];
    }
};

struct TexturePolicy {
    static constexpr int VALUES = 2;  // s x 256, t x 256
    static constexpr std::array<int, 2> SHIFT = {FIXED8_SHIFT, FIXED8_SHIFT};
    Pixel* framebuffer;
    TexelFetch fetch;
    void plot(int32_t offset, const Values2& v) { framebuffer[offset] = fetch.at(v[0], v[1]); }
};

struct TextureDepthPolicy {
    static constexpr int VALUES = 3;  // z, s x 256, t x 256
    static constexpr std::array<int, 3> SHIFT = {0, FIXED8_SHIFT, FIXED8_SHIFT};
    Pixel* framebuffer;
    TexelFetch fetch;
    void plot(int32_t offset, const Values3& v) {
        // The texel is fetched only after the depth test passes, so hidden pixels cost no texture
        // read.
        if (passDepth(offset, v[0])) framebuffer[offset] = fetch.at(v[1], v[2]);
    }
};

// Shades index a 256-entry palette and texture coordinates a 256-wide square: corner values
// are held to 0 .. 255, which keeps every interpolated index inside the table.
inline int32_t clampByte(int32_t value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

template <int N>
WalkCorner<N> cornerAt(int32_t vertex) {
    // The braces zero the values; the callers that interpolate any must fill them afterwards.
    WalkCorner<N> c{};
    c.x = screenVertices[vertex].x;
    c.y = screenVertices[vertex].y;
    return c;
}

inline int32_t depthOf(int32_t vertex) { return transformedVertices[vertex].z; }
inline int32_t shadeOf(int32_t vertex) { return clampByte(screenVertices[vertex].shade); }

// Outside 0 .. 8 the texel lookup would shift by a negative count, which C++ leaves undefined. At
// 8 the texture is a single texel.
inline bool validShift(int32_t shift) { return shift >= 0 && shift <= 8; }

inline bool inGuardBand(const Face& f) {
    return guardBandKeeps(screenVertices[f.v0], screenVertices[f.v1], screenVertices[f.v2]);
}

// Corners (v, s, t) of a textured face, with or without the depth in front.
template <int N>
WalkCorner<N> texturedCorner(int32_t vertex, int32_t s, int32_t t) {
    WalkCorner<N> c = cornerAt<N>(vertex);
    int i = 0;
    // Depth goes first only for three values, matching TextureDepthPolicy; with two, s and t take
    // slots 0 and 1 as TexturePolicy reads them.
    if constexpr (N == 3) c.value[i++] = depthOf(vertex);
    c.value[i++] = clampByte(s);
    c.value[i] = clampByte(t);
    return c;
}

template <class Policy>
void walkTextured(const Face& f, Policy& policy, bool envMapped) {
    constexpr int N = Policy::VALUES;
    auto corner = [&](int32_t v, int32_t s, int32_t t) {
        // Environment coordinates belong to the vertex, so the face's own s and t passed in are
        // ignored in that case.
        return envMapped ? texturedCorner<N>(v, vertexTexCoords[v].s, vertexTexCoords[v].t)
                         : texturedCorner<N>(v, s, t);
    };
    walkTriangle(corner(f.v0, f.s0, f.t0), corner(f.v1, f.s1, f.t1), corner(f.v2, f.s2, f.t2), policy);
}

}  // namespace

void fillFlat(const Face& f, Pixel* framebuffer, Pixel colour) {
    FlatPolicy policy{framebuffer, colour};
    walkTriangle(cornerAt<0>(f.v0), cornerAt<0>(f.v1), cornerAt<0>(f.v2), policy);
}

void fillFlatDepth(const Face& f, Pixel* framebuffer, Pixel colour) {
    FlatDepthPolicy policy{framebuffer, colour};
    auto corner = [](int32_t v) {
        WalkCorner<1> c = cornerAt<1>(v);
        c.value[0] = depthOf(v);
        return c;
    };
    walkTriangle(corner(f.v0), corner(f.v1), corner(f.v2), policy);
}

void fillGouraud(const Face& f, Pixel* framebuffer, const Pixel* palette) {
    GouraudPolicy policy{framebuffer, palette};
    auto corner = [](int32_t v) {
        WalkCorner<1> c = cornerAt<1>(v);
        c.value[0] = shadeOf(v);
        return c;
    };
    walkTriangle(corner(f.v0), corner(f.v1), corner(f.v2), policy);
}

void fillGouraudDepth(const Face& f, Pixel* framebuffer, const Pixel* palette) {
    GouraudDepthPolicy policy{framebuffer, palette};
    auto corner = [](int32_t v) {
        WalkCorner<2> c = cornerAt<2>(v);
        c.value[0] = depthOf(v);
        c.value[1] = shadeOf(v);
        return c;
    };
    walkTriangle(corner(f.v0), corner(f.v1), corner(f.v2), policy);
}

// Unlike the other three textured fillers, this one makes no guard-band test; adding one could
// change which faces are drawn.
void fillEnvMapped(const Face& f, Pixel* framebuffer, int32_t textureShift, const Pixel* texture) {
    if (!validShift(textureShift)) return;
    TexturePolicy policy{framebuffer, {texture, textureShift}};
    walkTextured(f, policy, true);
}

// The environment-mapped depth pass reproduces these pixels and depths for shift 2, so a change to
// the clamping, the depth test or the texel lookup used here must be matched there.
void fillEnvMappedDepth(Face f, Pixel* framebuffer, int32_t textureShift, const Pixel* texture) {
    if (!validShift(textureShift) || !inGuardBand(f)) return;
    TextureDepthPolicy policy{framebuffer, {texture, textureShift}};
    walkTextured(f, policy, true);
}

void fillTextured(Face f, Pixel* framebuffer, int32_t textureShift, const Pixel* texture) {
    if (!validShift(textureShift) || !inGuardBand(f)) return;
    TexturePolicy policy{framebuffer, {texture, textureShift}};
    walkTextured(f, policy, false);
}

void fillTexturedDepth(Face f, Pixel* framebuffer, int32_t textureShift, const Pixel* texture) {
    if (!validShift(textureShift) || !inGuardBand(f)) return;
    TextureDepthPolicy policy{framebuffer, {texture, textureShift}};
    walkTextured(f, policy, false);
}
