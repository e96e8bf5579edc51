/*
 * Draws one transformed mesh as points, lines or filled triangles, in the mode the settings
 * select. For the filled modes renderMesh checks the palette or texture first, then prepares
 * normals, shades or environment coordinates in shared working arrays and hands the faces to a
 * filler. Without the depth buffer, faces are sorted and culled by screen winding; with it, the
 * buffer is cleared, sorting is skipped and rotated face normals do the culling. The arrays are
 * global and indexed by vertex or face, so countDrawnFaces has to run before another mesh
 * overwrites them.
 */
#include "raster/render_mesh.h"

#include <cstring>

#include "geometry/depth_sort.h"
#include "geometry/transform.h"
#include "platform/fixed_point.h"
#include "raster/culling.h"
#include "raster/fillers.h"
#include "raster/reciprocal.h"
#include "raster/tables.h"

int32_t renderModeSetting = RENDER_ENVMAP;
int32_t depthBufferSetting = 1;
int32_t guardBand = 8;

int32_t effectiveRenderMode() {
    // Modes 0 to 3, which include points and lines, never get the depth bit. With the initial
    // settings the result is 16 | 0x100 = 0x110, environment mapping with depth.
    if (depthBufferSetting == 1 && (uint32_t)renderModeSetting > 3) return renderModeSetting | RENDER_DEPTH;
    return renderModeSetting;
}

int32_t textureShiftFor(int32_t textureSize) {
    // Rejecting sizes below 1 here also keeps the division below from dividing by zero.
    if (textureSize < 1 || textureSize > TEXTURE_COORDINATE_RANGE) return -1;
    int32_t shift = 0;
    // Size 64 gives q = 4, 2, 1 and so shift 2. Size 100 gives q = 2 and shift 1, a square of 128
    // texels, which textureFits then refuses.
    for (int32_t q = TEXTURE_COORDINATE_RANGE / textureSize; q > 1; q >>= 1) shift++;
    return shift;
}

namespace {

constexpr Pixel POINT_COLOUR = 0xFFFF;

// Setting every byte to 0xFF makes each 32-bit entry 0xFFFFFFFF, the farthest depth.
void clearDepthBuffer() { memset(depthBuffer, 0xFF, sizeof(depthBuffer)); }

// A rotated vertex normal's x or y (-ROTATED_NORMAL_ONE .. ROTATED_NORMAL_ONE) to an
// environment coordinate: scaled to half the coordinate range either way (-128 .. 128) and
// mapped onto 0 .. 255 with the middle, 127, where the normal faces the viewer.
constexpr int ENV_COORDINATE_SHIFT = ROTATED_NORMAL_SHIFT - (TEXTURE_COORDINATE_BITS - 1);
constexpr int32_t ENV_COORDINATE_CENTRE = TEXTURE_COORDINATE_RANGE / 2 - 1;
static_assert(ENV_COORDINATE_SHIFT == 9 && ENV_COORDINATE_CENTRE == 127, "s = |(nx >> 9) + 127| & 255");

int32_t envCoordinate(int32_t n) {
    int32_t c = (n >> ENV_COORDINATE_SHIFT) + ENV_COORDINATE_CENTRE;
    // At n = -65536 the sum is -128 + 127 = -1. Negating it gives 1, beside its neighbours; the
    // mask alone would turn -1 into 255, the opposite edge of the texture.
    return (c < 0 ? -c : c) & (TEXTURE_COORDINATE_RANGE - 1);
}

void setEnvCoordinates(int32_t vertex) {
    const Vertex& n = rotatedVertexNormals[vertex];
    vertexTexCoords[vertex] = {envCoordinate(n.x), envCoordinate(n.y)};
}

void drawPoints(const Mesh& mesh, Pixel* framebuffer) {
    for (int32_t i = mesh.vertexCount - 1; i >= 0; i--) {
        const ScreenVertex& p = screenVertices[i];
        // Both axes are tested because a point at x = SCREEN_WIDTH would otherwise land on the
        // first pixel of the next row.
        if (p.x >= 0 && p.x < SCREEN_WIDTH && p.y >= 0 && p.y < SCREEN_HEIGHT)
            framebuffer[p.y * SCREEN_WIDTH + p.x] = POINT_COLOUR;
    }
}

// The offset is formed in 64 bits, so a line far off the screen never wraps back onto it;
// like the 32-bit offset read as unsigned, any offset outside the Framebuffer is skipped.
inline void plotLinePixel(Pixel* framebuffer, int64_t offset, Pixel colour) {
    if (offset >= 0 && offset < SCREEN_PIXELS) framebuffer[offset] = colour;
}

// One edge, position along the minor axis in LINE_STEP_SHIFT fraction bits. The step is added
// before each pixel, so the start point is not drawn as such and the end point never is.
void drawLine(const ScreenVertex& p, const ScreenVertex& q, Pixel colour, Pixel* framebuffer) {
    // The differences are taken in 64 bits because two int32_t coordinates far apart can differ by
    // more than 32 bits hold.
    int64_t dx = (int64_t)q.x - p.x, dy = (int64_t)q.y - p.y;
    int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // The loop runs along the longer axis, one pixel per step, so the line has no gaps. Exact
    // diagonals take the other branch.
    if (ady < adx) {
        // Lines longer than the reciprocal table are not drawn.
        if (!reciprocalCovers(dx)) return;
        // Only the walk is put in left-to-right order; dx and dy keep their signs, since the slope
        // is the same from either end. With dx = -10 and dy = -5, reciprocal(-10) is -6553 and the
        // product is positive: just under half a row down per column.
        const ScreenVertex& s = p.x < q.x ? p : q;
        const ScreenVertex& e = p.x < q.x ? q : p;
        // |dy| < |dx| <= 2048 keeps dy * LINE_STEP_ONE * reciprocal(dx) below 2^28 in size.
        int32_t step = ((int32_t)dy * LINE_STEP_ONE * reciprocal((int32_t)dx)) >> RECIPROCAL_SHIFT;
        int32_t y = wrapMul(s.y, LINE_STEP_ONE);
        for (int32_t x = s.x; x < e.x; x++) {
            y = wrapAdd(y, step);
            plotLinePixel(framebuffer, x + (int64_t)(y >> LINE_STEP_SHIFT) * SCREEN_WIDTH, colour);
        }
    } else {
        if (!reciprocalCovers(dy)) return;
        const ScreenVertex& s = p.y < q.y ? p : q;
        const ScreenVertex& e = p.y < q.y ? q : p;
        // In this branch |dx| <= |dy|, so dy == 0 means both ends coincide; the loop below then
        // runs zero times and nothing is drawn.
        int32_t step = dy == 0 ? 0 : ((int32_t)dx * LINE_STEP_ONE * reciprocal((int32_t)dy)) >> RECIPROCAL_SHIFT;
        int32_t x = wrapMul(s.x, LINE_STEP_ONE);
        for (int32_t y = s.y; y < e.y; y++) {
            x = wrapAdd(x, step);
            plotLinePixel(framebuffer, (int64_t)y * SCREEN_WIDTH + (x >> LINE_STEP_SHIFT), colour);
        }
    }
}

void drawLines(const Mesh& mesh, Pixel* framebuffer) {
    for (int32_t j = mesh.edgeCount - 1; j >= 0; j--) {
        const Edge& e = mesh.edges[j];
        drawLine(screenVertices[e.a], screenVertices[e.b], (Pixel)(e.color & 0xFFFF), framebuffer);
    }
}

const ScreenVertex& cornerA(const Face& f) { return screenVertices[f.v0]; }
const ScreenVertex& cornerB(const Face& f) { return screenVertices[f.v1]; }
const ScreenVertex& cornerC(const Face& f) { return screenVertices[f.v2]; }

bool windingOf(const Face& f) { return windingKeeps(cornerA(f), cornerB(f), cornerC(f)); }
bool guardBandOf(const Face& f) { return guardBandKeeps(cornerA(f), cornerB(f), cornerC(f)); }

// Every painter's mode calls this before drawSorted, which takes its sequence from faceOrder. The
// last argument but one is an inclusive index, hence faceCount - 1.
void sortByDepth(const Mesh& mesh) {
    computeDepthKeys(depthKeys, mesh);
    sortFaces(0, mesh.faceCount - 1, depthKeys);
}

// The painter's modes: faces from the farthest to the nearest, kept by their screen winding.
template <class Draw>
void drawSorted(Mesh& mesh, Draw draw) {
    for (int32_t k = 0; k < mesh.faceCount; k++) {
        // The index passed on is the face's place in the mesh, not its rank k in the sorted order,
        // so callbacks can use it with per-face arrays such as faceShades.
        int32_t i = (int32_t)faceOrder[k];
        if (windingOf(mesh.faces[i])) draw(i, mesh.faces[i]);
    }
}

// The depth-buffered modes: faces in reverse index order, kept by their rotated normal.
template <class Draw>
void drawReverse(Mesh& mesh, Draw draw) {
    // Nothing is culled here: each callback tests the rotated normal itself. The order need not
    // follow distance, because the depth buffer settles which face is nearer.
    for (int32_t i = mesh.faceCount - 1; i >= 0; i--) draw(i, mesh.faces[i]);
}

// A textured mode with shift k reads a square of TEXTURE_COORDINATE_RANGE >> k texels.
bool textureFits(const Pixel* texture, int32_t textureSize, int32_t shift) {
    // The order of the tests matters: shift >= 0 comes before the shift is applied, because
    // shifting by the -1 of textureShiftFor would be undefined.
    return texture && textureSize >= 1 && textureSize <= TEXTURE_COORDINATE_RANGE && shift >= 0 &&
           (TEXTURE_COORDINATE_RANGE >> shift) <= textureSize;
}

}  // namespace

void renderMesh(Mesh& mesh, const Pixel* palette, const Pixel* texture, int32_t textureSize, Pixel* framebuffer) {
    int32_t textureShift = textureShiftFor(textureSize);
    switch (effectiveRenderMode()) {
    case RENDER_POINTS:
        drawPoints(mesh, framebuffer);
        break;
    case RENDER_LINES:
        drawLines(mesh, framebuffer);
        break;
    case RENDER_FLAT:
        if (!palette) return;
        rotateFaceNormals(mesh);
        shadeFaces(mesh);
        sortByDepth(mesh);
        drawSorted(mesh, [&](int32_t i, Face& f) {
            // The shade is stored in the mesh's own face, so drawing changes the mesh; here only
            // faces that pass the winding test are updated.
            f.shade = faceShades[i].shade;
            // fillFlat relies on its caller for the guard-band test, as do the Gouraud fillers and
            // the sorted environment-mapped one.
            if (guardBandOf(f)) fillFlat(f, framebuffer, palette[f.shade]);
        });
        break;
    case RENDER_GOURAUD:
        if (!palette) return;
        rotateVertexNormals(mesh);
        shadeVertices(mesh);
        sortByDepth(mesh);
        drawSorted(mesh, [&](int32_t, Face& f) {
            if (guardBandOf(f)) fillGouraud(f, framebuffer, palette);
        });
        break;
    case RENDER_ENVMAP:
        if (!textureFits(texture, textureSize, textureShift)) return;
        rotateVertexNormals(mesh);
        sortByDepth(mesh);
        // This has to come after rotateVertexNormals, whose results it converts, and before
        // drawing, because the filler looks up vertexTexCoords by corner.
        for (int32_t i = 0; i < mesh.vertexCount; i++) setEnvCoordinates(i);
        drawSorted(mesh, [&](int32_t, Face& f) {
            if (guardBandOf(f)) fillEnvMapped(f, framebuffer, textureShift, texture);
        });
        break;
    case RENDER_TEXTURED:
        if (!textureFits(texture, textureSize, textureShift)) return;
        sortByDepth(mesh);
        // No normals are rotated for this mode: culling uses screen winding and the texture
        // coordinates are in the face. The filler does the guard-band test.
        drawSorted(mesh, [&](int32_t, Face& f) { fillTextured(f, framebuffer, textureShift, texture); });
        break;
    case RENDER_FLAT | RENDER_DEPTH:
        if (!palette) return;
        rotateFaceNormals(mesh);
        shadeFaces(mesh);
        clearDepthBuffer();
        drawReverse(mesh, [&](int32_t i, Face& f) {
            // Unlike in the sorted mode, every face gets its shade here, even one that is then
            // culled.
            f.shade = faceShades[i].shade;
            if (normalKeeps(rotatedFaceNormals[i]) && guardBandOf(f)) fillFlatDepth(f, framebuffer, palette[f.shade]);
        });
        break;
    case RENDER_GOURAUD | RENDER_DEPTH:
        if (!palette) return;
        // Face normals serve only the culling here; the shading is per vertex.
        rotateFaceNormals(mesh);
        rotateVertexNormals(mesh);
        shadeVertices(mesh);
        clearDepthBuffer();
        drawReverse(mesh, [&](int32_t i, Face& f) {
            if (normalKeeps(rotatedFaceNormals[i]) && guardBandOf(f)) fillGouraudDepth(f, framebuffer, palette);
        });
        break;
    case RENDER_ENVMAP | RENDER_DEPTH:
        // The shift is fixed at 2 whatever textureSize is, so the texture must be at least 256 >>
        // 2 = 64 texels a side.
        if (!textureFits(texture, textureSize, 2)) return;
        rotateFaceNormals(mesh);
        rotateVertexNormals(mesh);
        clearDepthBuffer();
        for (int32_t i = mesh.vertexCount - 1; i >= 0; i--) setEnvCoordinates(i);
        drawReverse(mesh, [&](int32_t i, Face& f) {
            if (normalKeeps(rotatedFaceNormals[i])) fillEnvMappedDepth(f, framebuffer, 2, texture);
        });
        break;
    case RENDER_TEXTURED | RENDER_DEPTH:
        // Shift 0 needs the full 256 texels a side, which is also the largest size accepted.
        if (!textureFits(texture, textureSize, 0)) return;
        rotateFaceNormals(mesh);
        clearDepthBuffer();
        drawReverse(mesh, [&](int32_t i, Face& f) {
            if (normalKeeps(rotatedFaceNormals[i])) fillTexturedDepth(f, framebuffer, 0, texture);
        });
        break;
    default:
        break;
    }
}

int32_t countDrawnFaces(const Mesh& mesh) {
    int32_t mode = effectiveRenderMode();
    bool sorted = mode == RENDER_FLAT || mode == RENDER_GOURAUD || mode == RENDER_ENVMAP || mode == RENDER_TEXTURED;
    bool depth = mode == (RENDER_FLAT | RENDER_DEPTH) || mode == (RENDER_GOURAUD | RENDER_DEPTH) ||
                 mode == (RENDER_ENVMAP | RENDER_DEPTH) || mode == (RENDER_TEXTURED | RENDER_DEPTH);
    int32_t count = 0;
    for (int32_t i = 0; i < mesh.faceCount; i++) {
        const Face& f = mesh.faces[i];
        // Points and lines set neither flag and count 0. The && also keeps rotatedFaceNormals from
        // being read in the sorted modes, some of which never compute it.
        bool kept = (sorted && windingOf(f)) || (depth && normalKeeps(rotatedFaceNormals[i]));
        // The guard-band test is repeated here for all modes, including those whose filler applies
        // it internally and reports nothing back. It uses the current guardBand, so changing that
        // setting after drawing changes the count.
        if (kept && guardBandOf(f)) count++;
    }
    return count;
}
