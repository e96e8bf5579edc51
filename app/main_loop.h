// The main loop.
#pragma once

// Unpaced: one test frame per turn until quitRequested.
void mainLoop();

// One turn of mainLoop up to the point where the frame is shown: input, the schedule and the
// test's drawing, the FPS overlay.
void drawTurn();
