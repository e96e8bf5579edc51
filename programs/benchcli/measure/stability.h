// A stress run's loops judged: the best and the worst loop, the stability (the worst loop's
// frame rate over the best's), the loop and time at which the rate first fell below HOLD_SHARE
// of the best, and a one-line verdict naming what was seen where it fell. Plain arithmetic on
// the loops' figures, so that every rule can be tried on made-up series.
#pragma once

#include <string>
#include <vector>

// A device holds its speed when its worst loop is at this share of its best or more.
constexpr double HOLD_SHARE = 0.97;

// What one loop drew and what the machine showed around it.
struct LoopFigure {
    double startSeconds = 0;  // since the first loop began
    double fps = 0;           // every frame drawn in the loop over the time they took
    double clockMhz = 0;      // the measured clock; 0 where unknown
    long long kernelKhz = 0;  // the kernel's clock; 0 where unknown
    double hottestC = -1;     // the hottest thermal zone; -1 where unknown
    double cpuShare = -1;     // the thread's CPU time over the wall time of its frames; -1 unknown
    bool throttled = false;   // a throttle counter rose, a cooling device slowed the processor,
                              // a zone was past its passive trip or an alarm was set
};

// Loops are numbered from 1; 0 is none.
struct StressVerdict {
    int bestLoop = 0, worstLoop = 0;
    double bestFps = 0, worstFps = 0;
    double stability = 0;     // worstFps / bestFps; 0 without a loop
    int fellLoop = 0;         // the first loop below HOLD_SHARE of the best
    double fellSeconds = -1;  // when it began; -1 where the rate never fell
    int backLoop = 0;         // after the last loop below, the first one at HOLD_SHARE again (the
                              // rate held from there to the end); 0 where it did not come back
    int causeLoop = 0;        // the loop the causes were seen in
    std::string causes;       // "the process had 48 % of its core (time-sliced)"; "" none seen
    std::string text;         // the verdict: "held 99.2 % for 10 min 0 s", "fell to 78 % after ..."
};

// The verdict on the loops, in the order drawn; 'seconds' is how long they lasted in all.
// Where the rate fell, the causes are those of the worst loop (what brought it so low), else of
// the loop it first fell in; where it held, those of the first loop that showed any (it held in
// spite of them):
//   time-sliced   the CPU share below DisturbanceLimits' cpuShare (0.9)
//   clock         the measured clock below HOLD_SHARE of the best loop's
//   kernel clock  the kernel's clock below DisturbanceLimits' frequencyShare of its highest
//   throttled     as LoopFigure says
// with the loop's temperature beside a clock or a throttle.
StressVerdict judgeLoops(const std::vector<LoopFigure>& loops, double seconds);

// A duration as the verdicts give it: "45 s", "3 min 40 s", "1 h 2 min" (whole seconds, rounded
// down below a minute's rounding: 2.4 s is "2.4 s").
std::string stressDuration(double seconds);
