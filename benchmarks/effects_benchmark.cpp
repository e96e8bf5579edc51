// Drawing speed of the six 2D tests, in pixels per second, over fixed frame ranges of each
// test's stretch of the run; the fill beside std::fill and memset of the same buffer.
//
// The rotozoomers need the palette texture. So that the figures do not depend on what is in
// the run directory, the benchmark writes its own deterministic 128 x 128 draculf.bin into a
// temporary directory and loads that (the texture's content does not change the work done).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/fill.h"
#include "effects/plasma.h"
#include "effects/radial_blur.h"
#include "effects/rotozoom.h"
#include "profile/profile.h"

namespace {

Pixel framebuffer[SCREEN_PIXELS];

void loadBenchmarkTexture() {
    char previous[4096];
    if (!getcwd(previous, sizeof previous)) abort();
    char directory[] = "/tmp/bench565-benchmark-XXXXXX";
    if (!mkdtemp(directory) || chdir(directory) != 0) abort();
    FILE* file = fopen("draculf.bin", "wb");
    if (!file) abort();
    fputc(128, file);
    fputc(128, file);
    for (int i = 0; i < 256; i++) {
        fputc(i & 63, file);
        fputc((i * 3) & 63, file);
        fputc((255 - i) & 63, file);
    }
    for (int row = 0; row < 128; row++)
        for (int column = 0; column < 128; column++) fputc((column * 5 ^ row * 11) & 255, file);
    fclose(file);
    LoadFailure failure;
    if (!loadPaletteTexture(failure)) abort();
    unlink("draculf.bin");
    if (chdir(previous) != 0 || rmdir(directory) != 0) abort();
}

void prepare() {
    static bool prepared = false;
    if (prepared) return;
    prepared = true;
    initPlasma();
    loadBenchmarkTexture();
    initRadialBlur();
}

// 256 consecutive frames from firstFrame, round and round: a fixed workload per frame number.
void drawFrames(benchmark::State& state, DrawFunction draw, int32_t firstFrame) {
    prepare();
    int32_t n = 0;
    for (auto _ : state) {
        draw(firstFrame + (n++ & 255), framebuffer);
        benchmark::DoNotOptimize(framebuffer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SCREEN_PIXELS);
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

// First frames of tests 0 .. 5 in the profile's run.
constexpr int32_t testFirstFrame(int test) {
    int32_t frame = 0;
    for (int t = 0; t < test; t++) frame += PROFILE_FRAME_BUDGETS[t];
    return frame;
}

void BM_Fill(benchmark::State& state) { drawFrames(state, renderFill, testFirstFrame(0)); }

void BM_FillReferenceStdFill(benchmark::State& state) {
    int32_t n = 0;
    for (auto _ : state) {
        const Pixel colour = (Pixel)(((n++ & 255) >> 3) * 0x0841);
        std::fill(framebuffer, framebuffer + SCREEN_PIXELS, colour);
        benchmark::DoNotOptimize(framebuffer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SCREEN_PIXELS);
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_FillReferenceMemset(benchmark::State& state) {
    int32_t n = 0;
    for (auto _ : state) {
        memset(framebuffer, n++ & 255, sizeof(framebuffer));  // one byte value: memset's best case
        benchmark::DoNotOptimize(framebuffer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SCREEN_PIXELS);
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Plasma(benchmark::State& state) { drawFrames(state, renderPlasma, testFirstFrame(1)); }
void BM_Rotozoomer(benchmark::State& state) { drawFrames(state, renderRotozoomer, testFirstFrame(2)); }
void BM_RotozoomerNear(benchmark::State& state) { drawFrames(state, renderRotozoomerNear, testFirstFrame(3)); }
void BM_RotozoomerFar(benchmark::State& state) { drawFrames(state, renderRotozoomerFar, testFirstFrame(4)); }
void BM_RadialBlur(benchmark::State& state) { drawFrames(state, renderRadialBlur, testFirstFrame(5)); }

}  // namespace

BENCHMARK(BM_Fill);
BENCHMARK(BM_FillReferenceStdFill);
BENCHMARK(BM_FillReferenceMemset);
BENCHMARK(BM_Plasma);
BENCHMARK(BM_Rotozoomer);
BENCHMARK(BM_RotozoomerNear);
BENCHMARK(BM_RotozoomerFar);
BENCHMARK(BM_RadialBlur);
