// The 3D test's workload drawn by Mesa's software OpenGL (OSMesa on llvmpipe), as the
// yardstick for renderBunny: the same mesh, the same pose per frame (the very rotation terms
// of buildRotation), the same screen size and focal length, an RGB565 colour buffer, a depth
// buffer, back faces culled, bunnyTexture addressed by the eye-space normal's x and y with
// nearest texels and no modulation, and glFinish after every frame.
//
// llvmpipe reads LP_NUM_THREADS once, when the first context is made: LP_NUM_THREADS=0 draws
// on the calling thread alone, unset it uses one thread per processor. The counter
// "llvmpipe_threads" says which; benchmarks/ratios.py runs this binary both ways, once with
// LP_NUM_THREADS=0 and once without it.
#define GL_GLEXT_PROTOTYPES 1  // buffer objects (OpenGL 1.5), exported by libOSMesa
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchmarks/bunny_support.h"
#include "effects/bunny.h"
#include "effects/bunny_texture.h"
#include "geometry/transform.h"
#include "profile/profile.h"

namespace {

// Near and far planes in model units; the model lies about 8192 units in front of the eye.
constexpr float NEAR_PLANE = 1024.0f;
constexpr float FAR_PLANE = 65536.0f;

struct GlScene {
    OSMesaContext context = nullptr;
    std::vector<Pixel> colour = std::vector<Pixel>(SCREEN_PIXELS);
    GLuint buffers[3] = {};  // positions, normals (as texture coordinates), corner indices
    GLuint texture = 0;
    GLsizei indexCount = 0;
};

// Column-major 4 x 4 matrices for glLoadMatrixf.
using Matrix = float[16];

// Eye (x, y, z) -> clip: x * 256 / z pixels from the centre, like projectVertices; screen
// row 0 is the first row of the colour buffer, as OSMesa stores window row 0 first.
void projectionMatrix(Matrix m) {
    for (int i = 0; i < 16; i++) m[i] = 0.0f;
    m[0] = 256.0f / (SCREEN_WIDTH / 2.0f);
    m[5] = 256.0f / (SCREEN_HEIGHT / 2.0f);
    m[10] = (FAR_PLANE + NEAR_PLANE) / (FAR_PLANE - NEAR_PLANE);
    m[11] = 1.0f;  // w = z: depth grows away from the eye
    m[14] = -2.0f * FAR_PLANE * NEAR_PLANE / (FAR_PLANE - NEAR_PLANE);
}

// The frame's rotation terms (x 256) as floats, then the mesh's position.
void modelViewMatrix(const Rotation& r, const Mesh& mesh, Matrix m) {
    for (int row = 0; row < 3; row++)
        for (int column = 0; column < 3; column++) m[column * 4 + row] = r.m[row][column] / 256.0f;
    m[3] = m[7] = m[11] = 0.0f;
    m[12] = mesh.posX;
    m[13] = mesh.posY;
    m[14] = mesh.posZ;
    m[15] = 1.0f;
}

// Vertex normal (length 256) -> (s, t): the rotated normal (length 65536) / 512 + 127 texels
// of 256, as the environment coordinates of the render pass, plus half a texel to hit the
// texel centres.
void textureMatrix(const Rotation& r, Matrix m) {
    for (int i = 0; i < 16; i++) m[i] = 0.0f;
    for (int row = 0; row < 2; row++) {
        for (int column = 0; column < 3; column++) m[column * 4 + row] = r.m[row][column] / (512.0f * 256.0f);
        m[12 + row] = 127.5f / 256.0f;
    }
    m[15] = 1.0f;
}

GlScene* glScene() {
    static GlScene scene;
    static bool tried = false;
    if (tried) return scene.context ? &scene : nullptr;
    tried = true;
    if (!bunnyReady()) return nullptr;
    scene.context = OSMesaCreateContextExt(OSMESA_RGB_565, 24, 0, 0, nullptr);
    if (!scene.context) return nullptr;
    if (!OSMesaMakeCurrent(scene.context, scene.colour.data(), GL_UNSIGNED_SHORT_5_6_5, SCREEN_WIDTH,
                           SCREEN_HEIGHT)) {
        OSMesaDestroyContext(scene.context);
        scene.context = nullptr;
        return nullptr;
    }
    const Mesh& mesh = bunnyMesh;
    std::vector<float> positions, normals;
    for (int32_t i = 0; i < mesh.vertexCount; i++) {
        positions.insert(positions.end(), {(float)mesh.vertices[i].x, (float)mesh.vertices[i].y,
                                           (float)mesh.vertices[i].z});
        normals.insert(normals.end(), {(float)mesh.vertexNormals[i].x, (float)mesh.vertexNormals[i].y,
                                       (float)mesh.vertexNormals[i].z});
    }
    std::vector<GLuint> indices;
    for (int32_t i = 0; i < mesh.faceCount; i++)
        indices.insert(indices.end(), {(GLuint)mesh.faces[i].v0, (GLuint)mesh.faces[i].v1, (GLuint)mesh.faces[i].v2});
    scene.indexCount = (GLsizei)indices.size();

    glGenBuffers(3, scene.buffers);
    glBindBuffer(GL_ARRAY_BUFFER, scene.buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, positions.size() * sizeof(float), positions.data(), GL_STATIC_DRAW);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, scene.buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, normals.size() * sizeof(float), normals.data(), GL_STATIC_DRAW);
    glTexCoordPointer(3, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, scene.buffers[2]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(GLuint), indices.data(), GL_STATIC_DRAW);

    glGenTextures(1, &scene.texture);
    glBindTexture(GL_TEXTURE_2D, scene.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, BUNNY_TEXTURE_SIZE, BUNNY_TEXTURE_SIZE, 0, GL_RGB,
                 GL_UNSIGNED_SHORT_5_6_5, bunnyTexture.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);

    glViewport(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Faces kept by the render pass run clockwise on a y-down screen: counter-clockwise here.
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    Matrix projection;
    projectionMatrix(projection);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    return &scene;
}

void drawGlFrame(GlScene& scene, int32_t frame) {
    bunnyMesh.angleX = std::bit_cast<float>(0x40490E9Du);  // as renderBunny sets it
    bunnyMesh.angleY = (float)(-(double)frame * 0.125);
    Rotation r = buildRotation(bunnyMesh);
    Matrix m;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    modelViewMatrix(r, bunnyMesh, m);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
    textureMatrix(r, m);
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(m);
    glDrawElements(GL_TRIANGLES, scene.indexCount, GL_UNSIGNED_INT, nullptr);
    glFinish();
}

void BM_LlvmpipeBunny(benchmark::State& state) {
    GlScene* scene = glScene();
    if (!scene) {
        state.SkipWithError(bunnyReady() ? "OSMesa: no RGB565 context with a depth buffer" : BUNNY_MISSING);
        return;
    }
    int32_t step = 0;
    for (auto _ : state) {
        drawGlFrame(*scene, BUNNY_FIRST_FRAME + step);
        benchmark::DoNotOptimize(scene->colour.data());
        step = step + 1 == BUNNY_FRAMES ? 0 : step + 1;
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);

    // How closely the two pictures agree: the share of pixels that both leave black or both
    // cover, over the first frame of the test (a check that the workloads are the same).
    std::vector<Pixel> ours(SCREEN_PIXELS);
    renderBunny(BUNNY_FIRST_FRAME, ours.data());
    drawGlFrame(*scene, BUNNY_FIRST_FRAME);
    int64_t agree = 0, covered = 0;
    for (int i = 0; i < SCREEN_PIXELS; i++) {
        agree += (ours[i] != 0) == (scene->colour[i] != 0);
        covered += ours[i] != 0;
    }
    state.counters["coverage_agreement"] = (double)agree / SCREEN_PIXELS;
    state.counters["covered_pixels"] = (double)covered;
    const char* threads = getenv("LP_NUM_THREADS");
    state.counters["llvmpipe_threads"] = threads ? atoi(threads) : -1;  // -1: llvmpipe's default
    state.SetLabel(std::to_string(SCREEN_WIDTH) + "x" + std::to_string(SCREEN_HEIGHT) +
                   (threads ? std::string(" LP_NUM_THREADS=") + threads : std::string(" default threads")));
}
BENCHMARK(BM_LlvmpipeBunny)->Unit(benchmark::kMillisecond);

}  // namespace
