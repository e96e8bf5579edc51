#include "raster/envmap_depth_pass.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/transform.h"
#include "profile/profile.h"
#include "raster/envmap_face_walk.h"
#include "raster/envmap_pass_common.h"
#include "raster/envmap_small_faces.h"
#include "raster/envmap_small_faces_sse2.h"
#include "raster/reciprocal.h"
#include "raster/render_mesh.h"
#include "raster/stream_fill.h"

namespace envmap_detail {

alignas(16) Corner corners[MESH_CAPACITY];

}  // namespace envmap_detail

namespace {

using namespace envmap_detail;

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

// x in 0 .. SCREEN_WIDTH.
inline bool onScreenColumns(const Corner& p) { return (uint32_t)p.x <= (uint32_t)SCREEN_WIDTH; }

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
