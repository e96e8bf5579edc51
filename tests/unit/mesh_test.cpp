// The model file reader: records, sections, and a message for every bad file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "file_test_support.h"
#include "geometry/load_mesh.h"
#include "geometry/mesh.h"
#include "mesh_test_support.h"

namespace {

// A loaded mesh whose arrays are freed with it.
struct LoadedMesh : Mesh {
    LoadedMesh() : Mesh{} {}
    LoadedMesh(const LoadedMesh&) = delete;
    ~LoadedMesh() { freeMeshArrays(*this); }
};

void loadWords(LoadedMesh& mesh, const ModelWords& model, float scale = 1.0f, int32_t flip = 0) {
    std::string path = writeModel(temporaryPath("model.3do"), model);
    LoadFailure failure{};
    EXPECT_TRUE(loadMesh(path.c_str(), mesh, flip, scale, failure)) << failure.message;
    remove(path.c_str());
}

TEST(LoadMesh, ReadsVerticesEdgesAndFacesInTheirSections) {
    // Header order vertices, edges, faces; edges sit between the vertices and the faces.
    ModelWords m;
    m.header(4, 2, 2);
    m.vertex(0, 0, 0);
    m.vertex(10, 0, 0);
    m.vertex(0, -20, 0);
    m.vertex(3, 4, 9000);
    m.add(0), m.add(1);  // edge 0
    m.add(3), m.add(2);  // edge 1
    m.add(0), m.add(1), m.add(2);
    m.add(3), m.add(1), m.add(0);
    m.add(0x7EADBEEF);  // trailing bytes are not read
    m.add(-1);
    LoadedMesh mesh;
    loadWords(mesh, m);

    ASSERT_EQ(mesh.vertexCount, 4);
    ASSERT_EQ(mesh.edgeCount, 2);
    ASSERT_EQ(mesh.faceCount, 2);
    EXPECT_EQ(mesh.vertices[1].x, 10);
    EXPECT_EQ(mesh.vertices[2].y, -20);
    EXPECT_EQ(mesh.vertices[3].x, 3);
    EXPECT_EQ(mesh.vertices[3].y, 4);
    EXPECT_EQ(mesh.vertices[3].z, 9000);
    for (int i = 0; i < 4; i++) EXPECT_EQ(mesh.vertices[i].shade, 0xFFFF);
    EXPECT_EQ(mesh.edges[1].a, 3);
    EXPECT_EQ(mesh.edges[1].b, 2);
    for (int j = 0; j < 2; j++) EXPECT_EQ(mesh.edges[j].color, 0x00FFFFFFu);
    EXPECT_EQ(mesh.faces[1].v0, 3);
    EXPECT_EQ(mesh.faces[1].v1, 1);
    EXPECT_EQ(mesh.faces[1].v2, 0);
    // The words the file does not carry start at 0.
    for (int k = 0; k < 2; k++) {
        const Face& f = mesh.faces[k];
        for (int32_t w : {f.s0, f.t0, f.s1, f.t1, f.s2, f.t2, f.shade, f.spare}) EXPECT_EQ(w, 0);
    }
    // The normals are computed on loading: face 0 is (0,0,0), (10,0,0), (0,-20,0).
    ASSERT_NE(mesh.faceNormals, nullptr);
    ASSERT_NE(mesh.vertexNormals, nullptr);
    EXPECT_EQ(mesh.faceNormals[0].z, 256);
}

TEST(LoadMesh, CoordinatesAreDividedByTheScaleAndTruncatedTowardZero) {
    struct Case {
        int32_t stored;
        float scale;
        int32_t expected;
    } cases[] = {
        {65536, 1.0f, 0}, {65538, 2.0f, 1},  {65535, 2.0f, 0},   {65533, 2.0f, -1},
        {65531, 2.0f, -2}, {65537, 1.0f, 1}, {46422, 2.0f, -9557}, {65536 + 9, 4.0f, 2},
    };
    for (const Case& c : cases) {
        ModelWords m;
        m.header(1, 0, 0);
        m.add(c.stored), m.add(c.stored), m.add(65536);
        LoadedMesh mesh;
        loadWords(mesh, m, c.scale);
        EXPECT_EQ(mesh.vertices[0].x, c.expected) << c.stored << " / " << c.scale;
        EXPECT_EQ(mesh.vertices[0].y, c.expected) << c.stored << " / " << c.scale;
        EXPECT_EQ(mesh.vertices[0].z, 0);
    }
}

// The reader's conversion on its own, as the converter uses it, also beyond the coordinate
// limit: the division is in double precision (16777219 / 2 in single precision would round
// to 8388610 first), and a quotient outside 32 bits is refused, the coordinate left as it was.
TEST(LoadCoordinate, DividesInDoublePrecisionAndRefusesQuotientsBeyond32Bits) {
    struct Case {
        int32_t stored;
        float scale;
        bool converted;
        int32_t expected;
    } cases[] = {
        {65538, 2.0f, true, 1},
        {65533, 2.0f, true, -1},
        {65536 + 16777219, 2.0f, true, 8388609},
        {65536 - 16777219, 2.0f, true, -8388609},
        {INT32_MAX, 1.0f, true, INT32_MAX - 65536},
        {INT32_MIN, 2.0f, true, -1073774592},
        {INT32_MIN, 1.0f, false, 0},
        {65536 + 2000000000, 0.5f, false, 0},
        {65537, 0.0f, false, 0},
        {65536, 0.0f, false, 0},
    };
    for (const Case& c : cases) {
        int32_t coordinate = 12345;
        EXPECT_EQ(loadCoordinate(c.stored, c.scale, coordinate), c.converted) << c.stored << " / " << c.scale;
        EXPECT_EQ(coordinate, c.converted ? c.expected : 12345) << c.stored << " / " << c.scale;
    }
}

TEST(LoadMesh, EmptyFileCountsGiveAnEmptyMesh) {
    ModelWords m;
    m.header(0, 0, 0);
    LoadedMesh mesh;
    loadWords(mesh, m);
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_EQ(mesh.edgeCount, 0);
    EXPECT_EQ(mesh.faceCount, 0);
    EXPECT_NE(mesh.faceNormals, nullptr);
    EXPECT_NE(mesh.vertexNormals, nullptr);
}

TEST(LoadMesh, PoseIsLeftToTheCaller) {
    ModelWords m;
    m.header(0, 0, 0);
    std::string path = writeModel(temporaryPath("pose.3do"), m);
    LoadedMesh mesh;
    mesh.angleY = 1.5f;
    mesh.posZ = 99.0f;
    LoadFailure failure{};
    ASSERT_TRUE(loadMesh(path.c_str(), mesh, 0, 1.0f, failure)) << failure.message;
    EXPECT_EQ(mesh.angleY, 1.5f);
    EXPECT_EQ(mesh.posZ, 99.0f);
}

// A small valid file: three vertices, one edge, one face.
ModelWords goodModel() {
    ModelWords m;
    m.header(3, 1, 1);
    m.vertex(0, 0, 0);
    m.vertex(1, 0, 0);
    m.vertex(1, 1, 0);
    m.add(0), m.add(2);
    m.add(0), m.add(1), m.add(2);
    return m;
}

// The message loadMesh gives for the file at path, or "" once it loads.
std::string loadPath(const std::string& path) {
    Mesh mesh{};
    LoadFailure failure{};
    return loadMesh(path.c_str(), mesh, 0, 2.0f, failure) ? "" : failure.message;
}


#define EXPECT_LOAD_FAILS(call, pattern) EXPECT_PRED2(matchesMessage, call, pattern)

TEST(LoadMeshFailure, MissingFileStopsWithItsName) {
    std::string path = temporaryPath("missing.3do");
    remove(path.c_str());
    EXPECT_LOAD_FAILS(loadPath(path),
                "^cannot open the model file \".*missing\\.3do\": No such file or directory");
}

TEST(LoadMeshFailure, DirectoryInPlaceOfTheFileIsAReadError) {
    std::string path = temporaryPath("directory.3do");
    mkdir(path.c_str(), 0700);
    EXPECT_LOAD_FAILS(loadPath(path),
                "(cannot read|cannot open) the model file \".*directory\\.3do\": Is a directory");
    rmdir(path.c_str());
}

TEST(LoadMeshFailure, ShortFilesStopNamingTheSectionWhereTheyEnd) {
    struct Case {
        size_t keepWords;
        const char* section;
    } cases[] = {
        {0, "header"}, {2, "header"}, {3, "vertex records"}, {11, "vertex records"},
        {12, "edge records"}, {13, "edge records"}, {14, "face records"}, {16, "face records"},
    };
    ModelWords whole = goodModel();
    ASSERT_EQ(whole.words.size(), 17u);
    for (const Case& c : cases) {
        ModelWords cut = whole;
        cut.words.resize(c.keepWords);
        std::string path = writeModel(temporaryPath("short.3do"), cut);
        EXPECT_LOAD_FAILS(loadPath(path),
                    std::string("the model file \".*short\\.3do\" is shorter than its header says "
                                "\\(it ends in the ") + c.section + "\\)")
            << c.keepWords << " words";
    }
    // A file cut inside its last word is short too.
    std::string path = writeModel(temporaryPath("short.3do"), whole, 1);
    EXPECT_LOAD_FAILS(loadPath(path), "shorter than its header says \\(it ends in the face");
}

TEST(LoadMeshFailure, CountsOutOfRangeStop) {
    struct Case {
        int32_t vertices, edges, faces;
        const char* message;
    } cases[] = {
        {-1, 0, 0, "has a negative vertex count \\(-1\\)"},
        {3, -2, 1, "has a negative edge count \\(-2\\)"},
        {3, 1, -2147483647 - 1, "has a negative face count \\(-2147483648\\)"},
        {MESH_CAPACITY + 1, 0, 0, "has 262145 vertices, more than the 262144 this program can draw"},
        {3, 0, MESH_CAPACITY + 1, "has 262145 faces, more than the 262144 this program can draw"},
        {3, 3 * MESH_CAPACITY + 1, 0, "has 786433 edges, more than the 786432 this program can draw"},
    };
    for (const Case& c : cases) {
        ModelWords m = goodModel();
        m.words[0] = c.vertices;
        m.words[1] = c.edges;
        m.words[2] = c.faces;
        std::string path = writeModel(temporaryPath("counts.3do"), m);
        EXPECT_LOAD_FAILS(loadPath(path),
                    std::string("the model file \".*counts\\.3do\" ") + c.message);
    }
}

TEST(LoadMeshFailure, IndicesOutsideTheVerticesStop) {
    struct Case {
        size_t word;
        int32_t index;
        const char* message;
    } cases[] = {
        {12, 3, "names vertex 3 in edge 0, outside its 3 vertices"},
        {13, -1, "names vertex -1 in edge 0, outside its 3 vertices"},
        {14, 3, "names vertex 3 in face 0, outside its 3 vertices"},
        {16, -7, "names vertex -7 in face 0, outside its 3 vertices"},
    };
    for (const Case& c : cases) {
        ModelWords m = goodModel();
        m.words[c.word] = c.index;
        std::string path = writeModel(temporaryPath("index.3do"), m);
        EXPECT_LOAD_FAILS(loadPath(path),
                    std::string("the model file \".*index\\.3do\" ") + c.message);
    }
}

TEST(LoadMeshFailure, CoordinatesOutOfRangeAtTheScaleStop) {
    // A zero scale, or one that takes a coordinate beyond 32 bits, cannot give a vertex.
    ModelWords m = goodModel();
    m.words[3 + 4] = 65536 + 2000000000;  // vertex 1, x
    std::string path = writeModel(temporaryPath("range.3do"), m);
    auto load = [&](float scale) {
        Mesh mesh{};
        LoadFailure failure{};
        return loadMesh(path.c_str(), mesh, 0, scale, failure) ? std::string() : std::string(failure.message);
    };
    EXPECT_LOAD_FAILS(load(0.5f),
                "the model file \".*range\\.3do\" has a coordinate of vertex 1 out of range at scale 0.5");
    EXPECT_LOAD_FAILS(load(0.0f), "has a coordinate of vertex 0 out of range at scale 0");
}

#if defined(__SANITIZE_ADDRESS__)
#define BENCH_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BENCH_UNDER_ASAN 1
#endif
#endif

TEST(LoadMeshFailure, FailedAllocationStops) {
#ifdef BENCH_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer reserves address space beyond any limit";
#else
    // A header alone: the allocation comes before any record is read.
    ModelWords m;
    m.header(MESH_CAPACITY, 0, 0);
    std::string path = writeModel(temporaryPath("memory.3do"), m);
    // The address space as it stands plus 1 MB: the 4 MB vertex array cannot fit.
    auto limitMemory = [] {
        long pages = 0;
        FILE* statm = fopen("/proc/self/statm", "r");
        if (!statm || fscanf(statm, "%ld", &pages) != 1) _exit(3);
        fclose(statm);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = (rlim_t)pages * 4096 + (1 << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);
    };
    // Under a user-mode emulator the limit is the emulator's, which has reserved the guest's
    // address space already: there a 4 MB allocation still succeeds, and nothing can fail.
    const pid_t probe = fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
        limitMemory();
        void* volatile block = malloc(4 << 20);
        _exit(block == nullptr ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(probe, &status, 0), probe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        GTEST_SKIP() << "an address-space limit does not make allocations fail here (an emulator)";
    auto loadWithLittleMemory = [&]() {
        limitMemory();
        const std::string message = loadPath(path);
        fputs(message.c_str(), stderr);
        _exit(message.empty() ? 0 : 1);
    };
    EXPECT_EXIT(loadWithLittleMemory(), ::testing::ExitedWithCode(1),
                "out of memory for 262144 vertex records of the model file \".*memory\\.3do\"");
#endif
}

}  // namespace

namespace {

// The reading step alone: a bad file is reported, not a stop, and the mesh is left as it was.
TEST(ReadMeshFile, ReportsABadFileByItsResultAndLeavesTheMeshAlone) {
    struct Case {
        size_t word;  // of goodModel(); 99 = cut the file after 14 words
        int32_t value;
        const char* message;  // after the quoted path
    } cases[] = {
        {0, -1, " has a negative vertex count (-1)"},
        {16, 5, " names vertex 5 in face 0, outside its 3 vertices"},
        {99, 0, " is shorter than its header says (it ends in the face records)"},
    };
    for (const Case& c : cases) {
        ModelWords m = goodModel();
        if (c.word == 99)
            m.words.resize(14);
        else
            m.words[c.word] = c.value;
        std::string path = writeModel(temporaryPath("report.3do"), m);
        Face faces[1];
        Mesh mesh{};
        mesh.vertexCount = 77;
        mesh.faces = faces;
        LoadFailure failure;
        EXPECT_FALSE(readMeshFile(path.c_str(), mesh, 2.0f, failure));
        EXPECT_EQ(std::string(failure.message), "the model file \"" + path + "\"" + c.message);
        EXPECT_EQ(mesh.vertexCount, 77);
        EXPECT_EQ(mesh.faces, faces);
        EXPECT_EQ(mesh.vertices, nullptr);
        remove(path.c_str());
    }
}

TEST(ReadMeshFile, ReadsTheElementsAndLeavesTheNormalsToLoadMesh) {
    std::string path = writeModel(temporaryPath("elements.3do"), goodModel());
    LoadedMesh mesh;
    LoadFailure failure;
    ASSERT_TRUE(readMeshFile(path.c_str(), mesh, 2.0f, failure));
    EXPECT_EQ(mesh.vertexCount, 3);
    EXPECT_EQ(mesh.edgeCount, 1);
    EXPECT_EQ(mesh.faceCount, 1);
    EXPECT_EQ(mesh.edges[0].b, 2);
    EXPECT_EQ(mesh.faces[0].v2, 2);
    EXPECT_EQ(mesh.faceNormals, nullptr);
    EXPECT_EQ(mesh.vertexNormals, nullptr);
    remove(path.c_str());
}

// Loaded coordinates (after the division by the scale) up to 9557 either way are read; one
// more is refused with a message naming the vertex, the coordinate, its value and the limit.
// The scale 2 cases are beyond the limit before the division only, the scale 0.5 cases
// after it only; the stored 0 is the smallest word that makes a vertex.
TEST(ReadMeshFile, CoordinatesUpToTheLimitAreReadAndBeyondItRefused) {
    struct Case {
        int32_t coordinate;  // stored value - 65536
        float scale;
        bool accepted;
        int32_t loaded;      // the coordinate after the division, truncated toward zero
    } cases[] = {
        {9557, 1.0f, true, 9557},      {-9557, 1.0f, true, -9557},    {9558, 1.0f, false, 9558},
        {-9558, 1.0f, false, -9558},   {19115, 2.0f, true, 9557},     {-19115, 2.0f, true, -9557},
        {19116, 2.0f, false, 9558},    {-19116, 2.0f, false, -9558},  {4778, 0.5f, true, 9556},
        {-4778, 0.5f, true, -9556},    {4779, 0.5f, false, 9558},     {-4779, 0.5f, false, -9558},
        {-65536, 2.0f, false, -32768}, {16777216, 1.0f, false, 16777216},
    };
    const char AXES[] = "xyz";
    for (const Case& c : cases)
        for (int vertex = 1; vertex <= 2; vertex++)
            for (int axis = 0; axis < 3; axis++) {
                ModelWords m = goodModel();
                m.words[3 + 3 * vertex + axis] = c.coordinate + 65536;
                std::string path = writeModel(temporaryPath("limit.3do"), m);
                Mesh mesh{};
                LoadFailure failure;
                bool read = readMeshFile(path.c_str(), mesh, c.scale, failure);
                std::string what = std::to_string(c.coordinate) + " / " + std::to_string(c.scale) + " at vertex " +
                                   std::to_string(vertex) + " " + AXES[axis];
                // Without the drawing limit every case reads, to the same truncated coordinate.
                Mesh records{};
                LoadFailure recordsFailure;
                EXPECT_TRUE(readMeshRecords(path.c_str(), records, c.scale, recordsFailure))
                    << what << ": " << recordsFailure.message;
                if (records.vertices) {
                    const Vertex& v = records.vertices[vertex];
                    EXPECT_EQ(axis == 0 ? v.x : axis == 1 ? v.y : v.z, c.loaded) << what;
                    freeMeshArrays(records);
                }
                remove(path.c_str());
                EXPECT_EQ(read, c.accepted) << what << ": " << (read ? "" : failure.message);
                if (read) {
                    const Vertex& v = mesh.vertices[vertex];
                    EXPECT_EQ(axis == 0 ? v.x : axis == 1 ? v.y : v.z, c.loaded) << what;
                    freeMeshArrays(mesh);
                    continue;
                }
                char scale[16];
                snprintf(scale, sizeof scale, "%g", (double)c.scale);
                EXPECT_EQ(std::string(failure.message),
                          "the model file \"" + path + "\" has vertex " + std::to_string(vertex) + " at " +
                              AXES[axis] + " = " + std::to_string(c.loaded) +
                              ", outside the -9557 .. 9557 this program can draw (coordinates divided by " + scale +
                              ")")
                    << what;
            }
    // A vertex count larger than the file holds reads edge and face words as coordinates
    // (vertex 3's x here is edge 0's first word, 0, far beyond the limit); the file is still
    // reported as short.
    ModelWords m = goodModel();
    m.words[0] = 5;
    std::string path = writeModel(temporaryPath("limit.3do"), m);
    Mesh mesh{};
    LoadFailure failure;
    EXPECT_FALSE(readMeshFile(path.c_str(), mesh, 1.0f, failure));
    EXPECT_EQ(std::string(failure.message),
              "the model file \"" + path + "\" is shorter than its header says (it ends in the vertex records)");
    remove(path.c_str());
}

}  // namespace
