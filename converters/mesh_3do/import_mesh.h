// Reading a mesh file of any format the Assimp library knows into one triangle list.
#pragma once

#include <array>
#include <string>
#include <vector>

struct SourceMesh {
    std::vector<std::array<double, 3>> positions;  // welded: each position once
    std::vector<std::array<int32_t, 3>> faces;     // corner order as in the input
};

struct ImportStats {
    long inputTriangles = 0;     // after triangulation
    long droppedDegenerate = 0;  // triangles with a repeated corner or zero area
    long droppedPrimitives = 0;  // points and lines, which have no area to draw
};

// Reads every mesh of the file (node transforms applied), triangulates polygons, joins
// vertices with identical positions and drops degenerate triangles. Vertices are numbered
// in the order the faces first use them. Returns false with a reason on failure.
bool importMesh(const char* path, SourceMesh& mesh, ImportStats& stats, std::string& error);
