/*
 * Chains reading, face normals and vertex normals; each step needs the one before it.
 */
#include "geometry/load_mesh.h"

#include "geometry/normals.h"

bool loadMesh(const char* path, Mesh& mesh, int32_t flipNormals, float scale, LoadFailure& failure) {
    return readMeshFile(path, mesh, scale, failure) && computeFaceNormals(mesh, flipNormals, failure) &&
           computeVertexNormals(mesh, failure);
}
