// One timed run of a test in one worker process, with its frame times kept as they are drawn:
// exactly what the figures need whole (the count, the sum, the slowest and each frame number's
// fastest) and a bounded sample of the rest, so that a run of an hour takes no more room, in
// the worker and in the run, than one of a second.
#pragma once

#include <cstddef>
#include <vector>

// At most this many frame times in a run's sample: an even number, so that halving it keeps
// the frames of the doubled stride.
constexpr size_t FRAME_SAMPLE_MOST = 8192;
static_assert(FRAME_SAMPLE_MOST % 2 == 0, "the sample halves evenly");

// A run: its frame range drawn whole, once or more (passes), and what the machine did
// meanwhile. The frames are drawn pass after pass in the range's order, so that the d-th frame
// drawn (from 0) is frame d % frames of the range.
struct RunSample {
    int worker;                    // the worker process, counted from 0
    int frames;                    // the length of the range: the frames of a pass
    long long framesDrawn;         // over every pass
    double sumMs, maxMs;           // of every frame's time
    std::vector<double> fastestMs; // per frame number of the range, the fastest over the passes
    long long sampleStride;        // a power of two: the sample holds the frames drawn 0, s, 2 s, ...
    std::vector<double> sampleMs;  // their times, in the order drawn
    double wallMs, cpuMs;          // elapsed and thread CPU time over the run
    long long involuntarySwitches; // the thread was made to give up its core this often
    double sentinelMs;             // the calibration loop, timed just before the run
    long long cycles;              // CPU cycles over the run; -1 where the kernel counts none
    long long khz;                 // the core's frequency at the run's start; 0 where unknown
    double temperatureC;           // the hottest thermal zone at the run's start; -1 where unknown
    long long throttleEvents;      // the core's thermal throttle count's rise over the run; -1 unknown
};

// Ready for the first frame of a range of 'frames' (at least 1) frames: none drawn yet, and
// the sample's room reserved, so that no frame waits for memory.
void startFrames(RunSample& run, int frames);

// The next frame drawn took 'ms' (at least 0). When the sample is full, every other frame of
// it is dropped and its stride doubles.
void addFrame(RunSample& run, double ms);

// The stride of the sample of 'drawn' frames: the smallest power of two that keeps at most
// FRAME_SAMPLE_MOST frames.
long long sampleStrideOf(long long drawn);

// The frames a sample of 'drawn' frames at 'stride' holds: drawn / stride, rounded up.
long long sampleLengthOf(long long drawn, long long stride);

// The frame number in the range of the sample's j-th frame.
int sampledFrame(const RunSample& run, size_t j);

// How many of the frames drawn the sample's j-th frame stands for: itself and those after it
// up to the next one kept (the stride; fewer for the last). They add up to framesDrawn.
long long sampledWeight(const RunSample& run, size_t j);
