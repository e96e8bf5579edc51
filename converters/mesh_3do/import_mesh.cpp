/*
 * Flattens the scene Assimp returns into one indexed triangle list. Each triangle passes the same
 * steps in order: its coordinates are checked to be finite, its area is tested, and its corners
 * are numbered through a map keyed by position. One map serves all the meshes of the scene, so
 * parts that touch at equal positions share vertices.
 */
#include "converters/mesh_3do/import_mesh.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <map>

using Position = std::array<double, 3>;

// The cross product of two sides is zero when corners repeat or lie on one line: (0,0,0), (1,0,0),
// (2,0,0) gives 0 in all three parts. The comparison is exact, so a very thin triangle stays.
static bool hasArea(const Position& a, const Position& b, const Position& c) {
    double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    return nx != 0.0 || ny != 0.0 || nz != 0.0;
}

bool importMesh(const char* path, SourceMesh& mesh, ImportStats& stats, std::string& error) {
    mesh = SourceMesh();
    stats = ImportStats();
    Assimp::Importer importer;
    // No welding or cleaning by the library: this reader does its own, by exact position,
    // so that the result does not depend on normals or texture coordinates in the file.
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_PreTransformVertices);
    if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode) {
        error = importer.GetErrorString();
        if (error.empty()) error = "not a readable mesh";
        return false;
    }

    std::map<Position, int32_t> indexOf;
    for (unsigned m = 0; m < scene->mNumMeshes; m++) {
        const aiMesh* source = scene->mMeshes[m];
        for (unsigned f = 0; f < source->mNumFaces; f++) {
            const aiFace& face = source->mFaces[f];
            if (face.mNumIndices != 3) {
                stats.droppedPrimitives++;
                continue;
            }
            stats.inputTriangles++;
            Position corner[3];
            for (int k = 0; k < 3; k++) {
                const aiVector3D& p = source->mVertices[face.mIndices[k]];
                corner[k] = {double(p.x), double(p.y), double(p.z)};
                // Must come before the map lookup: a NaN has no place in the ordering std::map
                // relies on.
                for (double c : corner[k])
                    if (!std::isfinite(c)) {
                        error = "a vertex coordinate is not a finite number";
                        return false;
                    }
            }
            // Tested before the corners are numbered, so a dropped triangle leaves no unused
            // vertex behind.
            if (!hasArea(corner[0], corner[1], corner[2])) {
                stats.droppedDegenerate++;
                continue;
            }
            std::array<int32_t, 3> out;
            for (int k = 0; k < 3; k++) {
                // A new position gets the current size as its index, which is the slot push_back
                // fills next.
                auto [it, added] = indexOf.try_emplace(corner[k], int32_t(mesh.positions.size()));
                if (added) mesh.positions.push_back(corner[k]);
                out[k] = it->second;
            }
            mesh.faces.push_back(out);
        }
    }
    if (mesh.faces.empty()) {
        error = "no triangles in the file";
        return false;
    }
    return true;
}
