// One timed run of a test in one worker process, with its frame times kept as they are drawn:
// exactly what the figures need whole (the count, the sum, the slowest and each frame number's
// fastest) and a bounded sample of the rest, so that a run of an hour takes no more room, in
// the worker and in the run, than one of a second.
#pragma once

#include <cstddef>
#include <vector>

// At most this many frame times in a run's sample.
constexpr size_t FRAME_SAMPLE_MOST = 8192;

// The clocks a measurement of the chain can give, in MHz: a core that made fewer than one add
// a microsecond, or more than twenty thousand (some cores make two dependent adds a cycle,
// none runs at 10 GHz), was not measured (a clock that jumped, a planted file).
constexpr double CLOCK_LEAST_MHZ = 1, CLOCK_MOST_MHZ = 20000;

// A run: its frame range drawn whole, once or more (passes), and what the machine did
// meanwhile. The frames are drawn pass after pass in the range's order, so that the d-th frame
// drawn (from 0) is frame d % frames of the range. Every field starts as not known
// (RunSample{}: a run of nothing, on a machine that shows nothing), so that a run made up for a
// test says only what it sets.
struct RunSample {
    int worker = 0;                // the worker process, counted from 0
    int frames = 0;                // the length of the range: the frames of a pass
    long long framesDrawn = 0;     // over every pass
    double sumMs = 0, maxMs = 0;   // of every frame's time
    std::vector<double> fastestMs; // per frame number of the range, the fastest over the passes
    long long sampleStride = 1;    // a power of sampleBase(frames): the sample holds the frames
                                   // drawn 0, s, 2 s, ...
    std::vector<double> sampleMs;  // their times, in the order drawn
    double wallMs = 0, cpuMs = 0;  // elapsed and thread CPU time over the run
    long long involuntarySwitches = 0;  // the thread was made to give up its core this often
    long long cycles = -1;         // CPU cycles over the run; -1 where the kernel counts none
    int cpuStart = -1, cpuEnd = -1;  // the CPU it ran on at the start and at the end; -1 unknown
    // The measured clock (the chain of adds, device/clock.h) just before the run and just
    // after it, in MHz, and the time the two measurements took; 0 where unknown.
    double clockBeforeMhz = 0, clockAfterMhz = 0;
    double clockMeasureMs = 0;
    // The kernel's clock for the CPU (cpufreq): at the start, at the end, and the mean and
    // the lowest of the clocks its policy spent time at over the run; 0 where unknown.
    long long khz = 0, khzEnd = 0, khzMean = 0, khzLowest = 0;
    // The hottest thermal zone at the start and at the end; -1 where unknown.
    double temperatureC = -1, temperatureEndC = -1;
    int hotZone = -1;              // the number of the hottest zone at the end (thermal_zoneN); -1 none
    long long throttleEvents = -1; // the CPU's core and package throttle counts' rise over the run; -1 unknown
    // The processor-slowing cooling device at the highest state at the end: its state, its
    // number (cooling_deviceN) and its highest state; -1 where none.
    long long coolingState = -1;
    int coolingDevice = -1;
    long long coolingMax = -1;
    int tripZone = -1;             // a zone at or above its passive trip at the start or the end; -1 none
    double tripC = -1;             // that zone's temperature then; -1 where none
    int alarms = 0;                // the hwmon alarms set at the end
};

// Ready for the first frame of a range of 'frames' (at least 1) frames: none drawn yet, and
// the sample's room reserved, so that no frame waits for memory.
void startFrames(RunSample& run, int frames);

// The next frame drawn took 'ms' (at least 0). When the sample is full, it keeps every b-th
// of its frames and its stride grows b times (b: sampleBase(run.frames)).
void addFrame(RunSample& run, double ms);

// What the sample's stride grows by: the smallest prime that does not divide 'frames'. Every
// stride, a power of it, then shares no factor with the range, and the sample meets every
// frame number alike: a stride of 16 over a range of 80 frames would meet 5 of its 80.
int sampleBase(int frames);

// The stride of the sample of 'drawn' frames of a range of 'frames': the smallest power of
// sampleBase(frames) that keeps at most FRAME_SAMPLE_MOST frames.
long long sampleStrideOf(long long drawn, int frames);

// The frames a sample of 'drawn' frames at 'stride' holds: drawn / stride, rounded up.
long long sampleLengthOf(long long drawn, long long stride);

// The frame number in the range of the sample's j-th frame.
int sampledFrame(const RunSample& run, size_t j);

// How many of the frames drawn the sample's j-th frame stands for: itself and those after it
// up to the next one kept (the stride; fewer for the last). They add up to framesDrawn.
long long sampledWeight(const RunSample& run, size_t j);
