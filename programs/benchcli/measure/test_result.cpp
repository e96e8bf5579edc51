#include "programs/benchcli/measure/test_result.h"

#include <algorithm>
#include <cmath>

#include "bench/schedule.h"

// The largest stride of the kept frame times: the file's field is an int.
static const long long FRAME_TIMES_STRIDE_MOST = 1LL << 30;

// Every K-th frame of each run, in the order run and drawn, K the smallest power of the runs'
// sample base (their ranges are alike) at least every run's sample stride (so that the sample
// holds those frames) that keeps at most FRAME_TIMES_KEPT, so that every run is sampled alike;
// rounded to 0.1 us. With more runs
// than FRAME_TIMES_KEPT, the first frame of each of the first FRAME_TIMES_KEPT runs.
static void keepFrameTimes(const std::vector<RunSample>& runs, TestResult& r) {
    long long stride = 1, longest = 1;
    for (const RunSample& run : runs) {
        stride = std::max(stride, run.sampleStride);
        longest = std::max(longest, run.framesDrawn);
    }
    auto keeps = [&](long long k) {
        long long kept = 0;
        for (const RunSample& run : runs) kept += sampleLengthOf(run.framesDrawn, k);
        return kept;
    };
    long long base = sampleBase(runs.front().frames);
    while (keeps(stride) > (long long)FRAME_TIMES_KEPT && stride < longest && stride * base <= FRAME_TIMES_STRIDE_MOST)
        stride *= base;
    for (const RunSample& run : runs)
        for (long long d = 0; d < run.framesDrawn && r.frameTimesMs.size() < FRAME_TIMES_KEPT; d += stride)
            r.frameTimesMs.push_back(std::round(run.sampleMs[(size_t)(d / run.sampleStride)] * 10000) / 10000);
    r.frameTimesStride = (int)stride;
}

// A sampled frame's time and the frames drawn it stands for.
struct Weighted {
    double ms;
    long long frames;
};

// The time below which a share p of the frames lie (nearest rank, as percentile does), from
// the sampled frames sorted by time, each standing for its frames ('total' in all).
static double weightedPercentile(const std::vector<Weighted>& sorted, long long total, double p) {
    long long rank = std::max(1LL, (long long)std::ceil(p * (double)total)), below = 0;
    for (const Weighted& w : sorted) {
        below += w.frames;
        if (below >= rank) return w.ms;
    }
    return sorted.back().ms;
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
    std::vector<Weighted> sampled;
    for (const RunSample& run : runs) {
        r.framesDrawn += run.framesDrawn;
        r.seconds += run.sumMs / 1000;
        r.maxMs = std::max(r.maxMs, run.maxMs);
        for (size_t j = 0; j < run.sampleMs.size(); j++) sampled.push_back({run.sampleMs[j], sampledWeight(run, j)});
    }
    if (frameTimes) keepFrameTimes(runs, r);
    std::sort(sampled.begin(), sampled.end(), [](const Weighted& a, const Weighted& b) { return a.ms < b.ms; });
    r.medianMs = weightedPercentile(sampled, r.framesDrawn, 0.5);
    r.p95Ms = weightedPercentile(sampled, r.framesDrawn, 0.95);
    return r;
}
