/*
 * Holds the fixed definitions of the tests and the working table the scheduler runs from.
 * setupTestTable copies each definition's row into testTable and places the tests end to end on
 * the frameCount axis. runFrame then finds the current test from those start frames and writes
 * each measured fps back into testTable, leaving TEST_DEFINITIONS unchanged.
 */
#include "bench/test_table.h"

#include "effects/bunny.h"
#include "effects/fill.h"
#include "effects/plasma.h"
#include "effects/radial_blur.h"
#include "effects/rotozoom.h"
#include "platform/run_state.h"

TestEntry testTable[TEST_COUNT];
// Also acts as the start frame after the last test: runFrame takes the final result at totalFrames
// - 1.
int32_t totalFrames = 0;

// The rows start with startFrame and fps 0: setupTestTable lays the start frames out.
const TestDefinition TEST_DEFINITIONS[TEST_COUNT] = {
    {{.name = "Blitting Test",
      .description = "A simple memset blitting test. Tests how fast it is to write stuff to the video ram.",
      .frameBudget = PROFILE_FRAME_BUDGETS[0],
      .draw = renderFill},
     {}},
    {{.name = "Plasma",
      .description = "A lightweight demo effect. Addition of integer sine values read from small LUTs.",
      .frameBudget = PROFILE_FRAME_BUDGETS[1],
      .draw = renderPlasma},
     PLASMA_PREPARATION},
    {{.name = "Rotozoomer",
      .description = "Rotozoomer test 1. Zooming in and out.",
      .frameBudget = PROFILE_FRAME_BUDGETS[2],
      .draw = renderRotozoomer},
     PALETTE_TEXTURE_PREPARATION},
    // The near and far rotozoomers draw the texture the first one loaded.
    {{.name = "Rotozoomer Near",
      .description = "Rotozoomer test 2. Close up, optimum speed, cache does not affect.",
      .frameBudget = PROFILE_FRAME_BUDGETS[3],
      .draw = renderRotozoomerNear},
     {}},
    {{.name = "Rotozoomer Far",
      .description = "Rotozoomer test 3. Far in the distance. Slowest version because of cache misses. Good "
                     "tests for cache performance.",
      .frameBudget = PROFILE_FRAME_BUDGETS[4],
      .draw = renderRotozoomerFar},
     {}},
    {{.name = "Radial Blur",
      .description = "A true RGB effect with lot's of reads and huge arrays. The way this effect was written is "
                     "not cache friendly and that could be also a good test for cache or memory read "
                     "performance.",
      .frameBudget = PROFILE_FRAME_BUDGETS[5],
      .draw = renderRadialBlur},
     RADIAL_BLUR_PREPARATION},
    {{.name = "3D Bunny",
      .description = "This is a massive model (69451 polygons) and a total overkill for most handhelds. Also, "
                     "this is software rendering.",
      .frameBudget = PROFILE_FRAME_BUDGETS[6],
      .draw = renderBunny},
     BUNNY_PREPARATION},
};

void setupTestTable() {
    frameCount = 0;
    int32_t sum = 0;
    for (int i = 0; i < TEST_COUNT; i++) {
        TestEntry& t = testTable[i];
        // Copies the whole row, which clears any earlier fps, so startFrame has to be set after
        // it.
        t = TEST_DEFINITIONS[i].entry;
        // Start frames are running sums: budgets of 100, 200 and 50 would give starts 0, 100 and
        // 300, and a total of 350.
        t.startFrame = sum;
        sum += t.frameBudget;
    }
    totalFrames = sum;
}
