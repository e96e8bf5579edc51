#include "programs/benchcli/measure/test_result.h"

#include <algorithm>
#include <cmath>

#include "bench/schedule.h"
#include "programs/benchcli/measure/spread.h"

// Every k-th of the times in the order drawn, k the smallest that keeps at most
// FRAME_TIMES_KEPT, so that every run is sampled alike; rounded to 0.1 us.
static void keepFrameTimes(const std::vector<double>& ms, TestResult& r) {
    size_t stride = std::max<size_t>(1, (ms.size() + FRAME_TIMES_KEPT - 1) / FRAME_TIMES_KEPT);
    for (size_t i = 0; i < ms.size(); i += stride) r.frameTimesMs.push_back(std::round(ms[i] * 10000) / 10000);
    r.frameTimesStride = (int)stride;
}

TestResult resultOf(const TestPlan& plan, const std::vector<RunSample>& runs, const RunBests& bests,
                    const DisturbanceLimits& limits, bool frameTimes) {
    const TestEntry& t = testTable[plan.test];
    TestResult r;
    static_cast<TestFigures&>(r) = figuresOf(plan.frames, runs, bests, limits);
    r.index = plan.test;
    r.name = t.name;
    r.firstFrame = t.startFrame;
    r.frames = plan.frames;
    std::vector<double> frameMs;
    for (const RunSample& run : runs) {
        frameMs.insert(frameMs.end(), run.frameMs.begin(), run.frameMs.end());
        r.framesDrawn += (long long)run.frameMs.size();
        for (double ms : run.frameMs) r.seconds += ms / 1000;
    }
    if (frameTimes) keepFrameTimes(frameMs, r);
    std::sort(frameMs.begin(), frameMs.end());
    r.medianMs = percentile(frameMs, 0.5);
    r.p95Ms = percentile(frameMs, 0.95);
    r.maxMs = frameMs.back();
    return r;
}
