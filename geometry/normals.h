// Face and vertex normals of a loaded mesh, and the reversal of its corner order.
#pragma once

#include "geometry/mesh.h"
#include "platform/load_failure.h"

// Faces using each vertex; scratch storage of computeVertexNormals.
extern uint32_t vertexFaceCount[MESH_CAPACITY];

// Allocates and fills mesh.faceNormals: (P2 - P1) x (P1 - P0), normalised to length 256;
// negated if flip is exactly 1. False, with the message in failure, if the array cannot be
// allocated.
bool computeFaceNormals(Mesh& mesh, int32_t flip, LoadFailure& failure);

// Allocates and fills mesh.vertexNormals: the mean of the normals of the faces using the
// vertex, normalised to length 256. False, with the message in failure, if the array cannot
// be allocated.
bool computeVertexNormals(Mesh& mesh, LoadFailure& failure);

// Swaps v0 and v2 of every face; texture words and normals stay as they are.
void reverseWinding(Mesh& mesh);
