#include "geometry/mesh.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/data_file.h"

namespace {

// The file being read, so every failure can name it.
struct ModelFile {
    FILE* stream;
    const char* path;
    LoadFailure& failure;
};

// One little-endian 32-bit field, byte by byte: b0 + b1 * 256 + b2 * 65536 + b3 * 16777216.
bool readWord(ModelFile& file, const char* what, int32_t& value) {
    uint32_t word = 0;
    for (int i = 0; i < 4; i++) {
        int byte = fgetc(file.stream);
        if (byte == EOF) {
            if (ferror(file.stream))
                return failLoad(file.failure, "cannot read the model file \"%s\": %s", file.path, strerror(errno));
            return failLoad(file.failure,
                            "the model file \"%s\" is shorter than its header says (it ends in the %s)", file.path,
                            what);
        }
        word |= (uint32_t)byte << (8 * i);
    }
    value = (int32_t)word;
    return true;
}

// what names one record ("vertex"), records several ("vertices").
bool checkCount(ModelFile& file, const char* what, const char* records, int32_t count, int32_t capacity) {
    if (count < 0)
        return failLoad(file.failure, "the model file \"%s\" has a negative %s count (%d)", file.path, what, count);
    if (count > capacity)
        return failLoad(file.failure, "the model file \"%s\" has %d %s, more than the %d this program can draw",
                        file.path, count, records, capacity);
    return true;
}

// Zero-filled so that the words the file does not carry (a face's texture coordinates,
// shade and spare word) start at 0.
template <typename Record>
bool allocate(ModelFile& file, int32_t count, const char* what, Record*& records) {
    records = (Record*)calloc(count > 0 ? (size_t)count : 1, sizeof(Record));
    if (!records)
        return failLoad(file.failure, "out of memory for %d %s records of the model file \"%s\"", count, what,
                        file.path);
    return true;
}

// what names the record ("edge"), section the part of the file ("edge records").
bool readIndex(ModelFile& file, int32_t vertexCount, const char* what, const char* section, int32_t record,
               int32_t& index) {
    if (!readWord(file, section, index)) return false;
    if (index < 0 || index >= vertexCount)
        return failLoad(file.failure, "the model file \"%s\" names vertex %d in %s %d, outside its %d vertices",
                        file.path, index, what, record, vertexCount);
    return true;
}

// A stored coordinate is coordinate x scale + MODEL_COORDINATE_OFFSET; it comes back divided by scale,
// truncated toward zero.
bool readCoordinate(ModelFile& file, float scale, int32_t record, int32_t& coordinate) {
    int32_t stored = 0;
    if (!readWord(file, "vertex records", stored)) return false;
    if (!loadCoordinate(stored, scale, coordinate))
        return failLoad(file.failure, "the model file \"%s\" has a coordinate of vertex %d out of range at scale %g",
                        file.path, record, (double)scale);
    return true;
}

// Every loaded coordinate within MESH_COORDINATE_LIMIT, or the first one beyond it named.
// Checked once the whole file is read, so that a count larger than the file holds is
// reported as a short file, not as the coordinates of the records that follow.
bool checkCoordinates(ModelFile& file, const Mesh& mesh, float scale) {
    for (int32_t i = 0; i < mesh.vertexCount; i++) {
        const Vertex& v = mesh.vertices[i];
        const int32_t coordinates[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; k++)
            if (coordinates[k] < -MESH_COORDINATE_LIMIT || coordinates[k] > MESH_COORDINATE_LIMIT)
                return failLoad(file.failure,
                                "the model file \"%s\" has vertex %d at %c = %d, outside the -%d .. %d this program "
                                "can draw (coordinates divided by %g)",
                                file.path, i, "xyz"[k], coordinates[k], MESH_COORDINATE_LIMIT, MESH_COORDINATE_LIMIT,
                                (double)scale);
    }
    return true;
}

// Everything after opening, into mesh's counts and arrays; stops at the first fault (the
// coordinate limit, where asked for, is checked last), leaving whatever it allocated in mesh
// for the caller to free.
bool readModel(ModelFile& file, Mesh& mesh, float scale, bool drawable) {
    // The header's order is vertices, edges, faces.
    int32_t vertexCount = 0, edgeCount = 0, faceCount = 0;
    if (!readWord(file, "header", vertexCount) || !readWord(file, "header", edgeCount) ||
        !readWord(file, "header", faceCount))
        return false;
    if (!checkCount(file, "vertex", "vertices", vertexCount, MESH_CAPACITY) ||
        !checkCount(file, "edge", "edges", edgeCount, MESH_EDGE_CAPACITY) ||
        !checkCount(file, "face", "faces", faceCount, MESH_CAPACITY))
        return false;
    mesh.vertexCount = vertexCount;
    mesh.edgeCount = edgeCount;
    mesh.faceCount = faceCount;

    if (!allocate(file, vertexCount, "vertex", mesh.vertices) || !allocate(file, edgeCount, "edge", mesh.edges) ||
        !allocate(file, faceCount, "face", mesh.faces))
        return false;

    for (int32_t i = 0; i < vertexCount; i++) {
        Vertex& v = mesh.vertices[i];
        if (!readCoordinate(file, scale, i, v.x) || !readCoordinate(file, scale, i, v.y) ||
            !readCoordinate(file, scale, i, v.z))
            return false;
        v.shade = 0xFFFF;
    }
    for (int32_t j = 0; j < edgeCount; j++) {
        Edge& e = mesh.edges[j];
        if (!readIndex(file, vertexCount, "edge", "edge records", j, e.a) ||
            !readIndex(file, vertexCount, "edge", "edge records", j, e.b))
            return false;
        e.color = 0x00FFFFFF;
    }
    for (int32_t k = 0; k < faceCount; k++) {
        Face& f = mesh.faces[k];
        if (!readIndex(file, vertexCount, "face", "face records", k, f.v0) ||
            !readIndex(file, vertexCount, "face", "face records", k, f.v1) ||
            !readIndex(file, vertexCount, "face", "face records", k, f.v2))
            return false;
    }
    // Bytes after the last face are not read.
    return !drawable || checkCoordinates(file, mesh, scale);
}

}  // namespace

bool loadCoordinate(int32_t stored, float scale, int32_t& coordinate) {
    double value = (double)((int64_t)stored - MODEL_COORDINATE_OFFSET) / (double)scale;
    if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
    coordinate = (int32_t)value;
    return true;
}

// readMeshFile, with the coordinate limit checked when drawable.
static bool readMesh(const char* path, Mesh& mesh, float scale, bool drawable, LoadFailure& failure) {
    const char* notRegular = nullptr;
    ModelFile file = {openDataFile(path, notRegular), path, failure};
    if (notRegular) return failLoad(failure, "the model file \"%s\" is not a regular file (%s)", path, notRegular);
    if (!file.stream) return failLoad(failure, "cannot open the model file \"%s\": %s", path, strerror(errno));
    Mesh read = {};
    const bool complete = readModel(file, read, scale, drawable);
    fclose(file.stream);
    if (!complete) {
        free(read.vertices);
        free(read.edges);
        free(read.faces);
        return false;
    }
    mesh.vertexCount = read.vertexCount;
    mesh.faceCount = read.faceCount;
    mesh.edgeCount = read.edgeCount;
    mesh.vertices = read.vertices;
    mesh.faces = read.faces;
    mesh.edges = read.edges;
    return true;
}

bool readMeshFile(const char* path, Mesh& mesh, float scale, LoadFailure& failure) {
    return readMesh(path, mesh, scale, true, failure);
}

bool readMeshRecords(const char* path, Mesh& mesh, float scale, LoadFailure& failure) {
    return readMesh(path, mesh, scale, false, failure);
}
