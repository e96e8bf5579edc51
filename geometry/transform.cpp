#include "geometry/transform.h"

#include <cmath>

#include "geometry/vector.h"
#include "platform/fixed_point.h"
#include "platform/pixel.h"
#include "profile/profile.h"

Vertex transformedVertices[MESH_CAPACITY];
Vertex rotatedFaceNormals[MESH_CAPACITY];
Vertex rotatedVertexNormals[MESH_CAPACITY];
ScreenVertex screenVertices[MESH_CAPACITY];
Vertex faceShades[MESH_CAPACITY];

int32_t lightMode = LIGHT_NORMAL_Z;

// Float to int32, truncating toward zero; out-of-range values are held at the limits.
static int32_t truncateToInt32(float value) {
    if (!(value > -2147483648.0f)) return value != value ? 0 : INT32_MIN;
    if (value >= 2147483648.0f) return INT32_MAX;
    return (int32_t)value;
}

Rotation buildRotation(const Mesh& mesh) {
    float cx = cosf(mesh.angleX), sx = sinf(mesh.angleX);
    float cy = cosf(mesh.angleY), sy = sinf(mesh.angleY);
    float cz = cosf(mesh.angleZ), sz = sinf(mesh.angleZ);
    float terms[3][3] = {
        {cy * cz, (sx * sy) * cz - cx * sz, sx * sz + (cx * sy) * cz},
        {cy * sz, (sx * sy) * sz + cx * cz, (cx * sy) * sz - sx * cz},
        {-sy, sx * cy, cx * cy},
    };
    Rotation r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) r.m[i][j] = truncateToInt32(terms[i][j] * (float)FIXED8_ONE);
    return r;
}

// R applied to (x, y, z): the result carries FIXED8_SHIFT more fraction bits than the input.
static void rotate(const Rotation& r, int32_t x, int32_t y, int32_t z, Vertex& out) {
    out.x = wrapAdd(wrapAdd(wrapMul(r.m[0][0], x), wrapMul(r.m[0][1], y)), wrapMul(r.m[0][2], z));
    out.y = wrapAdd(wrapAdd(wrapMul(r.m[1][0], x), wrapMul(r.m[1][1], y)), wrapMul(r.m[1][2], z));
    out.z = wrapAdd(wrapAdd(wrapMul(r.m[2][0], x), wrapMul(r.m[2][1], y)), wrapMul(r.m[2][2], z));
}

void rotateVertices(const Mesh& mesh) {
    Rotation r = buildRotation(mesh);
    for (int32_t i = 0; i < mesh.vertexCount; i++) {
        const Vertex& v = mesh.vertices[i];
        rotate(r, v.x, v.y, v.z, transformedVertices[i]);
    }
}

void translateVertices(const Mesh& mesh) {
    // The position in the transformed units: model units x FIXED8_ONE.
    int32_t tx = truncateToInt32(mesh.posX * (float)FIXED8_ONE);
    int32_t ty = truncateToInt32(mesh.posY * (float)FIXED8_ONE);
    int32_t tz = truncateToInt32(mesh.posZ * (float)FIXED8_ONE);
    for (int32_t i = 0; i < mesh.vertexCount; i++) {
        Vertex& v = transformedVertices[i];
        v.x = wrapAdd(v.x, tx);
        v.y = wrapAdd(v.y, ty);
        v.z = wrapAdd(v.z, tz);
    }
}

// A projected position held to +-PROJECTION_LIMIT.
static int32_t held(int64_t position) {
    if (position > PROJECTION_LIMIT) return PROJECTION_LIMIT;
    if (position < -PROJECTION_LIMIT) return -PROJECTION_LIMIT;
    return (int32_t)position;
}

// Pixels from the centre for a point one model unit to the side at a depth of one unit.
// value and z carry the same factor FIXED8_ONE, so the quotient is in whole pixels.
constexpr int32_t FOCAL_LENGTH = 256;

// (value x FOCAL_LENGTH) / z + centre, the product in 32 bits and the quotient truncated
// toward zero, as integer division does. The model loader's coordinate limit keeps
// value x FOCAL_LENGTH inside 32 bits for every loaded model, so the product is exact; a
// transformed value beyond that (only a mesh made in memory has one) wraps as 32-bit
// arithmetic does. The position is held to +-PROJECTION_LIMIT.
static int32_t project(int32_t value, int32_t z, int32_t centre) {
    return held((int64_t)(wrapMul(value, FOCAL_LENGTH) / z) + centre);
}

void projectVertices(const Mesh& mesh) {
    for (int32_t i = 0; i < mesh.vertexCount; i++) {
        const Vertex& v = transformedVertices[i];
        // A vertex at or behind the eye keeps its earlier position.
        if (v.z <= 0) continue;
        screenVertices[i].x = project(v.x, v.z, SCREEN_WIDTH / 2);
        screenVertices[i].y = project(v.y, v.z, SCREEN_HEIGHT / 2);
    }
}

void transformMesh(const Mesh& mesh) {
    rotateVertices(mesh);
    translateVertices(mesh);
    projectVertices(mesh);
}

void rotateFaceNormals(const Mesh& mesh) {
    Rotation r = buildRotation(mesh);
    for (int32_t i = 0; i < mesh.faceCount; i++) {
        const Vector3& n = mesh.faceNormals[i];
        rotate(r, n.x, n.y, n.z, rotatedFaceNormals[i]);
    }
}

void rotateVertexNormals(const Mesh& mesh) {
    Rotation r = buildRotation(mesh);
    for (int32_t i = 0; i < mesh.vertexCount; i++) {
        const Vector3& n = mesh.vertexNormals[i];
        rotate(r, n.x, n.y, n.z, rotatedVertexNormals[i]);
    }
}

// n a rotated normal: its z in 8 fraction bits, clamped to 0 .. 255.
static uint16_t shadeNormalZ(const Vertex& n) {
    int32_t v = n.z >> (ROTATED_NORMAL_SHIFT - FIXED8_SHIFT);
    return (uint16_t)(v < 0 ? 0 : v >= 255 ? 255 : v);
}

// Dot with the light, the unit vector (0, 0, FIXED8_ONE) along +z (away from the eye),
// clamped to 0 .. 255.
static uint16_t shadeLightVector(const Vertex& n) {
    int32_t d = vecDot({n.x, n.y, n.z}, {0, 0, FIXED8_ONE});
    return (uint16_t)(d < 0 ? 0 : d > 255 ? 255 : d);
}

void shadeFaces(const Mesh& mesh) {
    if (lightMode == LIGHT_NORMAL_Z)
        for (int32_t i = 0; i < mesh.faceCount; i++) faceShades[i].shade = shadeNormalZ(rotatedFaceNormals[i]);
    if (lightMode == LIGHT_VECTOR)
        for (int32_t i = 0; i < mesh.faceCount; i++) faceShades[i].shade = shadeLightVector(rotatedFaceNormals[i]);
}

void shadeVertices(const Mesh& mesh) {
    if (lightMode == LIGHT_NORMAL_Z)
        for (int32_t i = 0; i < mesh.vertexCount; i++)
            screenVertices[i].shade = shadeNormalZ(rotatedVertexNormals[i]);
    if (lightMode == LIGHT_VECTOR)
        for (int32_t i = 0; i < mesh.vertexCount; i++)
            screenVertices[i].shade = shadeLightVector(rotatedVertexNormals[i]);
}
