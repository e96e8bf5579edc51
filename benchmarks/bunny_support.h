// What the 3D benchmarks share: the test's frame range and the shipped model, loaded once.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>

#include "effects/bunny.h"
#include "profile/profile.h"
#include "raster/reciprocal.h"

#ifndef BENCH_SOURCE_DIR
#define BENCH_SOURCE_DIR "."
#endif

// The test's first frame and frame count in the schedule: tests 0 .. 5 come before it.
constexpr int32_t firstBunnyFrame() {
    int32_t frame = 0;
    for (int i = 0; i < 6; i++) frame += PROFILE_FRAME_BUDGETS[i];
    return frame;
}
constexpr int32_t BUNNY_FIRST_FRAME = firstBunnyFrame();
constexpr int32_t BUNNY_FRAMES = PROFILE_FRAME_BUDGETS[6];

// Loads the model once, through initBunny, from ./bunnybig.3do or the source tree's data/.
inline bool bunnyReady() {
    static int state = 0;  // 0 not tried, 1 loaded, -1 absent
    if (state != 0) return state == 1;
    state = -1;
    for (std::string dir : {std::string("."), std::string(BENCH_SOURCE_DIR) + "/data"}) {
        if (access((dir + "/bunnybig.3do").c_str(), R_OK) != 0) continue;
        char home[4096];
        if (!getcwd(home, sizeof(home)) || chdir(dir.c_str()) != 0) continue;
        initReciprocalTable();
        LoadFailure failure;
        const bool loaded = initBunny(failure);
        state = chdir(home) == 0 && loaded ? 1 : -1;
        break;
    }
    return state == 1;
}

constexpr const char* BUNNY_MISSING = "bunnybig.3do not found in the current directory or the source tree's data/";
