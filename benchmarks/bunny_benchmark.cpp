// The 3D test's frame: renderBunny (clear, transform, render pass) over the test's own
// frames, at the profile's screen size. Needs the shipped model: ./bunnybig.3do in the
// current directory (the build's run directory has a copy) or the source tree's data/.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benchmarks/bunny_support.h"
#include "effects/bunny.h"
#include "geometry/transform.h"
#include "profile/profile.h"
#include "raster/render_mesh.h"

namespace {

void BM_RenderBunny(benchmark::State& state) {
    if (!bunnyReady()) {
        state.SkipWithError(BUNNY_MISSING);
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

    // Faces drawn, counted once in a separate pass over the same frames, so the timed loop
    // does no counting.
    static double facesPerFrame = -1;
    if (facesPerFrame < 0) {
        int64_t faces = 0;
        for (int32_t i = 0; i < BUNNY_FRAMES; i++) {
            renderBunny(BUNNY_FIRST_FRAME + i, framebuffer.data());
            faces += countDrawnFaces(bunnyMesh);
        }
        facesPerFrame = (double)faces / BUNNY_FRAMES;
    }
    state.counters["faces_drawn_per_frame"] = facesPerFrame;
    state.counters["faces_in_model"] = bunnyMesh.faceCount;
    state.SetLabel(std::to_string(SCREEN_WIDTH) + "x" + std::to_string(SCREEN_HEIGHT));
}
BENCHMARK(BM_RenderBunny)->Unit(benchmark::kMillisecond);

// The per-vertex share of the frame: rotate, translate, project.
void BM_TransformBunny(benchmark::State& state) {
    if (!bunnyReady()) {
        state.SkipWithError(BUNNY_MISSING);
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
