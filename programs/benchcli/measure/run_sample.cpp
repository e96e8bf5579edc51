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
    if (run.framesDrawn % run.sampleStride == 0) {
        if (run.sampleMs.size() == FRAME_SAMPLE_MOST) {
            // Full: this frame is the FRAME_SAMPLE_MOST-th at the old stride, and so one of
            // the new stride's, as are the even ones kept.
            for (size_t j = 0; j < FRAME_SAMPLE_MOST / 2; j++) run.sampleMs[j] = run.sampleMs[2 * j];
            run.sampleMs.resize(FRAME_SAMPLE_MOST / 2);
            run.sampleStride *= 2;
        }
        run.sampleMs.push_back(ms);
    }
    double& fastest = run.fastestMs[(size_t)(run.framesDrawn % run.frames)];
    fastest = std::min(fastest, ms);
    run.sumMs += ms;
    run.maxMs = std::max(run.maxMs, ms);
    run.framesDrawn++;
}

long long sampleStrideOf(long long drawn) {
    long long stride = 1;
    while (sampleLengthOf(drawn, stride) > (long long)FRAME_SAMPLE_MOST) stride *= 2;
    return stride;
}

long long sampleLengthOf(long long drawn, long long stride) { return drawn / stride + (drawn % stride != 0); }

int sampledFrame(const RunSample& run, size_t j) { return (int)(((long long)j * run.sampleStride) % run.frames); }

long long sampledWeight(const RunSample& run, size_t j) {
    return std::min(run.sampleStride, run.framesDrawn - (long long)j * run.sampleStride);
}
