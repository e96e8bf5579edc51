// The companion command's figures from made-up frame times: the headline figure, the
// convergence of two halves of the workers and every disturbance flag.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "programs/benchcli/figures.h"
#include "programs/benchcli/workers.h"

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
        for (int p = 0; p < PASSES; p++)
            for (int i = 0; i < FRAMES; i++)
                r.frameMs.push_back(undisturbedMs(i) * (1 + 0.01 * ((p + w + i) % 3)) * scene.slowdown(w, p, i));
        for (double ms : r.frameMs) r.wallMs += ms;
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
        double sentinelBest;
        double fps;                 // expected headline, as a share of the undisturbed figure
        bool settled, disturbed;
        int leftOut;
        std::vector<std::string> causes;
        double slowShare;
    };
    const Case cases[] = {
        {"quiet", {none, 1.0, steadySentinel, noClock, 0}, 1, 1, true, false, 0, {}, 0},
        // The burst's frames are slower than 1.5 times their fastest: 4 of 120. Where it hit
        // the one pass that held a frame's fastest time (frame 4, 1.4 ms, of a range of 14.5 ms),
        // that worker has the next fastest, 1 % slower: one of four workers 0.014 ms slower.
        {"one burst", {burst, 1.0, steadySentinel, noClock, 2}, 1, (3 + 14.5 / (14.5 + 0.01 * 1.4)) / 4, true, false,
         0, {}, 4.0 / 120},
        {"a whole test slow in one worker, its core slow", {workerTwoSlow, 1.0, sentinelTwoSlow, noClock, 0}, 1, 1,
         true, false, 1, {"slow core"}, 0},
        // Slower everywhere than the calibration loop's best of the run: nothing undisturbed.
        {"a whole test slow in every worker", {allSlow, 1.0, sentinelAllSlow, noClock, 0}, 1, 1 / 1.4, true, true, 4,
         {"slow core"}, 0},
        {"time-sliced", {sliced, 0.5, steadySentinel, noClock, 400}, 1, 1, true, true, 4, {"time-sliced"}, 2.0 / 3},
        {"frequency step", {lowClock, 1.0, steadySentinel, clockStep, 0}, 1, 1, true, false, 2, {"frequency drop"},
         0.5},
        {"steady frequency", {none, 1.0, steadySentinel, steadyClock, 0}, 1, 1, true, false, 0, {}, 0},
        // Halves 5 % apart that nothing explains: unsettled; the headline the mean of all.
        {"halves apart", {oddWorkersSlower, 1.0, steadySentinel, noClock, 0}, 1, (1 + 1 / 1.05) / 2, false, false, 0,
         {}, 0},
        {"halves within the tolerance", {oddWorkersALittleSlower, 1.0, steadySentinel, noClock, 0}, 1,
         (1 + 1 / 1.01) / 2, true, false, 0, {}, 0},
    };
    DisturbanceLimits limits;
    limits.tolerance = 0.02;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RunSample> runs = runsOf(c.scene);
        long long highest = 0;
        for (const RunSample& r : runs) highest = std::max(highest, r.khz);
        TestFigures f = figuresOf(FRAMES, runs, c.sentinelBest, highest, limits);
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

TEST(BenchcliFigures, IntervalFromTheWorkersSpread) {
    // Worker figures 100, 101, 99, 130: mean 107.5, sample standard deviation sqrt(677 / 3); the
    // interval t(3) = 3.182 times that over sqrt(4) either side. A worker in another state of
    // the machine widens it, as it should.
    const double fps[] = {100, 101, 99, 130};
    std::vector<RunSample> runs;
    for (int w = 0; w < 4; w++) {
        RunSample r = {};
        r.worker = w;
        r.frameMs = {1000.0 / fps[w]};
        r.wallMs = r.cpuMs = r.frameMs[0];
        r.sentinelMs = 1;
        r.cycles = r.throttleEvents = -1;
        r.temperatureC = -1;
        runs.push_back(r);
    }
    TestFigures f = figuresOf(1, runs, 1, 0, DisturbanceLimits());
    double half = 3.182 * std::sqrt(677.0 / 3) / 2;
    EXPECT_NEAR(f.fps, 107.5, 1e-9);
    EXPECT_NEAR(f.low, 107.5 - half, 1e-6);
    EXPECT_NEAR(f.high, 107.5 + half, 1e-6);
    EXPECT_NEAR(f.halfFps[0], 99.5, 1e-9);  // workers 0 and 2
    EXPECT_NEAR(f.halfFps[1], 115.5, 1e-9);  // workers 1 and 3
    EXPECT_FALSE(f.settled);
}

TEST(BenchcliFigures, WorkerLinesReadBack) {
    RunSample r = {};
    r.worker = 3;
    r.frameMs = {0.125, 2.5, 0.000001};
    // Figures as wide as they come: the line is never cut.
    r.wallMs = 123456789012.5;
    r.cpuMs = 2.5;
    r.involuntarySwitches = 7000000000000;
    r.sentinelMs = 0.4;
    r.cycles = 9000000000000000000;
    r.khz = 1800000;
    r.temperatureC = 51.5;
    r.throttleEvents = 2;
    std::string text = workerSampleLine(5, r) + workerSampleLine(1, r);
    std::vector<WorkerSample> samples;
    std::string why;
    ASSERT_TRUE(parseWorkerOutput(text, 3, samples, why)) << why;
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].test, 5);
    EXPECT_EQ(samples[1].test, 1);
    const RunSample& s = samples[0].run;
    EXPECT_EQ(s.worker, 3);
    EXPECT_EQ(s.frameMs, r.frameMs);
    EXPECT_EQ(s.involuntarySwitches, 7000000000000);
    EXPECT_EQ(s.cycles, 9000000000000000000);
    EXPECT_DOUBLE_EQ(s.wallMs, 123456789012.5);
    EXPECT_EQ(s.khz, 1800000);
    EXPECT_EQ(s.throttleEvents, 2);
    EXPECT_DOUBLE_EQ(s.temperatureC, 51.5);
    // Lines that are not a run: cut short, extra words, a negative time, another word.
    for (const char* bad : {"run 1 2 2 0 0.4 -1 0 -1 -1 3 0.5 0.5\n", "run 1 2 2 0 0.4 -1 0 -1 -1 1 0.5 9\n",
                            "run 1 2 2 0 0.4 -1 0 -1 -1 1 -0.5\n", "walk 1 2 2 0 0.4 -1 0 -1 -1 1 0.5\n",
                            "run 1 2 2 0 0.4 -1 0 -1 -1 0\n"}) {
        samples.clear();
        EXPECT_FALSE(parseWorkerOutput(bad, 0, samples, why)) << bad;
        EXPECT_EQ(why, "line 1 is not a timed run");
    }
}

}  // namespace
