// The 3D test's frame: renderBunny (clear, transform, render pass) over the test's own
// frames, at the profile's screen size. Needs the shipped model: ./bunnybig.3do in the
// current directory (the build's run directory has a copy) or the source tree's data/.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "geometry/bunny.h"
#include "geometry/transform.h"
#include "profile/profile.h"
#include "raster/reciprocal.h"
#include "raster/render_mesh.h"

#ifndef BENCH_SOURCE_DIR
#define BENCH_SOURCE_DIR "."
#endif

namespace {

// The test's first frame and frame count in the schedule: tests 0 .. 5 come before it.
constexpr int32_t firstBunnyFrame() {
    int32_t frame = 0;
    for (int i = 0; i < 6; i++) frame += PROFILE_FRAME_BUDGETS[i];
    return frame;
}
constexpr int32_t BUNNY_FIRST_FRAME = firstBunnyFrame();
constexpr int32_t BUNNY_FRAMES = PROFILE_FRAME_BUDGETS[6];

// Loads the model once, through initBunny, from whichever directory has it.
bool bunnyReady() {
    static int state = 0;  // 0 not tried, 1 loaded, -1 absent
    if (state != 0) return state == 1;
    state = -1;
    for (std::string dir : {std::string("."), std::string(BENCH_SOURCE_DIR) + "/data"}) {
        if (access((dir + "/bunnybig.3do").c_str(), R_OK) != 0) continue;
        char home[4096];
        if (!getcwd(home, sizeof(home)) || chdir(dir.c_str()) != 0) continue;
        initReciprocalTable();
        initBunny();
        state = chdir(home) == 0 ? 1 : -1;
        break;
    }
    return state == 1;
}

void BM_RenderBunny(benchmark::State& state) {
    if (!bunnyReady()) {
        state.SkipWithError("bunnybig.3do not found in the current directory or the source tree's data/");
        return;
    }
    std::vector<Pixel> framebuffer(SCREEN_PIXELS);
    int32_t step = 0;
    for (auto _ : state) {
        renderBunny(BUNNY_FIRST_FRAME + step, framebuffer.data());
        benchmark::DoNotOptimize(framebuffer.data());
        benchmark::ClobberMemory();
        step = step + 1 == BUNNY_FRAMES ? 0 : step + 1;
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);

    // Faces drawn, counted in a separate pass over the same frames so the timed loop does
    // no counting.
    int64_t faces = 0;
    for (int32_t i = 0; i < BUNNY_FRAMES; i++) {
        renderBunny(BUNNY_FIRST_FRAME + i, framebuffer.data());
        faces += countDrawnFaces(bunnyMesh);
    }
    state.counters["faces_drawn_per_frame"] = (double)faces / BUNNY_FRAMES;
    state.counters["faces_in_model"] = bunnyMesh.faceCount;
    state.SetLabel(std::to_string(SCREEN_WIDTH) + "x" + std::to_string(SCREEN_HEIGHT));
}
BENCHMARK(BM_RenderBunny)->Unit(benchmark::kMillisecond);

// The per-vertex share of the frame: rotate, translate, project.
void BM_TransformBunny(benchmark::State& state) {
    if (!bunnyReady()) {
        state.SkipWithError("bunnybig.3do not found in the current directory or the source tree's data/");
        return;
    }
    int32_t step = 0;
    for (auto _ : state) {
        bunnyMesh.angleY = (float)(-(double)(BUNNY_FIRST_FRAME + step) * 0.125);
        transformMesh(bunnyMesh);
        benchmark::ClobberMemory();
        step = step + 1 == BUNNY_FRAMES ? 0 : step + 1;
    }
    state.counters["vertices_per_second"] =
        benchmark::Counter((double)state.iterations() * bunnyMesh.vertexCount, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TransformBunny)->Unit(benchmark::kMillisecond);

}  // namespace
