// A model made ready to draw: its file read, then its face and vertex normals computed.
#pragma once

#include <cstdint>

#include "geometry/mesh.h"
#include "platform/load_failure.h"

// Reads a model file into mesh (counts, elements, face and vertex normals; the pose is left
// alone). Every coordinate is divided by scale; flipNormals 1 reverses the face normals.
// Returns true once the mesh is complete. A file that cannot be read or does not describe a
// valid mesh (a coordinate beyond MESH_COORDINATE_LIMIT included), or normals that cannot be
// allocated, give false with a message naming the file and the problem in failure.
bool loadMesh(const char* path, Mesh& mesh, int32_t flipNormals, float scale, LoadFailure& failure);
