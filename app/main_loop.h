// The main loop, input and run states.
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
extern uint32_t lastFrameTick; // SDL_GetTicks at the last return from waitFrame

// Unpaced: one test frame per turn until quitRequested.
void mainLoop();

// One turn of mainLoop up to the point where the frame is shown: input, the schedule and the
// test's drawing, the FPS overlay.
void drawTurn();

// Drain SDL's event queue, judging each event against RunState as it stands.
void pollInput();

// Busy-wait until ms milliseconds have passed since the previous return.
void waitFrame(uint32_t ms);
