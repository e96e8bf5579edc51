// The mesh as the ".3do" file holds it: integer vertices, unique edges, triangles.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The program's limits and the file's offset: vertex and face counts above MESH_CAPACITY do
// not fit its working arrays, and every stored coordinate carries MODEL_COORDINATE_OFFSET.
#include "geometry/mesh.h"

struct Model {
    std::vector<std::array<int32_t, 3>> vertices;  // x, y, z in file units
    std::vector<std::array<int32_t, 2>> edges;     // vertex indices a, b
    std::vector<std::array<int32_t, 3>> faces;     // vertex indices v0, v1, v2
};

// Fills model.edges with each undirected edge of the faces once, in the order the faces
// first use it (v0-v1, v1-v2, v2-v0 of each face), in the direction it is first met.
void buildEdges(Model& model);
