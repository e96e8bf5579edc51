/*
 * Applies a Placement to the source positions in floating point and rounds once at the end, so
 * rounding errors do not build up from step to step. The turns come first because height and
 * centre are measured on the bounding box of the turned mesh. The faces are copied unchanged,
 * since vertices keep their order and number.
 */
#include "converters/mesh_3do/placement.h"

#include <cmath>
#include <cstdint>

using Position = std::array<double, 3>;

bool isAxisName(const std::string& name) {
    return name == "x" || name == "y" || name == "z" || name == "-x" || name == "-y" || name == "-z";
}

// Proper rotations (no mirror), so that the faces' corner order keeps its meaning.
static Position turnUp(const Position& p, const std::string& up) {
    // Each case carries the named axis to +y: with "x", the point (1,0,0) becomes (0,1,0).
    double x = p[0], y = p[1], z = p[2];
    if (up == "x") return {-y, x, z};
    if (up == "-x") return {y, -x, z};
    if (up == "z") return {x, z, -y};
    if (up == "-z") return {x, -z, y};
    if (up == "-y") return {x, -y, -z};
    return p;
}

bool placeMesh(const SourceMesh& mesh, const Placement& placement, Model& model, std::string& error) {
    const double pi = 3.14159265358979323846;
    double turn = placement.turnDegrees * pi / 180.0;
    double c = std::cos(turn), s = std::sin(turn);

    std::vector<Position> placed;
    placed.reserve(mesh.positions.size());
    for (const Position& source : mesh.positions) {
        Position p = turnUp(source, placement.up);
        // Counter-clockwise about +y seen from above: +z goes towards +x.
        placed.push_back({c * p[0] + s * p[2], p[1], -s * p[0] + c * p[2]});
    }

    // Needs at least one position; importMesh refuses a mesh without triangles.
    Position lo = placed[0], hi = placed[0];
    for (const Position& p : placed)
        for (int k = 0; k < 3; k++) {
            lo[k] = std::fmin(lo[k], p[k]);
            hi[k] = std::fmax(hi[k], p[k]);
        }
    double scale = 1.0;
    if (placement.height > 0) {
        // A flat mesh would otherwise divide by zero below.
        if (hi[1] - lo[1] <= 0) {
            error = "the mesh has no height to scale";
            return false;
        }
        scale = placement.height / (hi[1] - lo[1]);
    }
    Position shift = {0, 0, 0};
    // The box is measured before scaling, so its centre is scaled here: from 0 to 10 at scale 2
    // with target 5, the shift is 5 - 10 = -5.
    if (placement.center)
        for (int k = 0; k < 3; k++) shift[k] = placement.centerAt[k] - scale * (lo[k] + hi[k]) / 2;

    // The stored value is coordinate + MODEL_COORDINATE_OFFSET and must fit in 32 bits.
    const double most = double(INT32_MAX - MODEL_COORDINATE_OFFSET);
    const double least = double(INT32_MIN) + MODEL_COORDINATE_OFFSET;
    model = Model();
    model.vertices.reserve(placed.size());
    for (const Position& p : placed) {
        std::array<int32_t, 3> v;
        for (int k = 0; k < 3; k++) {
            double value = std::round(scale * p[k] + shift[k]);
            // Tested before the cast, because converting a double outside the range of int32_t is
            // undefined. Written as a negated range so that a NaN fails too.
            if (!(value >= least && value <= most)) {
                error = "a coordinate does not fit the file format";
                return false;
            }
            v[k] = int32_t(value);
        }
        model.vertices.push_back(v);
    }
    model.faces = mesh.faces;
    return true;
}
