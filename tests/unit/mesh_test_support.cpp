/*
 * Support code for the mesh tests: it hands out temporary paths and deletes what is there after
 * each test, serializes model words to disk, builds spheres, and manages meshes on the heap or in
 * test-owned vectors. A typical test passes icosphereModel's words to writeModel at a path from
 * temporaryPath, loads that file, poses the mesh and ends with freeMeshArrays. A TestMesh skips
 * the file, but needs bind() after its last change.
 */
#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "effects/bunny.h"
#include "profile/profile.h"

namespace {
// The paths temporaryPath gave during the test under way, removed when it ends.
std::vector<std::string>& pathsGiven() {
    // Being local to the function, the list is built on first use, whatever the order in which
    // static objects are initialized.
    static std::vector<std::string> paths;
    return paths;
}

class RemoveTemporaryFiles : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        // The result of remove is ignored, so a path that was never written, or was given twice,
        // does no harm.
        for (const std::string& path : pathsGiven()) remove(path.c_str());
        pathsGiven().clear();
    }
};

// Initializing this constant registers the listener before main runs, so no test needs a fixture
// to get the cleanup. GoogleTest owns the listener once appended.
const bool removing = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RemoveTemporaryFiles);
    return true;
}();
}  // namespace

std::string temporaryPath(const std::string& name) {
    const char* dir = getenv("TEST_TMPDIR");
    std::string base = dir && *dir ? dir : "/tmp";
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    // Parameterized tests have slashes in their names, which would otherwise name directories that
    // don't exist.
    for (char& c : test)
        if (c == '/') c = '_';
    // The process id keeps test programs running at the same time apart. The same name asked for
    // twice in one test gives the same path.
    pathsGiven().push_back(base + "/bench565_" + std::to_string(getpid()) + "_" + test + "_" + name);
    return pathsGiven().back();
}

std::string writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return path;
    // An empty vector may have a null data pointer, so nothing is written, yet the opened file
    // still exists with length 0.
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

std::string writeModel(const std::string& path, const ModelWords& model, size_t dropLastBytes) {
    std::vector<uint8_t> bytes;
    for (int32_t w : model.words)
        for (int i = 0; i < 4; i++) bytes.push_back((uint8_t)((uint32_t)w >> (8 * i)));
    // Cuts the file short for truncation tests: 5 words make 20 bytes, and dropping 1 leaves the
    // last word incomplete. dropLastBytes must not exceed the byte count.
    bytes.resize(bytes.size() - dropLastBytes);
    return writeFile(path, bytes);
}

// Only for arrays from malloc, never for a TestMesh's mesh, whose arrays belong to vectors. The
// nulled pointers make a second call harmless.
void freeMeshArrays(Mesh& mesh) {
    free(mesh.vertices);
    free(mesh.faces);
    free(mesh.edges);
    free(mesh.faceNormals);
    free(mesh.vertexNormals);
    mesh.vertices = nullptr;
    mesh.faces = nullptr;
    mesh.edges = nullptr;
    mesh.faceNormals = nullptr;
    mesh.vertexNormals = nullptr;
    mesh.vertexCount = mesh.faceCount = mesh.edgeCount = 0;  // an empty mesh, safe to draw
}

// Adds a zero normal with each vertex so both arrays keep the same indexes. Growing a vector may
// move its storage, which leaves mesh pointing at the old one until bind().
int32_t TestMesh::addVertex(int32_t x, int32_t y, int32_t z) {
    vertices.push_back({x, y, z, 0xFFFF});
    vertexNormals.push_back({0, 0, 0});
    return (int32_t)vertices.size() - 1;
}

int32_t TestMesh::addFace(int32_t v0, int32_t v1, int32_t v2) {
    Face f{};
    f.v0 = v0;
    f.v1 = v1;
    f.v2 = v2;
    faces.push_back(f);
    faceNormals.push_back({0, 0, 0});
    return (int32_t)faces.size() - 1;
}

void TestMesh::bind() {
    mesh.vertexCount = (int32_t)vertices.size();
    mesh.faceCount = (int32_t)faces.size();
    mesh.edgeCount = (int32_t)edges.size();
    mesh.vertices = vertices.data();
    mesh.faces = faces.data();
    mesh.edges = edges.data();
    mesh.faceNormals = faceNormals.data();
    mesh.vertexNormals = vertexNormals.data();
}

ModelWords icosphereModel(int subdivisions, int32_t radius, bool withEdges, int32_t centreY) {
    // Unit icosahedron, counter-clockwise from outside (right-handed).
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<std::array<double, 3>> points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                                 {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                                 {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    // Each round splits every triangle into four: 12 points and 20 faces become 42 and 80 after
    // one round.
    for (int s = 0; s < subdivisions; s++) {
        std::map<std::pair<int, int>, int> middles;
        auto middle = [&](int a, int b) {
            // Neighbouring faces run along their shared edge in opposite directions, so the
            // ordered pair makes both find the same middle point. Otherwise the sphere would have
            // duplicate vertices along its seams.
            auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto found = middles.find(key);
            if (found != middles.end()) return found->second;
            points.push_back({(points[a][0] + points[b][0]) / 2, (points[a][1] + points[b][1]) / 2,
                              (points[a][2] + points[b][2]) / 2});
            return middles[key] = (int)points.size() - 1;
        };
        std::vector<std::array<int, 3>> finer;
        for (auto& f : faces) {
            int a = middle(f[0], f[1]), b = middle(f[1], f[2]), c = middle(f[2], f[0]);
            // Three corner triangles and the central one, each listed in the parent's winding so
            // that all still face outward.
            finer.push_back({f[0], a, c});
            finer.push_back({f[1], b, a});
            finer.push_back({f[2], c, b});
            finer.push_back({a, b, c});
        }
        faces = finer;
    }
    std::vector<std::pair<int, int>> edges;
    // In a closed mesh the two faces at an edge cross it in opposite directions, so keeping only
    // the rising direction lists it once.
    if (withEdges)
        for (auto& f : faces)
            for (int i = 0; i < 3; i++)
                if (f[i] < f[(i + 1) % 3]) edges.push_back({f[i], f[(i + 1) % 3]});
    ModelWords model;
    model.header((int32_t)points.size(), (int32_t)edges.size(), (int32_t)faces.size());
    for (auto& p : points) {
        // Middle points lie inside the sphere until this division pushes them out to the radius.
        // With centreY 4096, a y of 0 is stored as 4096 * 2 + 65536 = 73728.
        double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // Stored x 2: loaded with scale 2.
        for (int i = 0; i < 3; i++)
            model.add(((int32_t)std::lround(p[i] / length * radius) + (i == 1 ? centreY : 0)) * 2 + 65536);
    }
    for (auto& e : edges) model.add(e.first), model.add(e.second);
    for (auto& f : faces)
        for (int v : f) model.add(v);
    return model;
}

void poseLikeBunny(Mesh& mesh, int32_t frame) {
    mesh.posX = 0.0f;
    mesh.posY = 0.0f;
    mesh.posZ = 8192.0f;
    mesh.angleX = 3.141517f;
    // One eighth of a radian per frame, backwards: frame 8 gives -1.
    mesh.angleY = (float)(-(double)frame * 0.125);
    mesh.angleZ = 0.0f;
}

std::vector<Pixel> blankFrame(Pixel fill) { return std::vector<Pixel>(SCREEN_PIXELS, fill); }

void loadShippedBunny() {
    char home[4096];
    ASSERT_NE(getcwd(home, sizeof(home)), nullptr);
    ASSERT_EQ(chdir(BENCH_SOURCE_DIR "/data"), 0);
    freeMeshArrays(bunnyMesh);
    LoadFailure failure{};
    const bool loaded = initBunny(failure);
    // Goes back before checking the load, since the working directory belongs to the whole process
    // and a failed assertion returns at once.
    ASSERT_EQ(chdir(home), 0);
    ASSERT_TRUE(loaded) << failure.message;
}
