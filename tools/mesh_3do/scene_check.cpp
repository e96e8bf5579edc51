/*
 * Reproduces in integer arithmetic how a scene program loads, turns and projects a mesh, and
 * measures how well its two tests for visible faces agree with a double-precision reference.
 * loadForScene scales the vertices and derives face normals, poseScene turns both for one angle
 * and projects the vertices, and countFaces compares the tests with the reference. Overflow is
 * flagged and carried along instead of stopping the work. sceneReport runs this chain for four
 * poses in detail and for many more in summary, while checkCoordinateLimit works on the unscaled
 * model alone.
 */
#include "tools/mesh_3do/scene_check.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "geometry/mesh.h"

static bool fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Rotation terms x 256, truncated, from single-precision sines and cosines:
// R = Rz Ry Rx, so x is turned first.
static void buildRotation(float ax, float ay, float az, int32_t m[3][3]) {
    float cx = std::cos(ax), sx = std::sin(ax);
    float cy = std::cos(ay), sy = std::sin(ay);
    float cz = std::cos(az), sz = std::sin(az);
    float t[3][3] = {
        {cy * cz, (sx * sy) * cz - cx * sz, sx * sz + (cx * sy) * cz},
        {cy * sz, (sx * sy) * sz + cx * cz, (cx * sy) * sz - sx * cz},
        {-sy, sx * cy, cx * cy},
    };
    // The cast truncates towards zero, so 0.999 (255.74 after scaling) becomes 255 and -0.999
    // becomes -255. Whatever applyRow makes with this matrix carries the factor 256.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) m[r][c] = int32_t(t[r][c] * 256.0f);
}

// One row of the matrix applied in 64 bits; wrap-around of the 32-bit version is flagged.
static int32_t applyRow(const int32_t row[3], const std::array<int32_t, 3>& v, bool& overflow) {
    // Products and partial sums are tested one by one, so a wrap that a later term would cancel is
    // still flagged: 2^31 - 1, plus 1, minus 1 ends in range but sets overflow.
    int64_t sum = 0;
    for (int k = 0; k < 3; k++) {
        int64_t product = int64_t(row[k]) * v[k];
        if (!fits32(product)) overflow = true;
        sum += product;
        if (!fits32(sum)) overflow = true;
    }
    return int32_t(sum);
}

// Scales a vector to length 256, dividing by its truncated length: (3, 4, 0) has length 5 and
// gives (153, 204, 0). Short vectors can come out longer, as (1, 1, 0) has its length cut to 1 and
// gives (256, 256, 0).
static std::array<int32_t, 3> normalize256(int64_t x, int64_t y, int64_t z, bool& overflow) {
    double s = double(x) * double(x) + double(y) * double(y) + double(z) * double(z);
    int64_t len = int64_t(std::sqrt(s));
    // Integer components make a non-zero vector at least 1 long, so only the zero vector ends
    // here, before it could divide by zero below.
    if (len == 0) return {0, 0, 0};
    if (!fits32(x * 256) || !fits32(y * 256) || !fits32(z * 256)) overflow = true;
    return {int32_t(x * 256 / len), int32_t(y * 256 / len), int32_t(z * 256 / len)};
}

// Normals come from the truncated vertices, so a small face can lose its area here although the
// model gives it one. Each face index must name an existing vertex. Faces and normals keep the
// same order, which lets passesNormalTest look a face up by its index.
LoadedModel loadForScene(const Model& model) {
    LoadedModel loaded;
    for (const auto& v : model.vertices) {
        std::array<int32_t, 3> p;
        // With a divisor of 2, 7 becomes 3 and -7 becomes -3.
        for (int k = 0; k < 3; k++) p[k] = int32_t(float(v[k]) / SCENE_LOAD_SCALE);
        loaded.vertices.push_back(p);
    }
    loaded.faces = model.faces;
    std::vector<int> uses(model.vertices.size(), 0);
    for (const auto& f : model.faces) {
        const auto& p0 = loaded.vertices[f[0]];
        const auto& p1 = loaded.vertices[f[1]];
        const auto& p2 = loaded.vertices[f[2]];
        int64_t e1[3], e2[3];
        for (int k = 0; k < 3; k++) {
            // The edge order makes the normal point inwards for corners that run counter-clockwise
            // seen from outside. Corners (0,0,0), (10,0,0), (0,10,0) give e1 = (-10,10,0) and e2 =
            // (10,0,0), so the cross product is (0,0,-100) and the normal (0,0,-256).
            e1[k] = int64_t(p2[k]) - p1[k];
            e2[k] = int64_t(p1[k]) - p0[k];
        }
        int64_t cx = e1[1] * e2[2] - e1[2] * e2[1];
        int64_t cy = e1[2] * e2[0] - e1[0] * e2[2];
        int64_t cz = e1[0] * e2[1] - e1[1] * e2[0];
        for (int64_t c : {e1[0], e1[1], e1[2], e2[0], e2[1], e2[2], cx, cy, cz})
            if (!fits32(c)) loaded.overflow = true;
        auto n = normalize256(cx, cy, cz, loaded.overflow);
        if (n[0] == 0 && n[1] == 0 && n[2] == 0) loaded.zeroNormals++;
        loaded.faceNormals.push_back(n);
        // Each corner adds one use to its vertex, so the running maximum needs no second pass.
        for (int32_t i : f) loaded.maxFacesPerVertex = std::max(loaded.maxFacesPerVertex, ++uses[i]);
    }
    return loaded;
}

// Stops at the first coordinate out of range; error is written only in that case.
bool checkCoordinateLimit(const Model& model, std::string& error) {
    const char axes[] = "xyz";
    for (size_t i = 0; i < model.vertices.size(); i++)
        for (int k = 0; k < 3; k++) {
            // The program's division: in double precision, then truncated.
            int64_t loaded = int64_t(std::trunc(double(model.vertices[i][k]) / double(SCENE_LOAD_SCALE)));
            // The limit applies after truncation: with a divisor of 2, a file value of twice the
            // limit plus 1 still passes.
            if (loaded >= -MESH_COORDINATE_LIMIT && loaded <= MESH_COORDINATE_LIMIT) continue;
            char reason[256];
            std::snprintf(reason, sizeof reason,
                          "vertex %zu has %c = %d, %lld after the program's divisor %g, outside the -%d .. %d it can "
                          "draw (a smaller --height or another --center may fit)",
                          i, axes[k], model.vertices[i][k], (long long)loaded, double(SCENE_LOAD_SCALE),
                          MESH_COORDINATE_LIMIT, MESH_COORDINATE_LIMIT);
            error = reason;
            return false;
        }
    return true;
}

ScenePose poseScene(const LoadedModel& loaded, float angleY, const SceneScreen& screen) {
    ScenePose pose;
    pose.angleY = angleY;
    int32_t m[3][3];
    buildRotation(SCENE_ANGLE_X, angleY, 0.0f, m);
    const int32_t tx = 0;
    // The turned coordinates are x 256, so the offsets need the same factor before they can be
    // added.
    const int32_t ty = int32_t(SCENE_POS_Y * 256.0f);
    const int32_t tz = int32_t(SCENE_POS_Z * 256.0f);
    // Each bound starts at the opposite extreme, so the first vertex replaces it; a model without
    // vertices leaves them as they are.
    pose.minViewZ = INT32_MAX;
    pose.screenMin[0] = pose.screenMin[1] = INT32_MAX;
    pose.screenMax[0] = pose.screenMax[1] = INT32_MIN;
    for (const auto& v : loaded.vertices) {
        int64_t x = int64_t(applyRow(m[0], v, pose.overflow)) + tx;
        int64_t y = int64_t(applyRow(m[1], v, pose.overflow)) + ty;
        int64_t z = int64_t(applyRow(m[2], v, pose.overflow)) + tz;
        if (!fits32(x) || !fits32(y) || !fits32(z)) pose.overflow = true;
        pose.view.push_back({int32_t(x), int32_t(y), int32_t(z)});
        pose.minViewZ = std::min(pose.minViewZ, int32_t(z));
        std::array<int32_t, 2> s = {0, 0};
        // A vertex level with the eye or behind it cannot be divided by its depth; it keeps the
        // position (0, 0), which also enters the screen bounds.
        if (z > 0) {
            if (!fits32(x * 256) || !fits32(y * 256)) pose.overflow = true;
            // The factor 256 in x and z cancels, so the other 256 sets the scale in pixels: a
            // point with x equal to half of z lands 128 pixels from the centre column.
            s = {int32_t(x * 256 / z + screen.width / 2), int32_t(y * 256 / z + screen.height / 2)};
        }
        pose.screen.push_back(s);
        for (int k = 0; k < 2; k++) {
            pose.screenMin[k] = std::min(pose.screenMin[k], s[k]);
            pose.screenMax[k] = std::max(pose.screenMax[k], s[k]);
        }
    }
    // Normals are directions, so they are turned without the offset. Only the z row is needed,
    // because the normal test looks at nothing but the sign of z.
    for (const auto& n : loaded.faceNormals) pose.normalZ.push_back(applyRow(m[2], n, pose.overflow));
    return pose;
}

// Depth grows away from the eye and the loaded normals point inwards, so a z of zero or more marks
// a face turned towards the eye. Zero normals pass as well.
bool passesNormalTest(const ScenePose& pose, size_t face) { return pose.normalZ[face] >= 0; }

// Twice the signed area of the face on the screen, taken with the corners in reverse file order.
// Screen corners (0,0), (10,0), (0,10) give 100, and swapping the last two gives -100.
int64_t windingValue(const ScenePose& pose, const std::array<int32_t, 3>& fileFace) {
    const auto& a = pose.screen[fileFace[2]];
    const auto& b = pose.screen[fileFace[1]];
    const auto& c = pose.screen[fileFace[0]];
    return (int64_t(a[0]) - b[0]) * (int64_t(c[1]) - b[1]) - (int64_t(a[1]) - b[1]) * (int64_t(c[0]) - b[0]);
}

// The comparison is strict, so a face that collapses to a line or a point on the screen fails.
bool passesWindingTest(const ScenePose& pose, const std::array<int32_t, 3>& fileFace) {
    return windingValue(pose, fileFace) < 0;
}

// The reference is the angle between the face's outward normal and the line from the eye, which
// sits at the origin of the view coordinates. It presumes counter-clockwise corners seen from
// outside, the order that signedVolume reveals.
FaceCounts countFaces(const LoadedModel& loaded, const ScenePose& pose) {
    FaceCounts counts;
    for (size_t i = 0; i < loaded.faces.size(); i++) {
        const auto& f = loaded.faces[i];
        double p[3][3];
        for (int k = 0; k < 3; k++)
            for (int c = 0; c < 3; c++) p[k][c] = pose.view[f[k]][c];
        double u[3], v[3], mid[3];
        for (int c = 0; c < 3; c++) {
            u[c] = p[1][c] - p[0][c];
            v[c] = p[2][c] - p[0][c];
            mid[c] = (p[0][c] + p[1][c] + p[2][c]) / 3;
        }
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        double lengths = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) *
                         std::sqrt(mid[0] * mid[0] + mid[1] * mid[1] + mid[2] * mid[2]);
        // A face without area has no direction, so it counts neither as front nor as back; front
        // plus back can be less than the number of faces.
        if (lengths == 0) continue;
        double cosine = (n[0] * mid[0] + n[1] * mid[1] + n[2] * mid[2]) / lengths;
        bool normal = passesNormalTest(pose, i);
        int64_t w = windingValue(pose, f);
        bool winding = w < 0;
        // A negative cosine means that the normal points back at the eye; an edge-on face with
        // cosine 0 falls into the other group.
        if (cosine < 0) {
            counts.front++;
            counts.frontNormal += normal;
            counts.frontWinding += winding;
            counts.frontBoth += normal && winding;
            // Whole-pixel corners can flatten or flip a thin face that the reference sees from the
            // front; these two counters keep such cases apart.
            counts.frontCollapsed += w == 0;
            counts.frontReversed += w > 0;
            double area = std::fabs(double(w)) / 2;
            counts.frontArea += area;
            if (normal && winding) counts.frontAreaBoth += area;
            // Keeps the most directly facing front face that the normal test rejects; a value near
            // 0 means that only nearly edge-on faces are lost.
            if (!normal) counts.worstNormalMiss = std::max(counts.worstNormalMiss, -cosine);
        } else {
            counts.back++;
            counts.backNormal += normal;
            counts.backWinding += winding;
        }
    }
    return counts;
}

// Adds up the signed tetrahedra between the origin and each face. In a closed mesh the parts
// outside the body cancel, so the sign tells the corner order: (6,0,0), (0,6,0), (0,0,6)
// contributes 216 / 6 = 36.
double signedVolume(const LoadedModel& loaded) {
    double volume = 0;
    for (const auto& f : loaded.faces) {
        const auto& a = loaded.vertices[f[0]];
        const auto& b = loaded.vertices[f[1]];
        const auto& c = loaded.vertices[f[2]];
        volume += (double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
                   double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
                   double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0])) / 6;
    }
    return volume;
}

// The attribute lets the compiler check the arguments against the format string, which is
// parameter 2 with its values from parameter 3 on.
static void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void appendf(std::string& out, const char* format, ...) {
    // vsnprintf cuts a longer text to 511 characters, so one call should append no more than that.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

std::string sceneReport(const Model& model) {
    std::string out;
    LoadedModel loaded = loadForScene(model);
    const SceneScreen screen;
    appendf(out, "model: %zu vertices, %zu edges, %zu faces\n", model.vertices.size(), model.edges.size(),
            model.faces.size());
    appendf(out, "loaded (divisor 2): %ld faces with a zero normal, at most %d faces on one vertex%s\n",
            loaded.zeroNormals, loaded.maxFacesPerVertex, loaded.maxFacesPerVertex > 255 ? " (OVER 255)" : "");
    appendf(out, "signed volume %.0f: corners run %s seen from outside\n", signedVolume(loaded),
            signedVolume(loaded) > 0 ? "counter-clockwise" : "CLOCKWISE");

    const double pi = 3.14159265358979323846;
    const struct { const char* name; double angle; } poses[] = {
        {"angleY 0", 0}, {"quarter turn", -pi / 2}, {"half turn", -pi}, {"three quarters", -3 * pi / 2}};
    for (const auto& named : poses) {
        ScenePose pose = poseScene(loaded, float(named.angle), screen);
        FaceCounts c = countFaces(loaded, pose);
        appendf(out, "%s: screen x %d..%d, y %d..%d (%d x %d px on %d x %d), nearest z %.1f\n", named.name,
                pose.screenMin[0], pose.screenMax[0], pose.screenMin[1], pose.screenMax[1],
                pose.screenMax[0] - pose.screenMin[0] + 1, pose.screenMax[1] - pose.screenMin[1] + 1, screen.width,
                screen.height, pose.minViewZ / 256.0);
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
    // Half-degree steps, which with the 80 and 800 frames below make 1600 poses.
    for (int i = 0; i < 720; i++) angles.push_back(float(-i * pi / 360));
    // The angles are not reduced to one turn, so the sines are taken of the large values
    // themselves; frame 12500 gives -1562.5, which a float holds exactly.
    for (int frame = 12500; frame < 12580; frame++) angles.push_back(float(-frame * 0.125));
    for (int frame = 37500; frame < 38300; frame++) angles.push_back(float(-frame * 0.125));
    int32_t nearest = INT32_MAX, widest = 0;
    int32_t lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
    // Starts from the load's flag, so an overflow in the normals shows in the summary even if no
    // pose adds one.
    bool overflow = loaded.overflow;
    double worstShare = 1, worstCosine = 0;
    for (float angle : angles) {
        ScenePose pose = poseScene(loaded, angle, screen);
        nearest = std::min(nearest, pose.minViewZ);
        for (int k = 0; k < 2; k++) {
            widest = std::max(widest, pose.screenMax[k] - pose.screenMin[k]);
            lo[k] = std::min(lo[k], pose.screenMin[k]);
            hi[k] = std::max(hi[k], pose.screenMax[k]);
        }
        overflow = overflow || pose.overflow;
        FaceCounts c = countFaces(loaded, pose);
        // A pose without any front area has no share to compare and would divide by zero, so it
        // leaves the minimum alone.
        if (c.frontArea > 0) worstShare = std::min(worstShare, c.frontAreaBoth / c.frontArea);
        worstCosine = std::max(worstCosine, c.worstNormalMiss);
    }
    appendf(out, "all %zu poses: nearest z %.1f model units, screen x %d..%d, y %d..%d, widest spread %d px,"
            " 32-bit overflow %s\n", angles.size(), nearest / 256.0, lo[0], hi[0], lo[1], hi[1], widest,
            overflow ? "YES" : "none");
    appendf(out, "  least share of the area towards the eye passing both tests %.2f%%, normal test misses"
            " faces up to |cos| %.4f\n", 100 * worstShare, worstCosine);
    return out;
}
