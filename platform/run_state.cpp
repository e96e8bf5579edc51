/*
 * Run state shared by input and loops, all zero at start.
 */
#include "platform/run_state.h"

int32_t RunState = 0;
int quitRequested = 0;
int skipRequested = 0;
int32_t frameCount = 0;
