// The companion command's figures from made-up frame times: the headline figure, the
// convergence of two halves of the workers and every disturbance flag.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/measure/worker_protocol.h"

namespace {

const int FRAMES = 10;
const int WORKERS = 4;
const int PASSES = 3;

// Frame i of the range takes 1 + 0.1 i ms undisturbed; each pass adds 0, 1 or 2 % to it, in
// turn, so that the fastest of three passes is the undisturbed time exactly.
double undisturbedMs(int frame) { return 1.0 + 0.1 * frame; }

double exactFps() {
    double sum = 0;
    for (int i = 0; i < FRAMES; i++) sum += undisturbedMs(i);
    return FRAMES * 1000.0 / sum;
}

// What a case does to a run: the factor on a frame's time, and the run's probes.
struct Scene {
    double (*slowdown)(int worker, int pass, int frame);
    double cpuShare;                     // of the run's wall time
    double (*sentinel)(int worker);      // ms; the best of the whole run is 1
    long long (*khz)(int worker);
    long long switches;
};

std::vector<RunSample> runsOf(const Scene& scene) {
    std::vector<RunSample> runs;
    for (int w = 0; w < WORKERS; w++) {
        RunSample r = {};
        r.worker = w;
        startFrames(r, FRAMES);
        for (int p = 0; p < PASSES; p++)
            for (int i = 0; i < FRAMES; i++)
                addFrame(r, undisturbedMs(i) * (1 + 0.01 * ((p + w + i) % 3)) * scene.slowdown(w, p, i));
        r.wallMs = r.sumMs;
        r.cpuMs = r.wallMs * scene.cpuShare;
        r.involuntarySwitches = scene.switches;
        r.sentinelMs = scene.sentinel(w);
        r.cycles = -1;
        r.khz = scene.khz(w);
        r.temperatureC = -1;
        r.throttleEvents = -1;
        runs.push_back(r);
    }
    return runs;
}

double none(int, int, int) { return 1; }
double burst(int w, int p, int i) { return w == 1 && p == 1 && i >= 2 && i < 6 ? 3 : 1; }
double workerTwoSlow(int w, int, int) { return w == 2 ? 1.4 : 1; }
double allSlow(int, int, int) { return 1.4; }
// Every pass but the one whose frame is the undisturbed time is cut by another process.
double sliced(int w, int p, int i) { return (p + w + i) % 3 ? 2 : 1; }
double lowClock(int w, int, int) { return w >= 2 ? 2000.0 / 1200 : 1; }
double oddWorkersSlower(int w, int, int) { return w % 2 ? 1.05 : 1; }
double oddWorkersALittleSlower(int w, int, int) { return w % 2 ? 1.01 : 1; }
// Workers 0 and 3 met a slow state of the machine that no probe shows.
double twoWorkersInASlowState(int w, int, int) { return w == 0 || w == 3 ? 1 / 0.65 : 1; }
double steadySentinel(int) { return 1; }
double sentinelTwoSlow(int w) { return w == 2 ? 1.4 : 1; }
double sentinelAllSlow(int) { return 1.4; }
long long noClock(int) { return 0; }
long long steadyClock(int) { return 2000000; }
long long clockStep(int w) { return w >= 2 ? 1200000 : 2000000; }

TEST(BenchcliFigures, HeadlineConvergenceAndFlags) {
    struct Case {
        const char* name;
        Scene scene;
        double sentinelBest, reference;  // the run's best calibration loop, the machine's kept best
        double fps;                 // expected headline, as a share of the undisturbed figure
        bool settled, disturbed;
        int leftOut;
        std::vector<std::string> causes;
        double slowShare;
    };
    const Case cases[] = {
        {"quiet", {none, 1.0, steadySentinel, noClock, 0}, 1, 0, 1, true, false, 0, {}, 0},
        // The burst's frames are slower than 1.5 times their fastest: 4 of 120. Where it hit
        // the one pass that held a frame's fastest time, that worker is 0.1 % slower: not among
        // the fastest half.
        {"one burst", {burst, 1.0, steadySentinel, noClock, 2}, 1, 0, 1, true, false, 0, {}, 4.0 / 120},
        {"a whole test slow in one worker, its core slow", {workerTwoSlow, 1.0, sentinelTwoSlow, noClock, 0}, 1, 0,
         1, true, false, 1, {"slow core"}, 0},
        // Slower everywhere than the calibration loop's best of the run: nothing undisturbed.
        {"a whole test slow in every worker", {allSlow, 1.0, sentinelAllSlow, noClock, 0}, 1, 0, 1 / 1.4, true,
         true, 4, {"slow core"}, 0},
        {"time-sliced", {sliced, 0.5, steadySentinel, noClock, 400}, 1, 0, 1, true, true, 4, {"time-sliced"}, 2.0 / 3},
        {"frequency step", {lowClock, 1.0, steadySentinel, clockStep, 0}, 1, 0, 1, true, false, 2,
         {"frequency drop"}, 0.5},
        {"steady frequency", {none, 1.0, steadySentinel, steadyClock, 0}, 1, 0, 1, true, false, 0, {}, 0},
        // Two processes in a slow state: the fastest half of the workers, and of each half, is
        // of the others.
        {"two workers in a slow state", {twoWorkersInASlowState, 1.0, steadySentinel, noClock, 0}, 1, 0, 1, true,
         false, 0, {}, 0.5},
        // Halves 5 % apart that nothing explains: unsettled; the headline of the fastest half.
        {"halves apart", {oddWorkersSlower, 1.0, steadySentinel, noClock, 0}, 1, 0, 1, false, false, 0, {}, 0},
        {"halves within the tolerance", {oddWorkersALittleSlower, 1.0, steadySentinel, noClock, 0}, 1, 0, 1, true,
         false, 0, {}, 0},
        // The whole run 10 % slower than the machine's kept best, and steady: nothing within the
        // run shows it but the kept best.
        {"the whole run in a slow state", {allSlow, 1.0, steadySentinel, noClock, 0}, 1.1, 1, 1 / 1.4, true, true, 4,
         {"slow machine"}, 0},
        {"the run within 5 % of the kept best", {none, 1.0, steadySentinel, noClock, 0}, 1.05, 1, 1, true, false, 0,
         {}, 0},
        {"a run faster than the kept best", {none, 1.0, steadySentinel, noClock, 0}, 1, 1.2, 1, true, false, 0, {}, 0},
    };
    DisturbanceLimits limits;
    limits.tolerance = 0.02;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RunSample> runs = runsOf(c.scene);
        long long highest = 0;
        for (const RunSample& r : runs) highest = std::max(highest, r.khz);
        TestFigures f = figuresOf(FRAMES, runs, {c.sentinelBest, c.reference, highest}, limits);
        EXPECT_NEAR(f.fps / exactFps(), c.fps, 1e-9);
        EXPECT_EQ(f.settled, c.settled);
        EXPECT_EQ(f.disturbed, c.disturbed);
        EXPECT_EQ(f.runsLeftOut, c.leftOut);
        EXPECT_EQ(disturbanceNames(f.causes), c.causes);
        EXPECT_NEAR(f.slowFrameShare, c.slowShare, 1e-9);
        EXPECT_NEAR(f.cpuShare, c.scene.cpuShare, 1e-9);
        EXPECT_LE(f.low, f.fps);
        EXPECT_GE(f.high, f.fps);
        // The typical figure counts every frame of every run: never above the headline here.
        EXPECT_LE(f.typical.median, f.fps * (1 + 1e-9));
        ASSERT_EQ(f.workerFps.size(), (size_t)WORKERS);
    }
}

TEST(BenchcliFigures, HeadlineFromTheFastestHalfOfTheWorkers) {
    // Worker figures 100, 101, 99, 65, 64, 100: two processes met a slow state of the machine.
    // The headline is the mean of the fastest three, 100 1/3; their sample standard deviation
    // is sqrt(1 / 3), and the interval t(2) = 4.303 times that over sqrt(3) either side. Each
    // half's figure is of its fastest two: 99.5 (workers 0, 2, 4) and 100.5 (1, 3, 5).
    const double fps[] = {100, 101, 99, 65, 64, 100};
    std::vector<RunSample> runs;
    for (int w = 0; w < 6; w++) {
        RunSample r = {};
        r.worker = w;
        startFrames(r, 1);
        addFrame(r, 1000.0 / fps[w]);
        r.wallMs = r.cpuMs = r.sumMs;
        r.sentinelMs = 1;
        r.cycles = r.throttleEvents = -1;
        r.temperatureC = -1;
        runs.push_back(r);
    }
    TestFigures f = figuresOf(1, runs, {1, 0, 0}, DisturbanceLimits());
    double half = 4.303 * std::sqrt(1.0 / 3) / std::sqrt(3.0);
    EXPECT_NEAR(f.fps, 301.0 / 3, 1e-9);
    EXPECT_NEAR(f.low, 301.0 / 3 - half, 1e-3);
    EXPECT_NEAR(f.high, 301.0 / 3 + half, 1e-3);
    EXPECT_NEAR(f.halfFps[0], 99.5, 1e-9);
    EXPECT_NEAR(f.halfFps[1], 100.5, 1e-9);
    EXPECT_TRUE(f.settled);  // 1 % apart, within 1.5 %
    // Two workers: both, so that there is an interval, t(1) = 12.706 times sqrt(1 / 2) over
    // sqrt(2) either side; each half its one worker.
    runs.resize(2);
    f = figuresOf(1, runs, {1, 0, 0}, DisturbanceLimits());
    EXPECT_NEAR(f.fps, 100.5, 1e-9);
    EXPECT_NEAR(f.high - f.fps, 12.706 * 0.5, 1e-3);
    EXPECT_NEAR(f.halfFps[1], 101, 1e-9);
    EXPECT_TRUE(f.settled);
    // One worker that counts: its figure, no interval, and one half empty: unsettled.
    runs.resize(1);
    f = figuresOf(1, runs, {1, 0, 0}, DisturbanceLimits());
    EXPECT_NEAR(f.fps, 100, 1e-9);
    EXPECT_EQ(f.low, f.fps);
    EXPECT_EQ(f.high, f.fps);
    EXPECT_FALSE(f.settled);
}

TEST(BenchcliFigures, WorkerLinesReadBack) {
    RunSample r = {};
    r.worker = 3;
    startFrames(r, 3);
    for (double ms : {0.125, 2.5, 0.000001}) addFrame(r, ms);
    // Figures as wide as they come: the line is never cut.
    r.wallMs = 123456789012.5;
    r.cpuMs = 2.5;
    r.involuntarySwitches = 7000000000000;
    r.sentinelMs = 0.4;
    r.cycles = 9000000000000000000;
    r.khz = 1800000;
    r.temperatureC = 51.5;
    r.throttleEvents = 2;
    std::vector<WorkerSample> samples(2);
    const std::vector<TestPlan> plans = {{5, 3}, {1, 3}};
    for (int i = 0; i < 2; i++) {
        std::string line = workerSampleLine(i ? 1 : 5, r);
        ASSERT_EQ(line.back(), '\n');
        line.pop_back();
        ASSERT_TRUE(parseWorkerLine(line, 3, plans, samples[(size_t)i])) << line;
    }
    EXPECT_EQ(samples[0].test, 5);
    EXPECT_EQ(samples[1].test, 1);
    const RunSample& s = samples[0].run;
    EXPECT_EQ(s.worker, 3);
    EXPECT_EQ(s.frames, 3);
    EXPECT_EQ(s.framesDrawn, 3);
    EXPECT_EQ(s.fastestMs, r.fastestMs);
    EXPECT_EQ(s.sampleStride, 1);
    EXPECT_EQ(s.sampleMs, r.sampleMs);
    EXPECT_EQ(s.sumMs, r.sumMs);
    EXPECT_DOUBLE_EQ(s.maxMs, 2.5);
    EXPECT_EQ(s.involuntarySwitches, 7000000000000);
    EXPECT_EQ(s.cycles, 9000000000000000000);
    EXPECT_DOUBLE_EQ(s.wallMs, 123456789012.5);
    EXPECT_EQ(s.khz, 1800000);
    EXPECT_EQ(s.throttleEvents, 2);
    EXPECT_DOUBLE_EQ(s.temperatureC, 51.5);
    // Lines that are not a run: cut short, extra words, a negative time, another word, no
    // frame (each a word off the first, which is one).
    const std::vector<TestPlan> one = {{1, 1}};
    WorkerSample good;
    ASSERT_TRUE(parseWorkerLine("run 1 2 2 0 0.4 -1 0 -1 -1 1 0.5 0.5 1 0.5 1 1 0.5", 0, one, good));
    for (const char* bad : {"run 1 2 2 0 0.4 -1 0 -1 -1 1 0.5 0.5 1 0.5 1 1",
                            "run 1 2 2 0 0.4 -1 0 -1 -1 1 0.5 0.5 1 0.5 1 1 0.5 9",
                            "run 1 2 2 0 0.4 -1 0 -1 -1 1 0.5 0.5 1 0.5 1 1 -0.5",
                            "walk 1 2 2 0 0.4 -1 0 -1 -1 1 0.5 0.5 1 0.5 1 1 0.5",
                            "run 1 2 2 0 0.4 -1 0 -1 -1 0 0.5 0.5 1 0.5 1 1 0.5"}) {
        WorkerSample s;
        EXPECT_FALSE(parseWorkerLine(bad, 0, one, s)) << bad;
    }
}

}  // namespace

// The fastest half with odd numbers of workers (a real run has 7), and the halves' rule in both
// directions: one run of one frame per worker, at the worker's figure.
namespace {

std::vector<RunSample> oneFrameRunsAt(const std::vector<double>& workerFps) {
    std::vector<RunSample> runs;
    for (size_t w = 0; w < workerFps.size(); w++) {
        RunSample r = {};
        r.worker = (int)w;
        startFrames(r, 1);
        addFrame(r, 1000.0 / workerFps[w]);
        r.wallMs = r.cpuMs = r.sumMs;
        r.sentinelMs = 1;
        r.cycles = r.throttleEvents = -1;
        r.temperatureC = -1;
        runs.push_back(r);
    }
    return runs;
}

double meanOfFigures(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return sum / (double)values.size();
}

TEST(BenchcliFiguresOddWorkers, TheFastestHalfRoundsUp) {
    struct Case {
        std::vector<double> workerFps;
        std::vector<double> fastest, even, odd;  // the figures each mean is of
        double t95;                              // Student's t for the fastest's count less one
    };
    const Case cases[] = {
        // Three: two, the least there is for an interval; each half two or its one.
        {{100, 64, 98}, {100, 98}, {100, 98}, {64}, 12.706},
        // Five: three; the even workers' three also give their fastest two.
        {{100, 101, 99, 65, 64}, {101, 100, 99}, {100, 99}, {101, 65}, 4.303},
        // Seven: four; of the even workers' four two, of the odd workers' three two.
        {{100, 101, 64, 99, 65, 98, 100}, {101, 100, 100, 99}, {100, 100}, {101, 99}, 3.182},
        // Nine: five; of the even workers' five three.
        {{100, 101, 99, 100, 101, 64, 65, 66, 63}, {101, 101, 100, 100, 99}, {101, 100, 99}, {101, 100}, 2.776},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.workerFps));
        TestFigures f = figuresOf(1, oneFrameRunsAt(c.workerFps), {1, 0, 0}, DisturbanceLimits());
        double mean = meanOfFigures(c.fastest), squares = 0;
        for (double v : c.fastest) squares += (v - mean) * (v - mean);
        double half = c.t95 * std::sqrt(squares / (double)(c.fastest.size() - 1)) / std::sqrt((double)c.fastest.size());
        EXPECT_NEAR(f.fps, mean, 1e-9);
        EXPECT_NEAR(f.low, mean - half, 1e-3);
        EXPECT_NEAR(f.high, mean + half, 1e-3);
        EXPECT_NEAR(f.halfFps[0], meanOfFigures(c.even), 1e-9);
        EXPECT_NEAR(f.halfFps[1], meanOfFigures(c.odd), 1e-9);
    }
}

TEST(BenchcliFiguresHalves, SettledOnlyWithinTheToleranceWhicheverHalfIsFaster) {
    struct Case {
        const char* name;
        std::vector<double> workerFps;
        bool settled;
    };
    const Case cases[] = {
        {"even workers 5 % faster", {105, 100, 105, 100}, false},
        {"odd workers 5 % faster", {100, 105, 100, 105}, false},
        {"even workers 1 % faster", {101, 100, 101, 100}, true},
        {"odd workers 1 % faster", {100, 101, 100, 101}, true},
        {"seven workers, odd ones 5 % faster", {100, 105, 100, 105, 100, 105, 100}, false},
        {"seven workers, even ones 5 % faster", {105, 100, 105, 100, 105, 100, 105}, false},
    };
    DisturbanceLimits limits;
    limits.tolerance = 0.02;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFigures f = figuresOf(1, oneFrameRunsAt(c.workerFps), {1, 0, 0}, limits);
        EXPECT_EQ(f.settled, c.settled);
    }
}

}  // namespace
