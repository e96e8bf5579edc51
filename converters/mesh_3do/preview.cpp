/*
 * Draws a model as posed for the scene at two angles and writes both views side by side as one
 * binary PPM image. The model is loaded once and shared by the two panels. Each panel is painted
 * with a background, then the kept faces are filled in, with overlaps settled pixel by pixel
 * through a depth array. The file is opened only when the whole image is ready in memory.
 */
#include "converters/mesh_3do/preview.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "converters/mesh_3do/scene_check.h"
#include "platform/fixed_point.h"
#include "profile/profile.h"
#include "raster/culling.h"

// Both arrays run row by row from the top left: rgb has three bytes per pixel, depth one number,
// where smaller is nearer.
struct Panel {
    int width, height;
    std::vector<unsigned char> rgb;
    std::vector<double> depth;
};

static void putPixel(Panel& panel, int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    unsigned char* p = &panel.rgb[3 * (size_t(y) * panel.width + x)];
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

// Fills the face's screen triangle where it is nearer than what is there (depth from the
// corners' view z, interpolated linearly on the screen; good enough to look at).
static void fillFace(Panel& panel, const ScenePose& pose, const Face& face, unsigned char shade) {
    // The file's corner order (the scene swapped v0 and v2).
    const int32_t corners[3] = {face.v2, face.v1, face.v0};
    double x[3], y[3], z[3];
    for (int k = 0; k < 3; k++) {
        x[k] = pose.screen[corners[k]].x;
        y[k] = pose.screen[corners[k]].y;
        z[k] = pose.view[corners[k]].z;
    }
    // Twice the signed area; its sign depends on the corner order. A face seen edge-on gives 0 and
    // is skipped, as the weights below divide by it.
    double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0) return;
    // The bounding box is clipped to the panel, so putPixel needs no range check; a triangle
    // wholly outside leaves an empty loop.
    int x0 = std::max(0, int(std::floor(std::min({x[0], x[1], x[2]}))));
    int x1 = std::min(panel.width - 1, int(std::ceil(std::max({x[0], x[1], x[2]}))));
    int y0 = std::max(0, int(std::floor(std::min({y[0], y[1], y[2]}))));
    int y1 = std::min(panel.height - 1, int(std::ceil(std::max({y[0], y[1], y[2]}))));
    for (int py = y0; py <= y1; py++)
        for (int px = x0; px <= x1; px++) {
            // Each weight is the share of the area opposite its corner: 1 at that corner and 0 on
            // the facing side. Dividing by the signed area makes the weights positive inside for
            // either corner order.
            double w0 = ((x[1] - px) * (y[2] - py) - (x[2] - px) * (y[1] - py)) / area;
            double w1 = ((x[2] - px) * (y[0] - py) - (x[0] - px) * (y[2] - py)) / area;
            double w2 = 1 - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            double d = w0 * z[0] + w1 * z[1] + w2 * z[2];
            double& kept = panel.depth[size_t(py) * panel.width + px];
            // At equal depth the face drawn first stays.
            if (d >= kept) continue;
            kept = d;
            putPixel(panel, px, py, shade, shade, shade);
        }
}

static Panel drawPanel(const LoadedModel& loaded, float angleY) {
    Panel panel{SCREEN_WIDTH, SCREEN_HEIGHT, {}, {}};
    panel.rgb.assign(size_t(3) * panel.width * panel.height, 0);
    // Starts at infinity so that the first face to reach a pixel is nearer than what is there.
    panel.depth.assign(size_t(panel.width) * panel.height, INFINITY);
    for (int y = 0; y < panel.height; y++)
        for (int x = 0; x < panel.width; x++) putPixel(panel, x, y, 0, 0, 48);
    // The guide lines are drawn before the faces and leave the depth array alone, so the model
    // covers them.
    for (int x = 0; x < panel.width; x++) {
        putPixel(panel, x, 30, 90, 90, 90);
        putPixel(panel, x, 209, 90, 90, 90);
    }
    for (int y = 0; y < panel.height; y++) putPixel(panel, panel.width / 2, y, 60, 60, 60);
    for (int x = 0; x < panel.width; x++) putPixel(panel, x, panel.height / 2, 60, 60, 60);

    ScenePose pose = poseScene(loaded, angleY);
    for (size_t i = 0; i < loaded.faces.size(); i++) {
        // The faces the depth-buffered modes draw.
        if (!normalKeeps(pose.faceNormals[i])) continue;
        // Lit by the rotated normal's z, never quite black.
        int shade = 40 + int(215.0 * std::min(1.0, pose.faceNormals[i].z / double(ROTATED_NORMAL_ONE)));
        // A normal whose z is half of ROTATED_NORMAL_ONE gives 40 + int(107.5) = 147. The cap at
        // 1.0 holds the sum to 255, the most an unsigned char takes.
        fillFace(panel, pose, loaded.faces[i], static_cast<unsigned char>(shade));
    }
    return panel;
}

bool writePreview(const char* path, const Model& model) {
    const LoadedModel loaded(model);
    Panel left = drawPanel(loaded, 0.0f);
    Panel right = drawPanel(loaded, float(-3.14159265358979323846 / 2));
    const int gap = 4;
    int width = 2 * SCREEN_WIDTH + gap;
    std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(SCREEN_HEIGHT) + "\n255\n";
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        out.append(reinterpret_cast<const char*>(&left.rgb[3 * size_t(y) * SCREEN_WIDTH]), 3 * SCREEN_WIDTH);
        // The white strip between the views: 4 pixels of three bytes, 12 bytes in each row.
        out.append(3 * gap, char(255));
        out.append(reinterpret_cast<const char*>(&right.rgb[3 * size_t(y) * SCREEN_WIDTH]), 3 * SCREEN_WIDTH);
    }
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose may change errno, so the cause of a failed fwrite is saved and put back. fclose is
    // checked as well because it flushes the buffer, and a write error may show only then.
    int saved = errno;
    if (std::fclose(file) != 0) ok = false;
    else if (!ok) errno = saved;
    return ok;
}
