// Fuzz target: the model file reader on arbitrary bytes, then the normals of what it read.
// Every input is read twice: with the bunny scene's arguments (flip 0, scale 2) and with
// flip 1 at scale 0.5, where large stored coordinates leave the 32-bit range and coordinates
// within the limit at scale 2 go beyond it.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "geometry/mesh.h"
#include "geometry/normals.h"

namespace {

// Whether the bytes are a valid model at the scale, worked out in memory and in the file's
// order; if not, a phrase the reader's message must contain.
struct Verdict {
    bool valid;
    std::string problem;
};

Verdict judge(const uint8_t* data, size_t size, float scale) {
    const size_t words = size / 4;
    auto ends = [](const char* section) {
        return Verdict{false, std::string("is shorter than its header says (it ends in the ") + section + ")"};
    };
    if (words < 3) return ends("header");
    const int32_t vertexCount = wordAt(data, 0), edgeCount = wordAt(data, 1), faceCount = wordAt(data, 2);
    const struct {
        int32_t count, capacity;
        const char *one, *several;
    } counts[] = {{vertexCount, MESH_CAPACITY, "vertex", "vertices"},
                  {edgeCount, MESH_EDGE_CAPACITY, "edge", "edges"},
                  {faceCount, MESH_CAPACITY, "face", "faces"}};
    for (const auto& c : counts) {
        if (c.count < 0) return {false, std::string("has a negative ") + c.one + " count"};
        if (c.count > c.capacity) return {false, std::string(c.several) + ", more than the"};
    }
    size_t next = 3;
    // The first coordinate beyond the limit, reported only once the whole file is read.
    std::string beyondLimit;
    for (int32_t i = 0; i < vertexCount; i++)
        for (int k = 0; k < 3; k++, next++) {
            if (next >= words) return ends("vertex records");
            // Valid if the quotient, truncated toward zero, is a 32-bit integer within the
            // coordinate limit.
            double value = std::trunc(((double)wordAt(data, next) - 65536.0) / scale);
            if (!(value >= (double)INT32_MIN && value <= (double)INT32_MAX))
                return {false, "has a coordinate of vertex " + std::to_string(i) + " out of range"};
            if (std::fabs(value) > MESH_COORDINATE_LIMIT && beyondLimit.empty())
                beyondLimit = "has vertex " + std::to_string(i) + " at " + "xyz"[k] + " = " +
                              std::to_string((int64_t)value) + ", outside the";
        }
    const struct {
        int32_t count, corners;
        const char *section, *record;
    } lists[] = {{edgeCount, 2, "edge records", "edge"}, {faceCount, 3, "face records", "face"}};
    for (const auto& list : lists)
        for (int32_t r = 0; r < list.count; r++)
            for (int k = 0; k < list.corners; k++, next++) {
                if (next >= words) return ends(list.section);
                int32_t index = wordAt(data, next);
                if (index < 0 || index >= vertexCount)
                    return {false, "names vertex " + std::to_string(index) + " in " + list.record + " " +
                                       std::to_string(r) + ", outside its " + std::to_string(vertexCount)};
            }
    if (!beyondLimit.empty()) return {false, beyondLimit};
    return {true, ""};
}

void checkNormal(const Vector3& n, const char* what, int32_t index) {
    REQUIRE(std::abs(n.x) <= 256 && std::abs(n.y) <= 256 && std::abs(n.z) <= 256,
            "%s normal %d is (%d, %d, %d), beyond 256 in a component", what, index, n.x, n.y, n.z);
}

// A loaded mesh agrees with the bytes it came from, and its normals are in range.
void checkMesh(Mesh& mesh, const uint8_t* data, float scale, int32_t flip) {
    REQUIRE(mesh.vertexCount == wordAt(data, 0) && mesh.edgeCount == wordAt(data, 1) &&
                mesh.faceCount == wordAt(data, 2),
            "the counts differ from the header");
    REQUIRE(mesh.vertexCount <= MESH_CAPACITY && mesh.faceCount <= MESH_CAPACITY &&
                mesh.edgeCount <= MESH_EDGE_CAPACITY,
            "counts beyond the working arrays");
    size_t next = 3;
    for (int32_t i = 0; i < mesh.vertexCount; i++) {
        const Vertex& v = mesh.vertices[i];
        for (int32_t loaded : {v.x, v.y, v.z}) {
            // Truncated toward zero: never further from zero than the exact quotient, and
            // less than 1 short of it.
            double exact = ((double)wordAt(data, next++) - 65536.0) / scale;
            REQUIRE(std::fabs(loaded) <= std::fabs(exact) && std::fabs(exact) - std::fabs(loaded) < 1.0 &&
                        (loaded == 0 || (loaded < 0) == (exact < 0)),
                    "vertex %d has %d for the stored quotient %.17g", i, loaded, exact);
        }
        REQUIRE(std::abs(v.x) <= MESH_COORDINATE_LIMIT && std::abs(v.y) <= MESH_COORDINATE_LIMIT &&
                    std::abs(v.z) <= MESH_COORDINATE_LIMIT,
                "vertex %d (%d, %d, %d) is beyond the coordinate limit", i, v.x, v.y, v.z);
        REQUIRE(v.shade == 0xFFFF, "vertex %d has shade %#x", i, v.shade);
    }
    for (int32_t j = 0; j < mesh.edgeCount; j++) {
        const Edge& e = mesh.edges[j];
        REQUIRE(e.a == wordAt(data, next) && e.b == wordAt(data, next + 1), "edge %d differs from the file", j);
        REQUIRE(e.a >= 0 && e.a < mesh.vertexCount && e.b >= 0 && e.b < mesh.vertexCount,
                "edge %d names a vertex outside the mesh", j);
        REQUIRE(e.color == 0x00FFFFFF, "edge %d has colour %#x", j, e.color);
        next += 2;
    }
    for (int32_t k = 0; k < mesh.faceCount; k++) {
        const Face& f = mesh.faces[k];
        REQUIRE(f.v0 == wordAt(data, next) && f.v1 == wordAt(data, next + 1) && f.v2 == wordAt(data, next + 2),
                "face %d differs from the file", k);
        for (int32_t corner : {f.v0, f.v1, f.v2})
            REQUIRE(corner >= 0 && corner < mesh.vertexCount, "face %d names a vertex outside the mesh", k);
        for (int32_t word : {f.s0, f.t0, f.s1, f.t1, f.s2, f.t2, f.shade, f.spare})
            REQUIRE(word == 0, "face %d has a word the file does not carry set to %d", k, word);
        next += 3;
    }

    LoadFailure failure;
    REQUIRE(computeFaceNormals(mesh, flip, failure) && computeVertexNormals(mesh, failure),
            "the normals were not made: %s", failure.message);
    for (int32_t k = 0; k < mesh.faceCount; k++) checkNormal(mesh.faceNormals[k], "face", k);
    for (int32_t i = 0; i < mesh.vertexCount; i++) checkNormal(mesh.vertexNormals[i], "vertex", i);
}

void readOnce(const uint8_t* data, size_t size, int32_t flip, float scale) {
    const char* path = inputFile(data, size);
    const int freeDescriptor = lowestFreeDescriptor();
    // A pattern in every byte, padding included, to show whether a refused model wrote.
    Mesh mesh, before;
    memset(&mesh, 0x5A, sizeof(mesh));
    memcpy(&before, &mesh, sizeof(mesh));
    LoadFailure failure;
    const bool loaded = readMeshFile(path, mesh, scale, failure);
    REQUIRE(lowestFreeDescriptor() == freeDescriptor, "the model file was left open");

    const Verdict verdict = judge(data, size, scale);
    if (!loaded) {
        REQUIRE(!verdict.valid, "a valid model of %zu bytes was refused at scale %g: %s", size, (double)scale,
                failure.message);
        REQUIRE(memcmp(&mesh, &before, sizeof(mesh)) == 0, "a refused model changed the mesh");
        const std::string message = failure.message;
        REQUIRE(message.find(std::string("the model file \"") + path + "\"") != std::string::npos &&
                    message.find(verdict.problem) != std::string::npos,
                "the message \"%s\" does not name the file and \"%s\"", failure.message, verdict.problem.c_str());
        return;
    }
    REQUIRE(verdict.valid, "an invalid model (%s) was read at scale %g", verdict.problem.c_str(), (double)scale);
    checkMesh(mesh, data, scale, flip);
    free(mesh.vertices);
    free(mesh.edges);
    free(mesh.faces);
    free(mesh.faceNormals);
    free(mesh.vertexNormals);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readOnce(data, size, 0, 2.0f);
    readOnce(data, size, 1, 0.5f);
    return 0;
}
