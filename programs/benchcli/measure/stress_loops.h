// The stress run's timing loop: the tests drawn back to back, with no pause, in loops of equal
// length, each frame drawn and timed as a timed run draws it (timed_runs.h); the readings of
// pass_readings.h taken just before and just after each loop, outside its frames.
#pragma once

#include <vector>

#include "platform/pixel.h"
#include "programs/benchcli/measure/stress_results.h"
#include "programs/benchcli/measure/timed_runs.h"
#include "programs/benchcli/text/stress_progress.h"

// 'loops' loops of 'loopSeconds' each, on a fixed schedule from the first loop's start (loop k
// draws until k times loopSeconds have passed), so that the readings do not lengthen the run;
// within a loop each test draws for an equal share of the time left, its range in order,
// going on across the loops from the frame it had reached. Returns the loops finished: fewer
// when a stop signal came (the loop under way counts for nothing).
std::vector<StressLoop> stressLoops(const std::vector<TestPlan>& plans, int loops, double loopSeconds,
                                    Pixel* framebuffer, StressProgress& progress);

// What a loop says to the verdict.
LoopFigure loopFigure(const StressLoop& loop, size_t test);
