// Small meshes for the geometry and rasterizer tests: model files written by the test, and
// meshes built in memory that point the working arrays' inputs at test-owned storage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "checksum.h"
#include "geometry/load_mesh.h"
#include "geometry/mesh.h"
#include "platform/pixel.h"

// A model file's contents as 32-bit words (little-endian on disk).
struct ModelWords {
    std::vector<int32_t> words;
    void add(int32_t w) { words.push_back(w); }
    // The header: vertex, edge, face counts.
    void header(int32_t vertices, int32_t edges, int32_t faces) {
        add(vertices);
        add(edges);
        add(faces);
    }
    // A vertex stored as coordinate + 65536 (a scale of 1).
    void vertex(int32_t x, int32_t y, int32_t z) {
        add(x + 65536);
        add(y + 65536);
        add(z + 65536);
    }
};

// A fresh path under the test's temporary directory; what is there is removed when the test ends.
std::string temporaryPath(const std::string& name);

// Writes bytes (or words, little-endian) to path; returns path.
std::string writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::string writeModel(const std::string& path, const ModelWords& model, size_t dropLastBytes = 0);

// Frees the heap arrays loadMesh (and the normal computations) made for mesh and leaves it
// empty; a loaded mesh lives until the process ends in the program, but tests load many.
void freeMeshArrays(Mesh& mesh);

// Loads the shipped model into bunnyMesh through initBunny, from the source tree's data
// folder, after freeing whatever bunnyMesh held. Call with ASSERT_NO_FATAL_FAILURE.
void loadShippedBunny();

// A mesh whose arrays live in the object; bind() points mesh at them after any change.
struct TestMesh {
    std::vector<Vertex> vertices;
    std::vector<Face> faces;
    std::vector<Edge> edges;
    std::vector<Vector3> faceNormals;
    std::vector<Vector3> vertexNormals;
    Mesh mesh{};

    int32_t addVertex(int32_t x, int32_t y, int32_t z);
    // A face with all texture words, shade and spare 0.
    int32_t addFace(int32_t v0, int32_t v1, int32_t v2);
    void bind();
};

// A closed sphere of the given radius around (0, centreY, 0) (a subdivided icosahedron),
// faces running counter-clockwise seen from outside, written as a model file with
// coordinates stored x 2 (to be loaded with scale 2); with its edges (each once) if asked.
// A centreY of 4096 puts it in the middle of the screen in the bunny's pose.
ModelWords icosphereModel(int subdivisions, int32_t radius, bool withEdges = false, int32_t centreY = 4096);

// The pose and texture size of the bunny scene, with a test model in place of the bunny.
void poseLikeBunny(Mesh& mesh, int32_t frame);

// Framebuffers for the drawing tests.
std::vector<Pixel> blankFrame(Pixel fill = 0);
