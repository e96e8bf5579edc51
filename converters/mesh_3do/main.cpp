// mesh_to_3do: converts a mesh file (OBJ, PLY, STL and the other formats Assimp reads)
// into the benchmark's ".3do" model file.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "converters/mesh_3do/import_mesh.h"
#include "converters/mesh_3do/model_file.h"
#include "converters/mesh_3do/placement.h"
#include "converters/mesh_3do/preview.h"
#include "converters/mesh_3do/scene_check.h"

// Has to be kept in step with main by hand: the option names, the order in which placeMesh applies
// the placement, and the exit statuses 0, 1 and 2.
static const char USAGE[] =
    "usage: mesh_to_3do [options] INPUT OUTPUT.3do\n"
    "Converts a mesh file that the Assimp library reads (OBJ, PLY, STL, ...) into a .3do model:\n"
    "polygons are triangulated, vertices at identical positions joined, triangles without area\n"
    "dropped, the faces' corner order kept, and each undirected edge written once.\n"
    "Coordinates are rounded to whole file units.\n"
    "\n"
    "Placement, applied in this order:\n"
    "  --up AXIS        source axis that points up: x, y, z, -x, -y or -z (default y)\n"
    "  --turn DEGREES   turn about the vertical axis, counter-clockwise seen from above\n"
    "  --height UNITS   scale uniformly so that the model is UNITS tall\n"
    "  --center X,Y,Z   move the centre of the model's bounding box to this point\n"
    "\n"
    "Checks:\n"
    "  --report         print how the model fares in the bunny scene (projection, face tests)\n"
    "  --preview FILE   write flat-shaded views at angle 0 and a quarter turn as a PPM file\n"
    "  --help           show this text\n"
    "\n"
    "Exit status: 0 done, 1 unreadable or unsuitable input or failed write, 2 wrong usage.\n";

// Returns the exit status as well as printing, so that main can leave with a single return
// statement. The second text is the offending argument, or empty when there is none to show.
static int usageError(const char* message, const char* what) {
    std::fprintf(stderr, "mesh_to_3do: %s%s\n", message, what);
    std::fprintf(stderr, "Try 'mesh_to_3do --help'.\n");
    return 2;
}

// Accepts the text only if strtod consumes all of it: "12" passes, while "12cm" and "" do not.
// errno is cleared first because strtod sets it on a range error but does not reset it on success;
// isfinite then turns away "inf" and "nan", which strtod itself accepts.
static bool parseNumber(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(value);
}

// Takes exactly three numbers. For "1,2,3" the rounds parse "1", "2" and "3", with rest shrinking
// to "2,3" and then "3". On failure, point may already hold the earlier numbers.
static bool parsePoint(const char* text, double point[3]) {
    std::string rest = text;
    for (int k = 0; k < 3; k++) {
        size_t comma = rest.find(',');
        // The first two rounds need a comma and the last must not find one, so both "1,2" and
        // "1,2,3,4" are refused.
        if ((k < 2) != (comma != std::string::npos)) return false;
        std::string part = k < 2 ? rest.substr(0, comma) : rest;
        if (!parseNumber(part.c_str(), point[k])) return false;
        if (k < 2) rest = rest.substr(comma + 1);
    }
    return true;
}

int main(int argc, char** argv) {
    Placement placement;
    bool report = false;
    const char* previewPath = nullptr;
    const char* paths[2] = {nullptr, nullptr};
    int pathCount = 0;

    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // Options that take a value are checked here in one place, so each argv[++i] below stays
        // inside the array. A new option with a value must be added to this list too.
        bool takesValue = arg == "--up" || arg == "--turn" || arg == "--height" || arg == "--center" ||
                          arg == "--preview";
        if (takesValue && i + 1 >= argc) return usageError("missing value after ", argv[i]);
        if (arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--report") {
            report = true;
        } else if (arg == "--up") {
            // The value is consumed here and never looked at as an option itself, which is what
            // lets "-x", or a negative number after --turn, follow an option.
            placement.up = argv[++i];
            if (!isAxisName(placement.up)) return usageError("--up takes x, y, z, -x, -y or -z, not ", argv[i]);
        } else if (arg == "--turn") {
            if (!parseNumber(argv[++i], placement.turnDegrees))
                return usageError("--turn takes a number of degrees, not ", argv[i]);
        } else if (arg == "--height") {
            if (!parseNumber(argv[++i], placement.height) || placement.height <= 0)
                return usageError("--height takes a number above 0, not ", argv[i]);
        } else if (arg == "--center") {
            placement.center = true;
            if (!parsePoint(argv[++i], placement.centerAt))
                return usageError("--center takes three numbers X,Y,Z, not ", argv[i]);
        } else if (arg == "--preview") {
            previewPath = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short to count as an option and is taken as a file name.
            return usageError("unknown option ", argv[i]);
        } else if (pathCount < 2) {
            paths[pathCount++] = argv[i];
        } else {
            return usageError("too many file names: ", argv[i]);
        }
    }
    if (pathCount < 2) return usageError("needs an input and an output file", "");

    SourceMesh source;
    ImportStats stats;
    std::string error;
    if (!importMesh(paths[0], source, stats, error)) {
        std::fprintf(stderr, "mesh_to_3do: cannot read '%s': %s\n", paths[0], error.c_str());
        return 1;
    }
    // Checked after welding and dropping, so the counts are those that would be written, not those
    // of the input file.
    if (source.positions.size() > size_t(MESH_CAPACITY) || source.faces.size() > size_t(MESH_CAPACITY)) {
        std::fprintf(stderr, "mesh_to_3do: '%s' has %zu vertices and %zu faces; the format allows %d of each\n",
                     paths[0], source.positions.size(), source.faces.size(), MESH_CAPACITY);
        return 1;
    }
    Model model;
    // The order matters: checkCoordinateLimit looks at the rounded vertices, so it runs only if
    // placeMesh has succeeded. Either one leaves its reason in error.
    if (!placeMesh(source, placement, model, error) || !checkCoordinateLimit(model, error)) {
        std::fprintf(stderr, "mesh_to_3do: '%s': %s\n", paths[0], error.c_str());
        return 1;
    }
    // Has to follow placeMesh, which resets the whole model and fills in the faces that the edges
    // are taken from.
    buildEdges(model);

    // The model is written before the report and the preview, so if the preview fails the exit
    // status is 1 but the model file is already in place.
    if (!writeModelFile(paths[1], model)) {
        std::fprintf(stderr, "mesh_to_3do: cannot write '%s': %s\n", paths[1], std::strerror(errno));
        return 1;
    }
    std::printf("mesh_to_3do: wrote '%s': %zu vertices, %zu edges, %zu faces", paths[1], model.vertices.size(),
                model.edges.size(), model.faces.size());
    std::printf(" (%ld triangles read, %ld without area dropped, %ld points and lines dropped)\n",
                stats.inputTriangles, stats.droppedDegenerate, stats.droppedPrimitives);
    if (report) std::fputs(sceneReport(model).c_str(), stdout);
    if (previewPath && !writePreview(previewPath, model)) {
        std::fprintf(stderr, "mesh_to_3do: cannot write '%s': %s\n", previewPath, std::strerror(errno));
        return 1;
    }
    return 0;
}
