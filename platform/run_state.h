// The run states and the flags that input sets and the loops read.
#pragma once

#include <cstdint>

enum {
    STATE_RUNNING = 1,  // a test frame is being drawn by the main loop
    STATE_INTRO = 2,    // an intro screen loop runs
    STATE_RESULTS = 3,  // the results screen runs, or the main loop has been asked to show it
};

extern int32_t RunState;       // 0 only before the first turn
extern int quitRequested;      // once 1, never cleared
extern int skipRequested;      // cleared by each intro as it starts, set by any key during it
extern int32_t frameCount;     // completed main-loop turns since setupTestTable
