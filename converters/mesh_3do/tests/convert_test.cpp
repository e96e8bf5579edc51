// The converter program on tiny hand-made meshes: exact output bytes, placement, edges,
// corner order, and its answers to bad usage and bad input.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "converters/mesh_3do/model_file.h"
#include "converters/mesh_3do/tests/tool_runner.h"

namespace {

// An irregular tetrahedron, every face listed counter-clockwise seen from outside. Its
// coordinates round to A (-2, 0, 0), B (3, 0, 0), C (0, 2, 0), D (0, 0, 5).
const char TETRAHEDRON_OBJ[] =
    "# A, B, C, D\n"
    "v -1.6 0.4 0\n"
    "v 2.6 0 0\n"
    "v 0 1.5 0\n"
    "v 0 0 5.2\n"
    "f 1 3 2\n"
    "f 1 2 4\n"
    "f 1 4 3\n"
    "f 2 3 4\n";

// The file's 32-bit little-endian words.
std::vector<int32_t> words(const std::string& bytes) {
    std::vector<int32_t> out;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        uint32_t w = 0;
        for (int k = 0; k < 4; k++) w |= uint32_t(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
        out.push_back(static_cast<int32_t>(w));
    }
    return out;
}

// The file as the program's own reader takes it (coordinates less the stored offset).
Model decode(const std::string& path) {
    Model model;
    std::string error;
    EXPECT_TRUE(readModelFile(path.c_str(), model, error)) << path << ": " << error;
    return model;
}

using Vec = std::array<double, 3>;
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The program's face normal is (P2 - P1) x (P1 - P0) of the file's corners. For a convex
// solid whose faces run counter-clockwise seen from outside it points inwards, towards the
// solid's centre: that is the order the bunny scene needs.
void expectNormalsInwards(const Model& d) {
    Vec centre = {0, 0, 0};
    for (const auto& v : d.vertices)
        for (int k = 0; k < 3; k++) centre[k] += double(v[k]) / d.vertices.size();
    for (const auto& f : d.faces) {
        Vec p[3];
        for (int k = 0; k < 3; k++) p[k] = {double(d.vertices[f[k]][0]), double(d.vertices[f[k]][1]),
                                            double(d.vertices[f[k]][2])};
        Vec n = cross(sub(p[2], p[1]), sub(p[1], p[0]));
        Vec toCentre = sub(centre, p[0]);
        EXPECT_GT(dot(n, toCentre), 0) << "face " << f[0] << " " << f[1] << " " << f[2];
    }
}

std::set<std::pair<int32_t, int32_t>> undirected(const std::vector<std::array<int32_t, 2>>& edges) {
    std::set<std::pair<int32_t, int32_t>> out;
    for (const auto& e : edges) out.insert({std::min(e[0], e[1]), std::max(e[0], e[1])});
    return out;
}

TEST(ConvertTest, TetrahedronGivesExactBytes) {
    std::string dir = makeScratchDir();
    writeText(dir + "/tetra.obj", TETRAHEDRON_OBJ);
    ToolRun run = runTool(dir, {dir + "/tetra.obj", dir + "/tetra.3do"});
    ASSERT_EQ(run.status, 0) << run.err;

    // Vertices numbered in the order the faces first use them: A, C, B, D.
    // Edges once each, in the order the faces first use them, as first met.
    const std::vector<int32_t> expected = {
        4, 6, 4,
        65536 - 2, 65536, 65536,  65536, 65536 + 2, 65536,  65536 + 3, 65536, 65536,  65536, 65536, 65536 + 5,
        0, 1,  1, 2,  2, 0,  2, 3,  3, 0,  3, 1,
        0, 1, 2,  0, 2, 3,  0, 3, 1,  2, 1, 3,
    };
    std::string bytes = readBytes(dir + "/tetra.3do");
    EXPECT_EQ(words(bytes), expected);
    // Little-endian: the first vertex's x, 65534, is the bytes FE FF 00 00.
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(12, 4), std::string("\xFE\xFF\x00\x00", 4));
    expectNormalsInwards(decode(dir + "/tetra.3do"));
}

TEST(ConvertTest, PlacementOptions) {
    struct Case {
        std::vector<std::string> options;
        // A, B, C, D after placement and rounding (stored in the order A, C, B, D).
        std::array<std::array<int32_t, 3>, 4> abcd;
    };
    const Case cases[] = {
        // y from 0 to 1.5 scaled to 3: factor 2; the box centre (0.5, 0.75, 2.6) x 2 moved to (10, 20, 30).
        {{"--height", "3", "--center", "10,20,30"}, {{{6, 19, 25}, {14, 19, 25}, {9, 22, 25}, {9, 19, 35}}}},
        // A quarter turn counter-clockwise seen from above: +z goes to +x, +x to -z.
        {{"--turn", "90"}, {{{0, 0, 2}, {0, 0, -3}, {0, 2, 0}, {5, 0, 0}}}},
        // z up: (x, y, z) becomes (x, z, -y).
        {{"--up", "z"}, {{{-2, 0, 0}, {3, 0, 0}, {0, 0, -2}, {0, 5, 0}}}},
        // x up: (x, y, z) becomes (-y, x, z).
        {{"--up", "x"}, {{{0, -2, 0}, {0, 3, 0}, {-2, 0, 0}, {0, 0, 5}}}},
    };
    for (const Case& c : cases) {
        std::string dir = makeScratchDir();
        writeText(dir + "/tetra.obj", TETRAHEDRON_OBJ);
        std::string in = dir + "/tetra.obj", out = dir + "/tetra.3do";
        ToolRun run;
        if (c.options.size() == 2) run = runTool(dir, {c.options[0], c.options[1], in, out});
        else run = runTool(dir, {c.options[0], c.options[1], c.options[2], c.options[3], in, out});
        ASSERT_EQ(run.status, 0) << c.options[0] << ": " << run.err;
        Model d = decode(out);
        ASSERT_EQ(d.vertices.size(), 4u) << c.options[0];
        EXPECT_EQ(d.vertices[0], c.abcd[0]) << c.options[0];
        EXPECT_EQ(d.vertices[1], c.abcd[2]) << c.options[0];
        EXPECT_EQ(d.vertices[2], c.abcd[1]) << c.options[0];
        EXPECT_EQ(d.vertices[3], c.abcd[3]) << c.options[0];
        // Turns, never mirrors: the corner order keeps its meaning.
        expectNormalsInwards(d);
    }
}

// A cube from (0, 0, 0) to (40, 30, 20) with the corner (40, 30, 20) pulled out to
// (52, 37, 26), as quads running counter-clockwise seen from outside. Vertex 9 repeats
// vertex 1's position and the top quad uses it; a triangle with a repeated corner and one
// with three corners on a line are mixed in.
const char CUBE_OBJ[] =
    "v 0 0 0\nv 40 0 0\nv 40 30 0\nv 0 30 0\n"
    "v 0 0 20\nv 40 0 20\nv 52 37 26\nv 0 30 20\n"
    "v 0 0 0\n"
    "v 20 0 0\n"
    "f 1 4 3 2\n"   // z = 0, seen from -z
    "f 5 6 7 8\n"   // z = 20
    "f 9 2 6 5\n"   // y = 0
    "f 4 8 7 3\n"   // y = 30
    "f 1 1 2\n"
    "f 1 10 2\n"
    "f 1 5 8 4\n"   // x = 0
    "f 2 3 7 6\n";  // x = 40

TEST(ConvertTest, CubeTriangulatedJoinedWithUniqueEdges) {
    std::string dir = makeScratchDir();
    writeText(dir + "/cube.obj", CUBE_OBJ);
    ToolRun run = runTool(dir, {dir + "/cube.obj", dir + "/cube.3do"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("14 triangles read, 2 without area dropped"), std::string::npos) << run.out;

    Model d = decode(dir + "/cube.3do");
    EXPECT_EQ(d.vertices.size(), 8u);
    EXPECT_EQ(d.faces.size(), 12u);
    EXPECT_EQ(d.edges.size(), 18u);
    std::set<std::array<int32_t, 3>> positions(d.vertices.begin(), d.vertices.end());
    EXPECT_EQ(positions.size(), 8u);
    EXPECT_TRUE(positions.count({52, 37, 26}));
    EXPECT_FALSE(positions.count({20, 0, 0}));

    // The edges are exactly the faces' sides, each once.
    std::vector<std::array<int32_t, 2>> sides;
    for (const auto& f : d.faces)
        for (int k = 0; k < 3; k++) sides.push_back({f[k], f[(k + 1) % 3]});
    EXPECT_EQ(undirected(d.edges), undirected(sides));
    EXPECT_EQ(undirected(d.edges).size(), d.edges.size());
    // Each side of the closed surface is shared by two faces that run it in opposite directions.
    std::set<std::pair<int32_t, int32_t>> directed;
    for (const auto& s : sides) EXPECT_TRUE(directed.insert({s[0], s[1]}).second);
    for (const auto& s : sides) EXPECT_TRUE(directed.count({s[1], s[0]}));
    expectNormalsInwards(d);
}

TEST(ConvertTest, WrongUsageExitsWithTwo) {
    std::string dir = makeScratchDir();
    writeText(dir + "/tetra.obj", TETRAHEDRON_OBJ);
    const std::string in = dir + "/tetra.obj", out = dir + "/out.3do";
    const struct { std::vector<std::string> args; const char* said; } cases[] = {
        {{}, "needs an input and an output"},
        {{in}, "needs an input and an output"},
        {{in, out, out}, "too many file names"},
        {{"--bogus", in, out}, "unknown option --bogus"},
        {{in, out, "--height"}, "missing value after --height"},
        {{"--height", "tall", in, out}, "--height takes"},
        {{"--height", "-5", in, out}, "--height takes"},
        {{"--turn", "9x", in, out}, "--turn takes"},
        {{"--up", "w", in, out}, "--up takes"},
        {{"--center", "1,2", in, out}, "--center takes"},
        {{"--center", "1,2,3,4", in, out}, "--center takes"},
    };
    for (const auto& c : cases) {
        ToolRun run;
        switch (c.args.size()) {
        case 0: run = runTool(dir, {}); break;
        case 1: run = runTool(dir, {c.args[0]}); break;
        case 3: run = runTool(dir, {c.args[0], c.args[1], c.args[2]}); break;
        default: run = runTool(dir, {c.args[0], c.args[1], c.args[2], c.args[3]}); break;
        }
        EXPECT_EQ(run.status, 2) << c.said;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(readBytes(out).empty());

    ToolRun help = runTool(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: mesh_to_3do", 0), 0u) << help.out;
    EXPECT_TRUE(help.err.empty());
}

TEST(ConvertTest, BadInputOrOutputExitsWithOneNamingTheFile) {
    std::string dir = makeScratchDir();
    writeText(dir + "/tetra.obj", TETRAHEDRON_OBJ);
    writeText(dir + "/noise.obj", "this is not a mesh\n");
    writeText(dir + "/lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\n");
    const struct { std::string in, out; const char* said; } cases[] = {
        {dir + "/missing.obj", dir + "/a.3do", "cannot read '"},
        {dir + "/noise.obj", dir + "/a.3do", "cannot read '"},
        {dir + "/lines.obj", dir + "/a.3do", "cannot read '"},
        {dir + "/tetra.obj", dir + "/no/such/folder/a.3do", "cannot write '"},
    };
    for (const auto& c : cases) {
        ToolRun run = runTool(dir, {c.in, c.out});
        EXPECT_EQ(run.status, 1) << c.in;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        const std::string& named = std::string(c.said) == "cannot write '" ? c.out : c.in;
        EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
    }
    EXPECT_TRUE(readBytes(dir + "/a.3do").empty());
}

// The model is written to a temporary file renamed into place: whatever was at the name (here
// a symbolic link) is replaced, never written through, and no temporary file is left.
TEST(ConvertTest, OutputReplacesWhatIsAtTheNameWhole) {
    std::string dir = makeScratchDir();
    writeText(dir + "/tetra.obj", TETRAHEDRON_OBJ);
    writeText(dir + "/kept.3do", "old");
    ASSERT_EQ(symlink("kept.3do", (dir + "/tetra.3do").c_str()), 0);
    ToolRun run = runTool(dir, {dir + "/tetra.obj", dir + "/tetra.3do"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readBytes(dir + "/kept.3do"), "old");
    struct stat info;
    ASSERT_EQ(lstat((dir + "/tetra.3do").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(decode(dir + "/tetra.3do").faces.size(), 4u);
    std::vector<std::string> names;
    if (DIR* folder = opendir(dir.c_str())) {
        while (dirent* entry = readdir(folder))
            if (entry->d_name[0] != '.' || std::string(entry->d_name).find(".tmp") != std::string::npos)
                names.push_back(entry->d_name);
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    // The runner keeps what the converter printed beside its files.
    EXPECT_EQ(names, (std::vector<std::string>{"kept.3do", "stderr.txt", "stdout.txt", "tetra.3do", "tetra.obj"}));
}

// A grid of n x n vertices as (n - 1)^2 quads: 2 (n - 1)^2 triangles.
std::string gridObj(int n) {
    std::string text;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) text += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y + 1 < n; y++)
        for (int x = 0; x + 1 < n; x++) {
            int a = y * n + x + 1;
            text += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + n + 1) + " " +
                    std::to_string(a + n) + "\n";
        }
    return text;
}

// Separate triangles, three vertices each.
std::string looseTrianglesObj(int count) {
    std::string text;
    for (int i = 0; i < count; i++) {
        std::string x = std::to_string(2 * i);
        text += "v " + x + " 0 0\nv " + x + " 1 0\nv " + x + " 0 1\n";
        text += "f -3 -2 -1\n";
    }
    return text;
}

TEST(ConvertTest, RefusesMoreThan262144VerticesOrFaces) {
    std::string dir = makeScratchDir();
    const struct { std::string name, obj; const char* said; } cases[] = {
        // 363 x 363 cells: 263538 faces on 132496 vertices.
        {"grid.obj", gridObj(364), "132496 vertices and 263538 faces"},
        // 87382 triangles: 262146 vertices.
        {"loose.obj", looseTrianglesObj(87382), "262146 vertices and 87382 faces"},
        // Just within: 362 x 362 cells, 262088 faces.
        {"fits.obj", gridObj(363), nullptr},
    };
    for (const auto& c : cases) {
        writeText(dir + "/" + c.name, c.obj);
        ToolRun run = runTool(dir, {dir + "/" + c.name, dir + "/out.3do"});
        if (!c.said) {
            EXPECT_EQ(run.status, 0) << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("allows 262144"), std::string::npos) << run.err;
    }
}

// The program divides every file coordinate by 2, truncating toward zero, and refuses a
// model with a result beyond 9557 either way; the converter refuses to write one. A triangle
// with one corner at the value on an axis, the others one unit along the other two axes.
TEST(ConvertTest, RefusesCoordinatesBeyondWhatTheProgramDraws) {
    const char AXES[] = "xyz";
    const struct { int32_t value; bool written; } cases[] = {
        {19115, true}, {-19115, true}, {19116, false}, {-19116, false}, {16777216, false},
    };
    for (const auto& c : cases)
        for (int axis = 0; axis < 3; axis++) {
            std::string dir = makeScratchDir();
            int32_t corners[3][3] = {};
            corners[0][axis] = c.value;
            corners[1][(axis + 1) % 3] = 1;
            corners[2][(axis + 2) % 3] = 1;
            std::string obj;
            for (const auto& p : corners)
                obj += "v " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\n";
            writeText(dir + "/far.obj", obj + "f 1 2 3\n");
            ToolRun run = runTool(dir, {dir + "/far.obj", dir + "/far.3do"});
            std::string what = std::to_string(c.value) + " on " + AXES[axis];
            if (c.written) {
                EXPECT_EQ(run.status, 0) << what << ": " << run.err;
                Model d = decode(dir + "/far.3do");
                ASSERT_EQ(d.vertices.size(), 3u) << what;
                EXPECT_EQ(d.vertices[0][axis], c.value) << what;
                continue;
            }
            EXPECT_EQ(run.status, 1) << what;
            EXPECT_FALSE(std::ifstream(dir + "/far.3do").good()) << what << ": a file was written";
            const int32_t loaded = c.value / 2;
            std::string said = std::string("mesh_to_3do: '") + dir + "/far.obj': vertex 0 has " + AXES[axis] +
                               " = " + std::to_string(c.value) + ", " + std::to_string(loaded) +
                               " after the program's divisor 2, outside the -9557 .. 9557 it can draw";
            EXPECT_NE(run.err.find(said), std::string::npos) << what << ": " << run.err;
        }
    // Scaled beyond it: the tetrahedron 40000 units tall reaches x = 69333.
    std::string dir = makeScratchDir();
    writeText(dir + "/tetra.obj", TETRAHEDRON_OBJ);
    ToolRun run = runTool(dir, {"--height", "40000", dir + "/tetra.obj", dir + "/tetra.3do"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("outside the -9557 .. 9557 it can draw"), std::string::npos) << run.err;
    EXPECT_FALSE(std::ifstream(dir + "/tetra.3do").good());
}

}  // namespace
