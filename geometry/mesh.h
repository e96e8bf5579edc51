// The in-memory model of the 3D test and its reader for the ".3do" file format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/load_failure.h"

// Every static per-vertex and per-face working array of the 3D code has this many entries;
// a mesh is only drawn if its vertex and face counts fit.
constexpr int32_t MESH_CAPACITY = 262144;

// A model file may carry at most this many edge records (three per face at most).
constexpr int32_t MESH_EDGE_CAPACITY = 3 * MESH_CAPACITY;

// A model file stores each vertex coordinate as coordinate x scale + MODEL_COORDINATE_OFFSET.
constexpr int32_t MODEL_COORDINATE_OFFSET = 65536;

// A loaded vertex coordinate (model units, after the division by the scale) lies within
// +-MESH_COORDINATE_LIMIT, so that no 32-bit product or sum of a frame wraps, whatever the
// angles. With L the limit: a rotation term is at most 256 in size, so a rotated component
// is at most 3 x 256 x L; the bunny scene's position adds (0, 4096, 8192) x 256; the
// projection forms x x 256 and y x 256, and adds the screen centre (at most 320) to a
// quotient no larger, so 256 x (768 L + 1048576) + 320 must fit in 32 bits: L = 9557, with
// y x 256 reaching 2147418112. The depth keys' sums of three z stay below 3 x (768 L + 2097152), 28 million.
constexpr int32_t MESH_COORDINATE_LIMIT = 9557;
static_assert(((int64_t)768 * MESH_COORDINATE_LIMIT + 4096 * 256) * 256 + 320 <= INT32_MAX &&
                  ((int64_t)768 * (MESH_COORDINATE_LIMIT + 1) + 4096 * 256) * 256 + 320 > INT32_MAX,
              "the largest coordinate whose projected y, the largest product, fits in 32 bits");
static_assert(3 * ((int64_t)768 * MESH_COORDINATE_LIMIT + 8192 * 256) <= INT32_MAX,
              "a depth key's sum of three z fits in 32 bits");

// One vertex: model units in a loaded mesh; the working arrays of the transform reuse the
// record (rotated positions in model units x 256, rotated normals, face shades).
struct Vertex {
    int32_t x;
    int32_t y;  // screen y grows downwards after projection
    int32_t z;  // depth: grows away from the eye
    uint16_t shade;
};

struct Vector3 {
    int32_t x;
    int32_t y;
    int32_t z;
};

// A line segment between two vertices, drawn by the line render mode.
struct Edge {
    int32_t a;
    int32_t b;
    uint32_t color;  // the low 16 bits are the RGB565 pixel
};

// One triangle: eleven 32-bit words. s and t are texture coordinates 0 .. 255 (s across
// the texture, t down it); shade is the face's shade 0 .. 255 for the flat modes.
struct Face {
    int32_t v0, s0, t0;
    int32_t v1, s1, t1;
    int32_t v2, s2, t2;
    int32_t shade;
    int32_t spare;
};

static_assert(sizeof(Face) == 11 * sizeof(int32_t), "a face is eleven 32-bit words");
static_assert(offsetof(Face, v1) == 3 * sizeof(int32_t) && offsetof(Face, v2) == 6 * sizeof(int32_t) &&
                  offsetof(Face, shade) == 9 * sizeof(int32_t),
              "corner indices in words 0, 3, 6; shade in word 9");
static_assert(sizeof(Edge) == 12 && sizeof(Vector3) == 12, "plain 32-bit records");

struct Mesh {
    int32_t vertexCount;
    int32_t faceCount;
    int32_t edgeCount;
    Vertex* vertices;
    Face* faces;
    Edge* edges;
    Vector3* faceNormals;    // length 256 each, (0, 0, 0) for a degenerate face
    Vector3* vertexNormals;  // length 256 each, (0, 0, 0) for a vertex no face uses
    float angleX, angleY, angleZ;  // radians
    float posX, posY, posZ;        // model units; posZ is the distance in front of the eye
};

// One stored coordinate in model units, as the reader converts it: (stored -
// MODEL_COORDINATE_OFFSET) / scale in double precision, truncated toward zero. Returns false,
// coordinate untouched, if the quotient does not fit in 32 bits.
bool loadCoordinate(int32_t stored, float scale, int32_t& coordinate);

// The reading part of loadMesh (geometry/load_mesh.h), for callers that handle a bad file
// themselves: on success fills mesh's counts and element arrays (no normals) and returns
// true; otherwise returns false with the message loadMesh would give, mesh untouched,
// nothing left allocated and the file closed.
bool readMeshFile(const char* path, Mesh& mesh, float scale, LoadFailure& failure);

// readMeshFile without the limit a drawn mesh's coordinates must keep (MESH_COORDINATE_LIMIT):
// the records as the file holds them, for a converter that checks its models itself.
bool readMeshRecords(const char* path, Mesh& mesh, float scale, LoadFailure& failure);
