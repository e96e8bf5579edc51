/*
 * Runs a model through the loading, transform and face tests of the bunny scene without drawing
 * it, and measures the outcome. A LoadedModel comes first; poseScene then turns its mesh in the
 * program's shared working arrays and copies the result out, and countFaces compares the copies
 * with the geometry in floating point. As those arrays are shared, poses have to be taken one
 * after another. The wrap checks repeat the 32-bit arithmetic in 64 bits beside the program's own
 * calls and only report, changing no result. sceneReport chains these steps over four named angles
 * and a long sweep, while checkCoordinateLimit works from the Model alone and needs no
 * LoadedModel.
 */
#include "converters/mesh_3do/scene_check.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "effects/bunny.h"
#include "geometry/normals.h"
#include "platform/fixed_point.h"
#include "platform/pixel.h"
#include "profile/profile.h"
#include "raster/culling.h"

static bool fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Any stored word divided by a scale of at least 1 fits in 32 bits, so every coordinate of a
// model converts.
static_assert(BUNNY_LOAD_SCALE >= 1.0f, "every stored coordinate has a loaded value");

// A file coordinate as the program reads it back from the file the converter writes.
static int32_t loadedCoordinate(int32_t fileValue) {
    // A Model holds coordinates without the stored offset, so it is added back first to give
    // loadCoordinate the word as it stands in the file. With a divisor of 2, a file value of 19115
    // comes back as 9557, the half being cut off.
    int32_t coordinate = 0;
    loadCoordinate(wrapAdd(fileValue, MODEL_COORDINATE_OFFSET), BUNNY_LOAD_SCALE, coordinate);
    return coordinate;
}

// The corners of a loaded face in the file's order: the scene swapped v0 and v2.
static std::array<int32_t, 3> fileCorners(const Face& f) { return {f.v2, f.v1, f.v0}; }

// The face normal's arithmetic redone in 64 bits: true if an edge, a cross product component or
// its product with FIXED8_ONE leaves 32 bits, where the program's normal wraps.
static bool normalWraps(const LoadedModel& loaded, const Face& f) {
    // The normals were computed before the winding was reversed, while the faces passed in are
    // already reversed, so the file's order has to be restored to repeat the same subtractions.
    const std::array<int32_t, 3> c = fileCorners(f);
    const Vertex &p0 = loaded.vertices[c[0]], &p1 = loaded.vertices[c[1]], &p2 = loaded.vertices[c[2]];
    // Widening the first operand makes the whole subtraction 64-bit; widening the finished
    // difference would come too late.
    const int64_t e1[3] = {int64_t(p2.x) - p1.x, int64_t(p2.y) - p1.y, int64_t(p2.z) - p1.z};
    const int64_t e2[3] = {int64_t(p1.x) - p0.x, int64_t(p1.y) - p0.y, int64_t(p1.z) - p0.z};
    const int64_t cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                              e1[0] * e2[1] - e1[1] * e2[0]};
    // The last test is the tightest for a cross product: with FIXED8_ONE at 256, a component of
    // 8388607 still fits, but 8388608 gives 2147483648, one more than INT32_MAX.
    for (int k = 0; k < 3; k++)
        if (!fits32(e1[k]) || !fits32(e2[k]) || !fits32(cross[k]) || !fits32(cross[k] * FIXED8_ONE)) return true;
    return false;
}

// Fills the arrays, points the mesh record at them, then repeats the load steps and gathers the
// statistics. Callers have to refuse oversized models beforehand, because here too many vertices
// or faces end the process.
LoadedModel::LoadedModel(const Model& model) {
    // The program's working arrays hold MESH_CAPACITY entries; the converter refuses more.
    if (model.vertices.size() > size_t(MESH_CAPACITY) || model.faces.size() > size_t(MESH_CAPACITY)) {
        std::fprintf(stderr, "mesh_to_3do: %zu vertices and %zu faces do not fit the scene's %d\n",
                     model.vertices.size(), model.faces.size(), MESH_CAPACITY);
        std::abort();
    }
    for (const auto& v : model.vertices)
        vertices.push_back({loadedCoordinate(v[0]), loadedCoordinate(v[1]), loadedCoordinate(v[2]), 0xFFFF});
    for (const auto& f : model.faces) faces.push_back({f[0], 0, 0, f[1], 0, 0, f[2], 0, 0, 0, 0});
    mesh.vertexCount = int32_t(vertices.size());
    mesh.faceCount = int32_t(faces.size());
    // The pointers are taken only once both vectors are complete: a later push_back could move the
    // storage and leave the record pointing at freed memory.
    mesh.vertices = vertices.data();
    mesh.faces = faces.data();
    mesh.posX = BUNNY_POS_X;
    mesh.posY = BUNNY_POS_Y;
    mesh.posZ = BUNNY_POS_Z;
    // initBunny's order: the normals from the file's corners, then the corners reversed. The
    // scene draws with the face normals only (the vertex normals give the environment
    // coordinates, which the checks do not need).
    LoadFailure failure;
    // The loop below reads a normal for each face, so a failure here must end construction.
    if (!computeFaceNormals(mesh, BUNNY_FLIP_NORMALS, failure)) throw std::bad_alloc();
    reverseWinding(mesh);

    // Counts how often faces name each vertex; a face naming the same vertex twice counts twice.
    std::vector<int> uses(vertices.size(), 0);
    for (int32_t i = 0; i < mesh.faceCount; i++) {
        const Vector3& n = mesh.faceNormals[i];
        if (n.x == 0 && n.y == 0 && n.z == 0) zeroNormals++;
        if (normalWraps(*this, faces[i])) overflow = true;
        for (int32_t v : fileCorners(faces[i])) maxFacesPerVertex = std::max(maxFacesPerVertex, ++uses[v]);
    }
}

// The vectors release themselves, but the normals are a plain allocation held through the record.
// Copies of the record, such as the one in poseScene, share that pointer and must not free it.
LoadedModel::~LoadedModel() { std::free(mesh.faceNormals); }

// Stops at the first vertex out of range, in file order and x before y before z; error is left
// untouched when all fit.
bool checkCoordinateLimit(const Model& model, std::string& error) {
    const char axes[] = "xyz";
    for (size_t i = 0; i < model.vertices.size(); i++)
        for (int k = 0; k < 3; k++) {
            int32_t loaded = loadedCoordinate(model.vertices[i][k]);
            // Both ends of the range are allowed. With a limit of 9557 and a divisor of 2, 19115
            // passes as 9557 and 19116 fails as 9558.
            if (loaded >= -MESH_COORDINATE_LIMIT && loaded <= MESH_COORDINATE_LIMIT) continue;
            char reason[256];
            std::snprintf(reason, sizeof reason,
                          "vertex %zu has %c = %d, %d after the program's divisor %g, outside the -%d .. %d it can "
                          "draw (a smaller --height or another --center may fit)",
                          i, axes[k], model.vertices[i][k], loaded, double(BUNNY_LOAD_SCALE), MESH_COORDINATE_LIMIT,
                          MESH_COORDINATE_LIMIT);
            error = reason;
            return false;
        }
    return true;
}

// The turn, the move and the projection's products redone in 64 bits from the program's own
// rotation terms and position: true if a product or a sum leaves 32 bits, where the program's
// arithmetic wraps. The normals, at most FIXED8_ONE long, are turned without wrapping.
static bool transformWraps(const Mesh& mesh) {
    // The mesh must already carry the angles of the pose, since the rotation is built from them.
    const Rotation r = buildRotation(mesh);
    const int64_t move[3] = {int64_t(mesh.posX * float(FIXED8_ONE)), int64_t(mesh.posY * float(FIXED8_ONE)),
                             int64_t(mesh.posZ * float(FIXED8_ONE))};
    for (int32_t i = 0; i < mesh.vertexCount; i++) {
        const Vertex& v = mesh.vertices[i];
        const int64_t p[3] = {v.x, v.y, v.z};
        int64_t out[3];
        for (int row = 0; row < 3; row++) {
            int64_t sum = 0;
            for (int k = 0; k < 3; k++) {
                int64_t product = int64_t(r.m[row][k]) * p[k];
                sum += product;
                // Partial sums are tested too, not just the total: products of 2000000000,
                // 1000000000 and -1500000000 add up to a value that fits, but the sum after two of
                // them does not.
                if (!fits32(product) || !fits32(sum)) return true;
            }
            out[row] = sum + move[row];
            if (!fits32(out[row])) return true;
        }
        // Only a vertex in front of the eye is projected, so the products of the others do not
        // count as wrapping.
        if (out[2] > 0 && (!fits32(out[0] * FIXED8_ONE) || !fits32(out[1] * FIXED8_ONE))) return true;
    }
    return false;
}

ScenePose poseScene(const LoadedModel& loaded, float angleY) {
    // The same arrays; only the angles change from pose to pose, as in renderBunny.
    Mesh mesh = loaded.mesh;
    mesh.angleX = BUNNY_ANGLE_X;
    mesh.angleY = angleY;
    const int32_t n = mesh.vertexCount;
    for (int32_t i = 0; i < n; i++) screenVertices[i].x = screenVertices[i].y = 0;
    transformMesh(mesh);
    rotateFaceNormals(mesh);

    ScenePose pose;
    pose.angleY = angleY;
    // Only the first n entries belong to this model. Copying them lets a pose outlive the next
    // call, which overwrites the arrays.
    pose.view.assign(transformedVertices, transformedVertices + n);
    pose.screen.assign(screenVertices, screenVertices + n);
    pose.faceNormals.assign(rotatedFaceNormals, rotatedFaceNormals + mesh.faceCount);
    // The limits start at the opposite extremes so that the first vertex replaces them. A vertex
    // at or behind the eye takes part with its (0, 0) and can stretch the screen range to include
    // that point.
    pose.minViewZ = INT32_MAX;
    pose.screenMin[0] = pose.screenMin[1] = INT32_MAX;
    pose.screenMax[0] = pose.screenMax[1] = INT32_MIN;
    for (int32_t i = 0; i < n; i++) {
        pose.minViewZ = std::min(pose.minViewZ, pose.view[i].z);
        const int32_t s[2] = {pose.screen[i].x, pose.screen[i].y};
        for (int k = 0; k < 2; k++) {
            pose.screenMin[k] = std::min(pose.screenMin[k], s[k]);
            pose.screenMax[k] = std::max(pose.screenMax[k], s[k]);
        }
    }
    pose.overflow = transformWraps(mesh);
    return pose;
}

// Judges each face twice: by the true angle between its normal and the eye ray, in the file's
// corner order, and by the program's two tests, in the reversed order it draws with.
FaceCounts countFaces(const LoadedModel& loaded, const ScenePose& pose) {
    FaceCounts counts;
    for (size_t i = 0; i < loaded.faces.size(); i++) {
        const Face& f = loaded.faces[i];
        const std::array<int32_t, 3> corners = fileCorners(f);
        double p[3][3];
        for (int k = 0; k < 3; k++) {
            const Vertex& v = pose.view[corners[k]];
            p[k][0] = v.x;
            p[k][1] = v.y;
            p[k][2] = v.z;
        }
        double u[3], v[3], mid[3];
        for (int c = 0; c < 3; c++) {
            u[c] = p[1][c] - p[0][c];
            v[c] = p[2][c] - p[0][c];
            // The eye is the origin of the view coordinates, so the face's midpoint is also the
            // ray from the eye to the face.
            mid[c] = (p[0][c] + p[1][c] + p[2][c]) / 3;
        }
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        double lengths = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) *
                         std::sqrt(mid[0] * mid[0] + mid[1] * mid[1] + mid[2] * mid[2]);
        // A face without area, or with its midpoint exactly at the eye, has no angle; it is left
        // out of both the front and back counts, which may therefore add up to less than the face
        // count.
        if (lengths == 0) continue;
        // Corners (0, 0, 10), (0, 2, 10) and (2, 0, 10) give the normal (0, 0, -4) and the
        // midpoint (0.67, 0.67, 10): -40 / 40.18 is about -0.996, a face turned almost straight to
        // the eye.
        double cosine = (n[0] * mid[0] + n[1] * mid[1] + n[2] * mid[2]) / lengths;
        // The render pass's tests on the program's values.
        const ScreenVertex &a = pose.screen[f.v0], &b = pose.screen[f.v1], &c = pose.screen[f.v2];
        bool normal = normalKeeps(pose.faceNormals[i]);
        bool winding = windingKeeps(a, b, c);
        int64_t w = windingCross(a, b, c);
        // A face seen exactly edge-on has cosine 0 and counts as facing away.
        if (cosine < 0) {
            counts.front++;
            counts.frontNormal += normal;
            counts.frontWinding += winding;
            counts.frontBoth += normal && winding;
            counts.frontCollapsed += w == 0;
            counts.frontReversed += w > 0;
            // The winding value is twice the signed area of the screen triangle, so -12 means 6
            // square pixels. Its sign is dropped, so a face that rounding turned over still adds
            // to the total and lowers the passing share.
            double area = std::fabs(double(w)) / 2;
            counts.frontArea += area;
            if (normal && winding) counts.frontAreaBoth += area;
            if (!normal) counts.worstNormalMiss = std::max(counts.worstNormalMiss, -cosine);
        } else {
            counts.back++;
            counts.backNormal += normal;
            counts.backWinding += winding;
        }
    }
    return counts;
}

// Adds up the signed tetrahedra between the origin and each face. On a closed surface the parts
// outside the solid cancel, wherever the origin lies; on an open one the result depends on the
// origin.
double signedVolume(const LoadedModel& loaded) {
    double volume = 0;
    for (const Face& f : loaded.faces) {
        const std::array<int32_t, 3> corners = fileCorners(f);
        const Vertex& a = loaded.vertices[corners[0]];
        const Vertex& b = loaded.vertices[corners[1]];
        const Vertex& c = loaded.vertices[corners[2]];
        // Corners (6, 0, 0), (0, 6, 0) and (0, 0, 6) give 6 * 36 / 6 = 36; swapping two of them
        // gives -36.
        volume += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                   double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                   double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) / 6;
    }
    return volume;
}

// The attribute lets the compiler check the arguments against the format, as it does for printf.
static void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void appendf(std::string& out, const char* format, ...) {
    // One call adds at most 511 characters, so longer text has to be split over several calls.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

std::string sceneReport(const Model& model) {
    std::string out;
    const LoadedModel loaded(model);
    appendf(out, "model: %zu vertices, %zu edges, %zu faces\n", model.vertices.size(), model.edges.size(),
            model.faces.size());
    appendf(out, "loaded (divisor %g): %ld faces with a zero normal, at most %d faces on one vertex%s\n",
            double(BUNNY_LOAD_SCALE), loaded.zeroNormals, loaded.maxFacesPerVertex,
            loaded.maxFacesPerVertex > 255 ? " (OVER 255)" : "");
    appendf(out, "signed volume %.0f: corners run %s seen from outside\n", signedVolume(loaded),
            signedVolume(loaded) > 0 ? "counter-clockwise" : "CLOCKWISE");

    const double pi = 3.14159265358979323846;
    const struct { const char* name; double angle; } poses[] = {
        {"angleY 0", 0}, {"quarter turn", -pi / 2}, {"half turn", -pi}, {"three quarters", -3 * pi / 2}};
    for (const auto& named : poses) {
        ScenePose pose = poseScene(loaded, float(named.angle));
        FaceCounts c = countFaces(loaded, pose);
        // Both end pixels belong to the size, hence the + 1: x 10..19 is 10 pixels wide.
        appendf(out, "%s: screen x %d..%d, y %d..%d (%d x %d px on %d x %d), nearest z %.1f\n", named.name,
                pose.screenMin[0], pose.screenMax[0], pose.screenMin[1], pose.screenMax[1],
                pose.screenMax[0] - pose.screenMin[0] + 1, pose.screenMax[1] - pose.screenMin[1] + 1, SCREEN_WIDTH,
                SCREEN_HEIGHT, pose.minViewZ / double(FIXED8_ONE));
        appendf(out, "  %ld faces towards the eye: %ld pass the normal test, %ld the winding test, %ld both;"
                " %ld collapse on the screen, %ld wound backwards\n", c.front, c.frontNormal, c.frontWinding,
                c.frontBoth, c.frontCollapsed, c.frontReversed);
        appendf(out, "  they cover %.0f square pixels, %.2f%% of it passing both tests; the normal test misses"
                " faces up to |cos| %.4f\n", c.frontArea, 100 * c.frontAreaBoth / c.frontArea, c.worstNormalMiss);
        appendf(out, "  %ld faces away: %ld pass the normal test, %ld the winding test\n", c.back, c.backNormal,
                c.backWinding);
    }

    // Every pose of a whole turn, and the poses of the bunny test's frames in both builds.
    std::vector<float> angles;
    // Half-degree steps from 0 down to -359.5 degrees; with the 80 and 800 frames below, the sweep
    // has 1600 poses.
    for (int i = 0; i < 720; i++) angles.push_back(float(-i * pi / 360));
    for (int32_t frame = 12500; frame < 12580; frame++) angles.push_back(bunnyAngleY(frame));
    for (int32_t frame = 37500; frame < 38300; frame++) angles.push_back(bunnyAngleY(frame));
    int32_t nearest = INT32_MAX, widest = 0;
    int32_t lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
    // Starting from the load's own result makes the final verdict cover the normals as well as the
    // poses.
    bool overflow = loaded.overflow;
    double worstShare = 1, worstCosine = 0;
    for (float angle : angles) {
        ScenePose pose = poseScene(loaded, angle);
        nearest = std::min(nearest, pose.minViewZ);
        for (int k = 0; k < 2; k++) {
            // This is the largest width or height within a single pose, whereas lo and hi span all
            // poses together: x 0..10 in one and 50..60 in another give a spread of 10 but a range
            // of 0..60.
            widest = std::max(widest, pose.screenMax[k] - pose.screenMin[k]);
            lo[k] = std::min(lo[k], pose.screenMin[k]);
            hi[k] = std::max(hi[k], pose.screenMax[k]);
        }
        overflow = overflow || pose.overflow;
        FaceCounts c = countFaces(loaded, pose);
        // A pose whose front faces cover no area has no share to compare, and dividing would give
        // no number.
        if (c.frontArea > 0) worstShare = std::min(worstShare, c.frontAreaBoth / c.frontArea);
        worstCosine = std::max(worstCosine, c.worstNormalMiss);
    }
    appendf(out, "all %zu poses: nearest z %.1f model units, screen x %d..%d, y %d..%d, widest spread %d px,"
            " 32-bit overflow %s\n", angles.size(), nearest / double(FIXED8_ONE), lo[0], hi[0], lo[1], hi[1], widest,
            overflow ? "YES" : "none");
    appendf(out, "  least share of the area towards the eye passing both tests %.2f%%, normal test misses"
            " faces up to |cos| %.4f\n", 100 * worstShare, worstCosine);
    return out;
}
