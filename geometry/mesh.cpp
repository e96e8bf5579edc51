#include "geometry/mesh.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/start.h"
#include "geometry/normals.h"

namespace {

// The file being read, so every failure can name it.
struct ModelFile {
    FILE* stream;
    const char* path;
};

// One little-endian 32-bit field, byte by byte: b0 + b1 * 256 + b2 * 65536 + b3 * 16777216.
int32_t readWord(ModelFile& file, const char* what) {
    uint32_t word = 0;
    for (int i = 0; i < 4; i++) {
        int byte = fgetc(file.stream);
        if (byte == EOF) {
            if (ferror(file.stream))
                fatalError("cannot read the model file \"%s\": %s", file.path, strerror(errno));
            fatalError("the model file \"%s\" is shorter than its header says (it ends in the %s)",
                       file.path, what);
        }
        word |= (uint32_t)byte << (8 * i);
    }
    return (int32_t)word;
}

// what names one record ("vertex"), records several ("vertices").
void checkCount(const ModelFile& file, const char* what, const char* records, int32_t count, int32_t capacity) {
    if (count < 0) fatalError("the model file \"%s\" has a negative %s count (%d)", file.path, what, count);
    if (count > capacity)
        fatalError("the model file \"%s\" has %d %s, more than the %d this program can draw", file.path, count,
                   records, capacity);
}

// Zero-filled so that the words the file does not carry (a face's texture coordinates,
// shade and spare word) start at 0.
void* allocate(const ModelFile& file, int32_t count, size_t size, const char* what) {
    void* block = calloc(count > 0 ? (size_t)count : 1, size);
    if (!block) fatalError("out of memory for %d %s records of the model file \"%s\"", count, what, file.path);
    return block;
}

// what names the record ("edge"), section the part of the file ("edge records").
int32_t readIndex(ModelFile& file, int32_t vertexCount, const char* what, const char* section, int32_t record) {
    int32_t index = readWord(file, section);
    if (index < 0 || index >= vertexCount)
        fatalError("the model file \"%s\" names vertex %d in %s %d, outside its %d vertices", file.path, index, what,
                   record, vertexCount);
    return index;
}

// A stored coordinate is coordinate x scale + 65536; it comes back divided by scale,
// truncated toward zero.
int32_t readCoordinate(ModelFile& file, float scale, int32_t record) {
    int32_t stored = readWord(file, "vertex records");
    double value = (double)((int64_t)stored - 65536) / (double)scale;
    if (!(value > -2147483649.0 && value < 2147483648.0))
        fatalError("the model file \"%s\" has a coordinate of vertex %d out of range at scale %g", file.path,
                   record, (double)scale);
    return (int32_t)value;
}

}  // namespace

void loadMesh(const char* path, Mesh& mesh, int32_t flipNormals, float scale) {
    ModelFile file = {fopen(path, "rb"), path};
    if (!file.stream) fatalError("cannot open the model file \"%s\": %s", path, strerror(errno));

    // The header's order is vertices, edges, faces.
    int32_t vertexCount = readWord(file, "header");
    int32_t edgeCount = readWord(file, "header");
    int32_t faceCount = readWord(file, "header");
    checkCount(file, "vertex", "vertices", vertexCount, MESH_CAPACITY);
    checkCount(file, "edge", "edges", edgeCount, MESH_EDGE_CAPACITY);
    checkCount(file, "face", "faces", faceCount, MESH_CAPACITY);
    mesh.vertexCount = vertexCount;
    mesh.edgeCount = edgeCount;
    mesh.faceCount = faceCount;

    mesh.vertices = (Vertex*)allocate(file, vertexCount, sizeof(Vertex), "vertex");
    mesh.edges = (Edge*)allocate(file, edgeCount, sizeof(Edge), "edge");
    mesh.faces = (Face*)allocate(file, faceCount, sizeof(Face), "face");

    for (int32_t i = 0; i < vertexCount; i++) {
        Vertex& v = mesh.vertices[i];
        v.x = readCoordinate(file, scale, i);
        v.y = readCoordinate(file, scale, i);
        v.z = readCoordinate(file, scale, i);
        v.shade = 0xFFFF;
    }
    for (int32_t j = 0; j < edgeCount; j++) {
        Edge& e = mesh.edges[j];
        e.a = readIndex(file, vertexCount, "edge", "edge records", j);
        e.b = readIndex(file, vertexCount, "edge", "edge records", j);
        e.color = 0x00FFFFFF;
    }
    for (int32_t k = 0; k < faceCount; k++) {
        Face& f = mesh.faces[k];
        f.v0 = readIndex(file, vertexCount, "face", "face records", k);
        f.v1 = readIndex(file, vertexCount, "face", "face records", k);
        f.v2 = readIndex(file, vertexCount, "face", "face records", k);
    }
    // Bytes after the last face are not read.
    fclose(file.stream);

    computeFaceNormals(mesh, flipNormals);
    computeVertexNormals(mesh);
}
