// One timed run of a test in one worker process, with its frame times kept as they are drawn:
// exactly what the figures need whole (the count, the sum, the slowest and each frame number's
// fastest) and a bounded sample of the rest, so that a run of an hour takes no more room, in
// the worker and in the run, than one of a second.
#pragma once

#include <cstddef>
#include <vector>

// At most this many frame times in a run's sample.
constexpr size_t FRAME_SAMPLE_MOST = 8192;

// A run: its frame range drawn whole, once or more (passes), and what the machine did
// meanwhile. The frames are drawn pass after pass in the range's order, so that the d-th frame
// drawn (from 0) is frame d % frames of the range.
struct RunSample {
    int worker;                    // the worker process, counted from 0
    int frames;                    // the length of the range: the frames of a pass
    long long framesDrawn;         // over every pass
    double sumMs, maxMs;           // of every frame's time
    std::vector<double> fastestMs; // per frame number of the range, the fastest over the passes
    long long sampleStride;        // a power of sampleBase(frames): the sample holds the frames
                                   // drawn 0, s, 2 s, ...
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
