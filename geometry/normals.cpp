/*
 * Derives integer normals of length about 256 from a mesh's triangles. computeFaceNormals has to
 * run first: computeVertexNormals adds its results up at each corner, then averages them with the
 * counts kept in the shared vertexFaceCount. reverseWinding swaps corner indices alone, so face
 * normals computed after it point the opposite way from those computed before.
 */
#include "geometry/normals.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "geometry/vector.h"
#include "platform/fixed_point.h"
#include "platform/pixel.h"

// 32-bit counters: a vertex shared by any number of faces gets its true mean.
uint32_t vertexFaceCount[MESH_CAPACITY];

static Vector3 positionOf(const Mesh& mesh, int32_t index) {
    const Vertex& v = mesh.vertices[index];
    return {v.x, v.y, v.z};
}

static Vector3 difference(Vector3 a, Vector3 b) { return {wrapSub(a.x, b.x), wrapSub(a.y, b.y), wrapSub(a.z, b.z)}; }

static Vector3* allocateNormals(int32_t count, const char* what, LoadFailure& failure) {
    // One record is allocated even for a count of zero, so null means only that memory ran out.
    // Zero filling gives computeVertexNormals its starting sums.
    Vector3* normals = (Vector3*)calloc(count > 0 ? (size_t)count : 1, sizeof(Vector3));
    if (!normals) failLoad(failure, "out of memory for %d %s normals", count, what);
    return normals;
}

bool computeFaceNormals(Mesh& mesh, int32_t flip, LoadFailure& failure) {
    mesh.faceNormals = allocateNormals(mesh.faceCount, "face", failure);
    if (!mesh.faceNormals) return false;
    for (int32_t i = 0; i < mesh.faceCount; i++) {
        const Face& f = mesh.faces[i];
        Vector3 p0 = positionOf(mesh, f.v0), p1 = positionOf(mesh, f.v1), p2 = positionOf(mesh, f.v2);
        // Corners (0, 0, 0), (10, 0, 0), (0, 10, 0) give the cross product (0, 0, -100),
        // normalised to (0, 0, -256).
        Vector3 n = vecNormalize(vecCross(difference(p2, p1), difference(p1, p0)));
        mesh.faceNormals[i] = flip == 1 ? vecNegate(n) : n;
    }
    return true;
}

bool computeVertexNormals(Mesh& mesh, LoadFailure& failure) {
    mesh.vertexNormals = allocateNormals(mesh.vertexCount, "vertex", failure);
    if (!mesh.vertexNormals) return false;
    // The global counts would otherwise carry over from the previous mesh.
    memset(vertexFaceCount, 0, sizeof(vertexFaceCount));
    // Each face adds at most 3 x FIXED8_ONE to a component and there are at most
    // MESH_CAPACITY faces, so the sums stay far inside 32 bits.
    static_assert((int64_t)MESH_CAPACITY * 3 * FIXED8_ONE < INT32_MAX, "vertex normal sums fit in 32 bits");
    for (int32_t i = 0; i < mesh.faceCount; i++) {
        const Face& f = mesh.faces[i];
        const Vector3& n = mesh.faceNormals[i];
        for (int32_t corner : {f.v0, f.v1, f.v2}) {
            Vector3& sum = mesh.vertexNormals[corner];
            sum.x += n.x;
            sum.y += n.y;
            sum.z += n.z;
        }
        vertexFaceCount[f.v0]++;
        vertexFaceCount[f.v1]++;
        vertexFaceCount[f.v2]++;
    }
    for (int32_t k = 0; k < mesh.vertexCount; k++) {
        int32_t count = (int32_t)vertexFaceCount[k];
        // Avoids a division by zero; the sum is still zero here.
        if (count == 0) continue;
        Vector3& n = mesh.vertexNormals[k];
        // Normals (256, 0, 0) and (0, 256, 0) average to (128, 128, 0), which becomes (181, 181,
        // 0); opposite ones cancel to zero.
        n = vecNormalize({n.x / count, n.y / count, n.z / count});
    }
    return true;
}

void reverseWinding(Mesh& mesh) {
    for (int32_t i = 0; i < mesh.faceCount; i++) {
        Face& f = mesh.faces[i];
        int32_t first = f.v0;
        f.v0 = f.v2;
        f.v2 = first;
    }
}
