// Per frame: turn, move and project the mesh; turn its normals and shade them.
#pragma once

#include "geometry/mesh.h"
#include "platform/fixed_point.h"

// One projected vertex: whole pixels, possibly off the screen.
struct ScreenVertex {
    int32_t x;
    int32_t y;       // grows downwards
    uint16_t shade;  // 0 .. 255, for smooth shading
};

// The working arrays, indexed by vertex or face; entries at and above the mesh's counts
// are never touched.
extern Vertex transformedVertices[MESH_CAPACITY];   // rotated and moved, model units x FIXED8_ONE
extern Vertex rotatedFaceNormals[MESH_CAPACITY];    // length about ROTATED_NORMAL_ONE
extern Vertex rotatedVertexNormals[MESH_CAPACITY];  // length about ROTATED_NORMAL_ONE
extern ScreenVertex screenVertices[MESH_CAPACITY];
extern Vertex faceShades[MESH_CAPACITY];            // only shade is used: 0 .. 255

enum LightMode : int32_t {
    LIGHT_NORMAL_Z = 0,  // shade = rotated normal z in 8 fraction bits, clamped to 0 .. 255
    LIGHT_VECTOR = 1,    // shade = dot with (0, 0, FIXED8_ONE), clamped: fully lit or black
};
// The shading rule; any other value makes the shading operations do nothing.
extern int32_t lightMode;

// Rotation terms x FIXED8_ONE (8 fraction bits), applied to column vectors.
struct Rotation {
    int32_t m[3][3];
};

// R = Rz(angleZ) . Ry(angleY) . Rx(angleX) from the mesh's angles.
Rotation buildRotation(const Mesh& mesh);

void rotateVertices(const Mesh& mesh);
void translateVertices(const Mesh& mesh);
void projectVertices(const Mesh& mesh);
// rotateVertices, translateVertices, projectVertices.
void transformMesh(const Mesh& mesh);

void rotateFaceNormals(const Mesh& mesh);
void rotateVertexNormals(const Mesh& mesh);
void shadeFaces(const Mesh& mesh);
void shadeVertices(const Mesh& mesh);

// Projected positions are held to +-PROJECTION_LIMIT, so that the differences of any two
// stay inside 32 bits.
constexpr int32_t PROJECTION_LIMIT = (1 << 30) - 1;
