/*
 * Converts between a Model in memory and the bytes of a model file. Writing encodes the whole file
 * into one string before the disk is touched; reading goes through readMeshRecords and copies its
 * arrays into vectors.
 */
#include "converters/mesh_3do/model_file.h"

#include <cerrno>
#include <cstdlib>

#include "platform/atomic_file.h"

// Shifts the bits out lowest byte first, so the result does not depend on the machine's byte
// order: 258 becomes 02 01 00 00.
static void putWord(std::string& out, int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

std::string encodeModel(const Model& model) {
    std::string out;
    // Three counts, then three words per vertex, two per edge and three per face: a single
    // triangle takes 12 + 36 + 24 + 12 = 84 bytes.
    out.reserve(12 + 12 * model.vertices.size() + 8 * model.edges.size() + 12 * model.faces.size());
    putWord(out, static_cast<int32_t>(model.vertices.size()));
    putWord(out, static_cast<int32_t>(model.edges.size()));
    putWord(out, static_cast<int32_t>(model.faces.size()));
    for (const auto& v : model.vertices)
        for (int32_t c : v) putWord(out, c + MODEL_COORDINATE_OFFSET);
    for (const auto& e : model.edges)
        for (int32_t i : e) putWord(out, i);
    for (const auto& f : model.faces)
        for (int32_t i : f) putWord(out, i);
    return out;
}

bool writeModelFile(const char* path, const Model& model) {
    const std::string bytes = encodeModel(model);
    int error = 0;
    if (writeFileAtomically(path, bytes.data(), bytes.size(), error)) return true;
    // Passes the reported cause on through errno, which main prints with strerror.
    errno = error;
    return false;
}

bool readModelFile(const char* path, Model& model, std::string& error) {
    model = Model();
    Mesh mesh = {};
    LoadFailure failure;
    if (!readMeshRecords(path, mesh, 1.0f, failure)) {
        error = failure.message;
        return false;
    }
    for (int32_t i = 0; i < mesh.vertexCount; i++)
        model.vertices.push_back({mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z});
    for (int32_t i = 0; i < mesh.edgeCount; i++) model.edges.push_back({mesh.edges[i].a, mesh.edges[i].b});
    for (int32_t i = 0; i < mesh.faceCount; i++)
        model.faces.push_back({mesh.faces[i].v0, mesh.faces[i].v1, mesh.faces[i].v2});
    // The vectors hold copies by now, so the reader's arrays are released here.
    free(mesh.vertices);
    free(mesh.edges);
    free(mesh.faces);
    return true;
}
