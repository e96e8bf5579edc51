// What one turn of the main loop costs on top of the test's drawing: the event poll, the
// schedule, the FPS overlay and the frame counter; SDL_Flip is not part of it. The draw
// functions are replaced by one that draws nothing, and SDL runs its dummy video driver (the
// event poll finds no events). The fill test's frame (BM_Fill, in the same binary) is the
// yardstick: the fastest frame of the run.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/main_loop.h"
#include "bench/schedule.h"
#include "platform/framebuffer.h"
#include "platform/run_state.h"
#include "profile/profile.h"
#include "text/font.h"

namespace {

void drawNothing(int32_t, Pixel*) {}

// The dummy driver's 16-bit mode, the glyphs and a schedule whose tests draw nothing.
void openDummyVideo() {
    static bool opened = false;
    if (opened) return;
    opened = true;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) abort();
    SDL_Surface* surface = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BITS_PER_PIXEL, VIDEO_MODE_FLAGS);
    if (!surface) abort();
    attachFramebuffer(surface);
    buildGlyphMasks();
}

void BM_MainLoopTurn(benchmark::State& state) {
    openDummyVideo();
    setupTestTable();
    for (TestEntry& t : testTable) t.draw = drawNothing;
    // Turns inside the fill test, clear of its first and last frames (intro and result).
    const int32_t first = testTable[0].startFrame + 1;
    const int32_t last = testTable[0].startFrame + testTable[0].frameBudget - 2;
    frameCount = first;
    for (auto _ : state) {
        drawTurn();
        frameCount = frameCount == last ? first : frameCount + 1;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MainLoopTurn);

// The two SDL calls of every turn: the event poll (which finds no events) and the clock the
// FPS counter reads. The part of a turn that is SDL's, not the program's.
void BM_MainLoopSdlCalls(benchmark::State& state) {
    openDummyVideo();
    for (auto _ : state) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        benchmark::DoNotOptimize(SDL_GetTicks());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MainLoopSdlCalls);

}  // namespace
