// What a stress run shows while it goes, on standard error: on a terminal one line, rewritten in
// place, with the loop under way, its frame rate so far, the clock and the temperature read at
// the end of the loop before it and the time left; elsewhere (a file, a pipe) a plain line per
// loop when it ends, with its figures.
#pragma once

#include <vector>

struct StressProgress {
    bool terminal = false;
    int loops = 0;             // planned
    double loopSeconds = 0;
    int loop = 0;              // the loop under way, from 1; 0 none
    double startedAt = 0;      // the first loop's start, seconds on a steady clock
    double drawnAt = -1;       // when the line in place was last written
    double clockMhz = 0;       // read at the end of the loop before; 0 unknown
    double hottestC = -1;      // likewise; -1 unknown
};

void stressProgressBegin(StressProgress& progress, int loops, double loopSeconds);

// Loop 'loop' (from 1) begins; then, as often as is cheap, stressProgressTick with the frames
// it has drawn and the ms they took.
void stressProgressLoopBegins(StressProgress& progress, int loop);
void stressProgressTick(StressProgress& progress, long long frames, double drawnMs);

// The loop ended with these figures (per test its frame rate; the measured clock in MHz and the
// kernel's in kHz, 0 unknown; the hottest zone, -1 unknown; the thread's share of its core).
void stressProgressLoopEnds(StressProgress& progress, int loop, const std::vector<double>& fps, double clockMhz,
                            long long kernelKhz, double hottestC, double cpuShare);

// The run ended or stopped: the line in place, if any, is cleared.
void stressProgressDone(StressProgress& progress);
