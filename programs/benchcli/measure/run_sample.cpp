/*
 * Accumulates a run's frame times in bounded memory and maps the kept sample back to the frames it
 * stands for. startFrames must come before addFrame, which thins the sample whenever it is full.
 */
#include "programs/benchcli/measure/run_sample.h"

#include <algorithm>
#include <cmath>

void startFrames(RunSample& run, int frames) {
    run.frames = frames;
    run.framesDrawn = 0;
    run.sumMs = run.maxMs = 0;
    run.fastestMs.assign((size_t)frames, INFINITY);
    run.sampleStride = 1;
    run.sampleMs.clear();
    run.sampleMs.reserve(FRAME_SAMPLE_MOST);
}

void addFrame(RunSample& run, double ms) {
    if (run.framesDrawn % run.sampleStride == 0 && run.sampleMs.size() == FRAME_SAMPLE_MOST) {
        // Full: the frames of the grown stride are every b-th of those kept, and this one is
        // kept when it is one of them.
        size_t base = (size_t)sampleBase(run.frames), kept = 0;
        // Compacting in place works because j never falls behind kept. A range of 80 frames has
        // base 3, so 8192 times shrink to 2731.
        for (size_t j = 0; j < FRAME_SAMPLE_MOST; j += base) run.sampleMs[kept++] = run.sampleMs[j];
        run.sampleMs.resize(kept);
        run.sampleStride *= (long long)base;
    }
    if (run.framesDrawn % run.sampleStride == 0) run.sampleMs.push_back(ms);
    double& fastest = run.fastestMs[(size_t)(run.framesDrawn % run.frames)];
    fastest = std::min(fastest, ms);
    run.sumMs += ms;
    run.maxMs = std::max(run.maxMs, ms);
    run.framesDrawn++;
}

int sampleBase(int frames) {
    int base = 2;
    for (;;) {
        bool prime = true;
        // Not dividing is not enough: 4 does not divide 6 but shares the factor 2, so a range of 6
        // gets 5.
        for (int d = 2; d * d <= base; d++) prime = prime && base % d != 0;
        if (prime && frames % base != 0) return base;
        base++;
    }
}

// Arrives at the stride addFrame reaches: 20000 frames of an 80-frame range need stride 3, which
// keeps 6667.
long long sampleStrideOf(long long drawn, int frames) {
    long long stride = 1;
    while (sampleLengthOf(drawn, stride) > (long long)FRAME_SAMPLE_MOST) stride *= sampleBase(frames);
    return stride;
}

long long sampleLengthOf(long long drawn, long long stride) { return drawn / stride + (drawn % stride != 0); }

int sampledFrame(const RunSample& run, size_t j) { return (int)(((long long)j * run.sampleStride) % run.frames); }

long long sampledWeight(const RunSample& run, size_t j) {
    return std::min(run.sampleStride, run.framesDrawn - (long long)j * run.sampleStride);
}
