// A run's frames as a worker keeps them (RunSample: exact totals and per-frame fastest, a
// bounded sample of the rest), and the figures and results drawn from them against the same
// figures computed plainly from every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/test_table.h"
#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/measure/run_sample.h"
#include "programs/benchcli/measure/test_result.h"

namespace {

// A run's frames kept whole beside its summary, for the plain computations.
struct Drawn {
    RunSample run;
    std::vector<double> frameMs;
};

// A small generator of made-up frame times, the same on every machine.
struct Noise {
    uint64_t state;
    double next() {  // in [0, 1)
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (double)(state >> 11) / 9007199254740992.0;
    }
};

// A quiet run of 'passes' passes over 'frames' frames at the times 'ms' gives frame d.
template <typename Time>
Drawn drawnRun(int worker, int frames, long long passes, Time ms) {
    Drawn d;
    d.run = {};
    d.run.worker = worker;
    startFrames(d.run, frames);
    for (long long i = 0; i < passes * frames; i++) {
        double t = ms(i);
        addFrame(d.run, t);
        d.frameMs.push_back(t);
    }
    d.run.wallMs = d.run.cpuMs = d.run.sumMs;
    d.run.cycles = d.run.throttleEvents = -1;
    d.run.temperatureC = -1;
    return d;
}

std::vector<RunSample> summariesOf(const std::vector<Drawn>& drawn) {
    std::vector<RunSample> runs;
    for (const Drawn& d : drawn) runs.push_back(d.run);
    return runs;
}

// The figures from every frame, as they were computed when every frame was kept.
struct Plain {
    std::vector<double> runsFps, workerFps;
    double slowShare, medianMs, p95Ms, maxMs;
    long long drawn;
};

double nearestRank(const std::vector<double>& sorted, double p) {
    size_t rank = (size_t)std::ceil(p * (double)sorted.size());
    return sorted[rank == 0 ? 0 : rank - 1];
}

Plain plainFigures(int frames, const std::vector<Drawn>& drawn, double slowFactor) {
    Plain p = {};
    int workers = 0;
    for (const Drawn& d : drawn) workers = std::max(workers, d.run.worker + 1);
    std::vector<std::vector<double>> fastest((size_t)workers, std::vector<double>((size_t)frames, INFINITY));
    std::vector<double> fastestAll((size_t)frames, INFINITY), every;
    for (const Drawn& d : drawn) {
        double sum = 0;
        for (size_t i = 0; i < d.frameMs.size(); i++) {
            sum += d.frameMs[i];
            double& f = fastest[(size_t)d.run.worker][i % (size_t)frames];
            f = std::min(f, d.frameMs[i]);
            fastestAll[i % (size_t)frames] = std::min(fastestAll[i % (size_t)frames], d.frameMs[i]);
        }
        p.runsFps.push_back((double)d.frameMs.size() * 1000.0 / sum);
        every.insert(every.end(), d.frameMs.begin(), d.frameMs.end());
    }
    for (const auto& f : fastest) {
        double sum = 0;
        for (double ms : f) sum += ms;
        p.workerFps.push_back((double)frames * 1000.0 / sum);
    }
    long long slow = 0;
    for (const Drawn& d : drawn)
        for (size_t i = 0; i < d.frameMs.size(); i++)
            if (d.frameMs[i] > slowFactor * fastestAll[i % (size_t)frames]) slow++;
    p.drawn = (long long)every.size();
    p.slowShare = (double)slow / (double)p.drawn;
    std::sort(every.begin(), every.end());
    p.medianMs = nearestRank(every, 0.5);
    p.p95Ms = nearestRank(every, 0.95);
    p.maxMs = every.back();
    return p;
}

// Every k-th frame of each run, k the smallest power of the range's sample base that keeps at
// most FRAME_TIMES_KEPT, rounded to 0.1 us; from every frame.
std::vector<double> plainFrameTimes(const std::vector<Drawn>& drawn, long long& stride) {
    auto kept = [&](long long k) {
        long long n = 0;
        for (const Drawn& d : drawn) n += ((long long)d.frameMs.size() + k - 1) / k;
        return n;
    };
    stride = 1;
    while (kept(stride) > (long long)FRAME_TIMES_KEPT) stride *= sampleBase(drawn.front().run.frames);
    std::vector<double> times;
    for (const Drawn& d : drawn)
        for (size_t i = 0; i < d.frameMs.size(); i += (size_t)stride)
            times.push_back(std::round(d.frameMs[i] * 10000) / 10000);
    return times;
}

TEST(BenchcliRunSample, TheSampleHalvesAndItsStrideDoubles) {
    const long long M = (long long)FRAME_SAMPLE_MOST;
    // Frame d takes d / 1000 ms plus 1000 ms on its number's first pass: the sample shows
    // which frames it holds, the fastest which pass it is of.
    const int frames = 7;  // odd: the stride doubles
    for (long long n : {1LL, 6LL, 7LL, M - 1, M, M + 1, M + 2, 2 * M, 2 * M + 1, 4 * M + 3, 9 * M, 100 * M + 5}) {
        SCOPED_TRACE(n);
        RunSample r = {};
        startFrames(r, frames);
        double sum = 0;
        for (long long d = 0; d < n; d++) {
            double ms = (double)d / 1000 + (d < frames ? 1000 : 0);
            addFrame(r, ms);
            sum += ms;
        }
        long long stride = 1;
        while ((n + stride - 1) / stride > M) stride *= 2;
        EXPECT_EQ(r.framesDrawn, n);
        EXPECT_EQ(r.sampleStride, stride);
        EXPECT_EQ(sampleStrideOf(n, frames), stride);
        ASSERT_EQ((long long)r.sampleMs.size(), (n + stride - 1) / stride);
        EXPECT_EQ(sampleLengthOf(n, stride), (long long)r.sampleMs.size());
        long long weights = 0;
        for (size_t j = 0; j < r.sampleMs.size(); j++) {
            long long d = (long long)j * stride;
            ASSERT_EQ(r.sampleMs[j], (double)d / 1000 + (d < frames ? 1000 : 0)) << j;
            EXPECT_EQ(sampledFrame(r, j), (int)(d % frames));
            weights += sampledWeight(r, j);
        }
        EXPECT_EQ(weights, n);
        EXPECT_EQ(r.sumMs, sum);
        EXPECT_EQ(r.maxMs, 1000 + (double)(std::min(n, (long long)frames) - 1) / 1000);
        for (int i = 0; i < frames; i++) {
            // A number drawn twice or more is fastest on its second pass.
            double expected = i >= n           ? INFINITY
                              : i + frames < n ? (double)(i + frames) / 1000
                                               : 1000 + (double)i / 1000;
            EXPECT_EQ(r.fastestMs[(size_t)i], expected) << i;
        }
    }
}

// Short runs (at most FRAME_SAMPLE_MOST frames each: the sample holds every frame) give
// every figure as it was computed from every frame, to the last bit.
TEST(BenchcliRunSample, ShortRunsGiveTheFiguresOfEveryFrame) {
    setupTestTable();
    const int frames = 7;
    Noise noise = {12345};
    std::vector<Drawn> drawn;
    // Three workers, two runs each, of 5 to 1170 passes: some 14000 frames in all, more than
    // the file keeps.
    const long long passes[] = {5, 1170, 40, 300, 1, 900};
    for (int k = 0; k < 6; k++)
        drawn.push_back(drawnRun(k % 3, frames, passes[k], [&](long long d) {
            double ms = 1 + 0.1 * (double)(d % frames) + 0.3 * noise.next();
            return noise.next() < 0.05 ? ms * (1.5 + noise.next()) : ms;  // a few slow frames
        }));
    std::vector<RunSample> runs = summariesOf(drawn);
    for (const RunSample& r : runs) ASSERT_EQ(r.sampleStride, 1);
    DisturbanceLimits limits;
    Plain plain = plainFigures(frames, drawn, limits.slowFrameFactor);
    ASSERT_GT(plain.slowShare, 0.01);
    TestResult t = resultOf({3, frames}, runs, {1, 0, 0}, limits, true);
    EXPECT_EQ(t.runsFps, plain.runsFps);
    EXPECT_EQ(t.workerFps, plain.workerFps);
    EXPECT_EQ(t.slowFrameShare, plain.slowShare);
    EXPECT_EQ(t.medianMs, plain.medianMs);
    EXPECT_EQ(t.p95Ms, plain.p95Ms);
    EXPECT_EQ(t.maxMs, plain.maxMs);
    EXPECT_EQ(t.framesDrawn, plain.drawn);
    double seconds = 0;
    for (const Drawn& d : drawn)
        for (double ms : d.frameMs) seconds += ms / 1000;
    EXPECT_NEAR(t.seconds, seconds, seconds * 1e-12);
    long long stride = 0;
    std::vector<double> times = plainFrameTimes(drawn, stride);
    EXPECT_EQ(t.frameTimesStride, stride);
    EXPECT_GT(stride, 1);
    EXPECT_EQ(t.frameTimesMs, times);
    EXPECT_LE(t.frameTimesMs.size(), FRAME_TIMES_KEPT);
}

// Long runs (each sampled every 81st frame): the totals and the headline stay exact, and the
// sampled figures come close to those of every frame on a stream with slow stretches.
TEST(BenchcliRunSample, LongRunsWeighTheirSampledFrames) {
    setupTestTable();
    const int frames = 1000;
    Noise noise = {777};
    std::vector<Drawn> drawn;
    for (int w = 0; w < 4; w++) {
        long long slowUntil = -1;
        // 240 passes: 240000 frames, the sample's stride 81 (a range of 1000 = 2^3 5^3 frames:
        // powers of 3).
        drawn.push_back(drawnRun(w, frames, 240, [&](long long d) {
            // Frame i takes 2 ms and up to 1 ms more across the range, and a little noise; now
            // and then a stretch of 20 to 200 frames is twice as slow (another process).
            double ms = 2 + std::sin((double)(d % frames) / frames * 6.283) + 0.2 * noise.next();
            if (d > slowUntil && noise.next() < 0.0005) slowUntil = d + 20 + (long long)(180 * noise.next());
            return d <= slowUntil ? 2 * ms : ms;
        }));
    }
    std::vector<RunSample> runs = summariesOf(drawn);
    for (const RunSample& r : runs) ASSERT_EQ(r.sampleStride, 81);
    DisturbanceLimits limits;
    Plain plain = plainFigures(frames, drawn, limits.slowFrameFactor);
    ASSERT_GT(plain.slowShare, 0.02);
    TestResult t = resultOf({3, frames}, runs, {1, 0, 0}, limits, true);
    // Exact: the runs' figures, the headline, the count, the slowest.
    EXPECT_EQ(t.runsFps, plain.runsFps);
    EXPECT_EQ(t.workerFps, plain.workerFps);
    EXPECT_EQ(t.framesDrawn, plain.drawn);
    EXPECT_EQ(t.maxMs, plain.maxMs);
    // From the samples, each sampled frame for 81.
    EXPECT_NEAR(t.slowFrameShare, plain.slowShare, 0.004);
    EXPECT_NEAR(t.medianMs, plain.medianMs, plain.medianMs * 0.01);
    EXPECT_NEAR(t.p95Ms, plain.p95Ms, plain.p95Ms * 0.01);
    // The file's frame times: every k-th frame of each run, as every frame has them.
    long long stride = 0;
    std::vector<double> times = plainFrameTimes(drawn, stride);
    EXPECT_EQ(t.frameTimesStride, stride);
    EXPECT_EQ(t.frameTimesMs, times);
}

// The sample's base: the least prime that does not divide the range, so that a long run's
// sample meets every frame number of its range alike (an 80-frame range at a stride of 16
// would meet 5 of them), and so the sampled figures stand for every frame number.
TEST(BenchcliRunSample, TheSampleMeetsEveryFrameNumber) {
    const struct {
        int frames, base;
    } BASES[] = {{1, 2}, {7, 2}, {2, 3}, {80, 3}, {6, 5}, {3000, 7}, {9000, 7}, {2310, 13}, {30030, 17}};
    for (const auto& b : BASES) EXPECT_EQ(sampleBase(b.frames), b.base) << b.frames;
    for (int frames : {80, 800, 3000, 1500}) {
        SCOPED_TRACE(frames);
        RunSample r = {};
        startFrames(r, frames);
        // Enough passes for a stride of the base's cube: more than FRAME_SAMPLE_MOST b^2 frames.
        long long b = sampleBase(frames);
        long long passes = (long long)FRAME_SAMPLE_MOST * b * b / frames + 1;
        for (long long d = 0; d < passes * frames; d++) addFrame(r, 1);
        ASSERT_GE(r.sampleStride, (long long)sampleBase(frames) * sampleBase(frames) * sampleBase(frames));
        // Every frame number met as often as every other, to one.
        std::vector<int> met((size_t)frames, 0);
        for (size_t j = 0; j < r.sampleMs.size(); j++) met[(size_t)sampledFrame(r, j)]++;
        EXPECT_LE(*std::max_element(met.begin(), met.end()) - *std::min_element(met.begin(), met.end()), 1);
    }
}

// More runs than the file keeps frame times: the first frame of each of the first runs.
TEST(BenchcliRunSample, FrameTimesOfMoreRunsThanAreKept) {
    setupTestTable();
    std::vector<RunSample> runs;
    for (size_t k = 0; k < FRAME_TIMES_KEPT + 5; k++) {
        RunSample r = {};
        r.worker = (int)(k % 2);
        startFrames(r, 3);
        for (int i = 0; i < 3; i++) addFrame(r, 1 + (double)k / 1000 + i);
        r.wallMs = r.cpuMs = r.sumMs;
        r.cycles = r.throttleEvents = -1;
        r.temperatureC = -1;
        runs.push_back(r);
    }
    TestResult t = resultOf({2, 3}, runs, {1, 0, 0}, DisturbanceLimits(), true);
    ASSERT_EQ(t.frameTimesMs.size(), FRAME_TIMES_KEPT);
    EXPECT_EQ(t.frameTimesStride, 4);
    for (size_t k = 0; k < FRAME_TIMES_KEPT; k++)
        EXPECT_EQ(t.frameTimesMs[k], std::round((1 + (double)k / 1000) * 10000) / 10000) << k;
}

}  // namespace
