#include "converters/mesh_3do/model_file.h"

#include <cerrno>
#include <cstdio>

static void putWord(std::string& out, int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

static int32_t getWord(const std::string& in, size_t offset) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; i++) bits |= uint32_t(static_cast<unsigned char>(in[offset + i])) << (8 * i);
    return static_cast<int32_t>(bits);
}

std::string encodeModel(const Model& model) {
    std::string out;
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
    std::string bytes = encodeModel(model);
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int saved = errno;
    if (std::fclose(file) != 0) ok = false;
    else if (!ok) errno = saved;
    return ok;
}

bool decodeModel(const std::string& bytes, Model& model, std::string& error) {
    model = Model();
    if (bytes.size() < 12) {
        error = "shorter than the 12-byte header";
        return false;
    }
    int32_t nv = getWord(bytes, 0), ne = getWord(bytes, 4), nf = getWord(bytes, 8);
    if (nv < 0 || ne < 0 || nf < 0 || nv > MESH_CAPACITY || nf > MESH_CAPACITY) {
        error = "counts out of range";
        return false;
    }
    uint64_t need = 12 + 12 * uint64_t(nv) + 8 * uint64_t(ne) + 12 * uint64_t(nf);
    if (bytes.size() < need) {
        error = "shorter than its counts say";
        return false;
    }
    size_t at = 12;
    for (int32_t i = 0; i < nv; i++, at += 12)
        model.vertices.push_back({int32_t(uint32_t(getWord(bytes, at)) - uint32_t(MODEL_COORDINATE_OFFSET)),
                                  int32_t(uint32_t(getWord(bytes, at + 4)) - uint32_t(MODEL_COORDINATE_OFFSET)),
                                  int32_t(uint32_t(getWord(bytes, at + 8)) - uint32_t(MODEL_COORDINATE_OFFSET))});
    for (int32_t i = 0; i < ne; i++, at += 8) model.edges.push_back({getWord(bytes, at), getWord(bytes, at + 4)});
    for (int32_t i = 0; i < nf; i++, at += 12)
        model.faces.push_back({getWord(bytes, at), getWord(bytes, at + 4), getWord(bytes, at + 8)});
    for (const auto& e : model.edges)
        for (int32_t i : e)
            if (i < 0 || i >= nv) {
                error = "edge index out of range";
                return false;
            }
    for (const auto& f : model.faces)
        for (int32_t i : f)
            if (i < 0 || i >= nv) {
                error = "face index out of range";
                return false;
            }
    return true;
}
