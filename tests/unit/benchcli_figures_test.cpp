// The companion command's figures from made-up frame times: the headline figure, the
// convergence of two halves of the workers and every disturbance flag.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/measure/worker_protocol.h"
#include "programs/benchcli/measure/worker_runs.h"

namespace {

const int FRAMES = 10;
const int PASSES = 3;

// Frame i of the range takes 1 + 0.1 i ms undisturbed; each pass adds 0, 1 or 2 % to it, in
// turn, so that the fastest of three passes is the undisturbed time exactly.
double undisturbedMs(int frame) { return 1.0 + 0.1 * frame; }

double exactFps() {
    double sum = 0;
    for (int i = 0; i < FRAMES; i++) sum += undisturbedMs(i);
    return FRAMES * 1000.0 / sum;
}

// What a case does to a run: the factor on a frame's time, the share of CPU time it got, and
// what the run read around it (its clocks, the heat), set on the run as a worker reads them.
struct Scene {
    double (*slowdown)(int worker, int pass, int frame);
    double cpuShare;                     // of the run's wall time
    void (*readings)(int worker, RunSample& run);
    long long switches;
    int workers = 4;
};

// A steady core at 2000 MHz, measured and as the kernel says.
void steady(int, RunSample& r) {
    r.clockBeforeMhz = r.clockAfterMhz = 2000;
    r.khz = r.khzEnd = 2000000;
}

std::vector<RunSample> runsOf(const Scene& scene) {
    std::vector<RunSample> runs;
    for (int w = 0; w < scene.workers; w++) {
        RunSample r = {};
        r.worker = w;
        startFrames(r, FRAMES);
        for (int p = 0; p < PASSES; p++)
            for (int i = 0; i < FRAMES; i++)
                addFrame(r, undisturbedMs(i) * (1 + 0.01 * ((p + w + i) % 3)) * scene.slowdown(w, p, i));
        r.wallMs = r.sumMs;
        r.cpuMs = r.wallMs * scene.cpuShare;
        r.involuntarySwitches = scene.switches;
        steady(w, r);
        scene.readings(w, r);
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
// Workers 0 and 3 met a slow state of the machine that no reading shows.
double twoWorkersInASlowState(int w, int, int) { return w == 0 || w == 3 ? 1 / 0.65 : 1; }

void nothingMore(int, RunSample&) {}
void nothingKnown(int, RunSample& r) {
    r.clockBeforeMhz = r.clockAfterMhz = 0;
    r.khz = r.khzEnd = 0;
}
// Worker 2's core 12 % slower after its run than the others' (a frequency step).
void clockTwelveLow(int w, RunSample& r) {
    if (w == 2) r.clockAfterMhz = 1760;
}
void clockNineLow(int w, RunSample& r) {
    if (w == 2) r.clockAfterMhz = 1820;
}
// The kernel's clock stepped down for workers 2 and 3 (what lowClock does to their frames).
void kernelStep(int w, RunSample& r) {
    if (w >= 2) r.khz = r.khzEnd = 1200000;
}
// Worker 3's policy spent its run at a mean of 1000 MHz, though it started and ended at 2000.
void kernelMeanHalf(int w, RunSample& r) {
    if (w == 3) {
        r.khzMean = 1000000;
        r.khzLowest = 600000;
    }
}
void throttleRise(int w, RunSample& r) {
    if (w == 1) r.throttleEvents = 2;
    else r.throttleEvents = 0;
}
void coolingState(int w, RunSample& r) {
    r.coolingDevice = 5;
    r.coolingMax = 3;
    r.coolingState = w == 1 ? 2 : 0;
}
void aboveTrip(int w, RunSample& r) {
    if (w == 1) {
        r.tripZone = 3;
        r.tripC = 86;
    }
}
void alarmSet(int w, RunSample& r) {
    if (w == 1) r.alarms = 1;
}
// Every other worker's clock 4 % below the others': what a steady shared machine's workers show.
void workersFourPercentLow(int w, RunSample& r) {
    if (w % 2) r.clockBeforeMhz = r.clockAfterMhz = 1920;
}

// The run's own reading of the heat, which names what the workers give by number.
HeatReading runHeat() {
    HeatReading heat = {};
    heat.zones = {{0, "package-thermal", 52.5, 85}, {3, "bigcore0-thermal", 60, 85}};
    heat.cooling = {{5, "cpufreq-cpu4", 0, 3}};
    heat.alarms = {"rpi_volt in0_lcrit_alarm"};
    heat.coreThrottles = heat.packageThrottles = -1;
    return heat;
}

TEST(BenchcliFigures, HeadlineConvergenceAndFlags) {
    struct Case {
        const char* name;
        Scene scene;
        double reference;            // the machine's kept best clock, MHz; 0 for none
        double fps;                  // expected headline, as a share of the undisturbed figure
        bool settled, disturbed;
        int leftOut;
        std::vector<std::string> causes;
        double slowShare;
        std::vector<std::string> seen;
        std::vector<bool> used;      // which workers count; empty: every one
    };
    const std::string W2 = "worker 2 pass 1: ", W1 = "worker 1 pass 1: ";
    const Case cases[] = {
        {"quiet", {none, 1.0, nothingMore, 0}, 0, 1, true, false, 0, {}, 0, {}, {}},
        {"quiet, the kernel and the clock unknown", {none, 1.0, nothingKnown, 0}, 0, 1, true, false, 0, {}, 0, {}, {}},
        // The burst's frames are slower than 1.5 times their fastest: 4 of 120. Where it hit
        // the one pass that held a frame's fastest time, that worker is 0.1 % slower: not among
        // the fastest half.
        {"one burst", {burst, 1.0, nothingMore, 2}, 0, 1, true, false, 0, {}, 4.0 / 120, {}, {}},
        // A whole test slower in one worker, or in all, that no reading explains: no flag (one
        // worker's slowness leaves the halves apart: the run would give the test another).
        {"a whole test slow in one worker, nothing measured", {workerTwoSlow, 1.0, nothingMore, 0}, 0, 1, false,
         false, 0, {}, 0, {}, {}},
        {"a whole test slow in every worker, nothing measured", {allSlow, 1.0, nothingMore, 0}, 0, 1 / 1.4, true,
         false, 0, {}, 0, {}, {}},
        // Slower in one worker whose clock was 12 % low after its run: a clock drop.
        {"a whole test slow in one worker, its clock 12 % low", {workerTwoSlow, 1.0, clockTwelveLow, 0}, 0, 1, true,
         false, 1, {"clock drop"}, 0, {W2 + "clock 1760 MHz, 12.0 % below the run's best 2000 MHz"},
         {true, true, false, true}},
        // 9 % low is within the pass rule and the worker rule: kept.
        {"a clock 9 % low", {none, 1.0, clockNineLow, 0}, 0, 1, true, false, 0, {}, 0, {}, {}},
        {"time-sliced", {sliced, 0.5, nothingMore, 400}, 0, 1, true, true, 4, {"time-sliced"}, 2.0 / 3,
         {"worker 0 pass 1: on its CPU 50 % of the time", "worker 1 pass 1: on its CPU 50 % of the time",
          "worker 2 pass 1: on its CPU 50 % of the time", "worker 3 pass 1: on its CPU 50 % of the time"},
         {}},
        {"frequency step", {lowClock, 1.0, kernelStep, 0}, 0, 1, true, false, 2, {"frequency drop"}, 0.5,
         {W2 + "kernel clock 1200 MHz, 60 % of the 2000 MHz it showed",
          "worker 3 pass 1: kernel clock 1200 MHz, 60 % of the 2000 MHz it showed"},
         {true, true, false, false}},
        {"the kernel's mean clock half its highest", {none, 1.0, kernelMeanHalf, 0}, 0, 1, true, false, 1,
         {"frequency drop"}, 0, {"worker 3 pass 1: kernel clock 1000 MHz, 50 % of the 2000 MHz it showed"},
         {true, true, true, false}},
        {"a throttle counter rose", {none, 1.0, throttleRise, 0}, 0, 1, true, false, 1, {"throttled"}, 0,
         {W1 + "throttle counters rose by 2"}, {true, false, true, true}},
        {"a cooling device slowing the processor", {none, 1.0, coolingState, 0}, 0, 1, true, false, 1, {"throttled"},
         0, {W1 + "cooling device cpufreq-cpu4 at state 2 of 3"}, {true, false, true, true}},
        {"a zone above its passive trip", {none, 1.0, aboveTrip, 0}, 0, 1, true, false, 1, {"throttled"}, 0,
         {W1 + "bigcore0-thermal at 86.0 °C, above its passive trip 85.0 °C"}, {true, false, true, true}},
        {"a hwmon alarm", {none, 1.0, alarmSet, 0}, 0, 1, true, false, 1, {"throttled"}, 0,
         {W1 + "1 hwmon alarm set (rpi_volt in0_lcrit_alarm)"}, {true, false, true, true}},
        // Two processes in a slow state: the fastest half of the workers, and of each half, is
        // of the others.
        {"two workers in a slow state", {twoWorkersInASlowState, 1.0, nothingMore, 0}, 0, 1, true, false, 0, {}, 0.5,
         {}, {}},
        // Halves 5 % apart that nothing explains: unsettled; the headline of the fastest half.
        {"halves apart", {oddWorkersSlower, 1.0, nothingMore, 0}, 0, 1, false, false, 0, {}, 0, {}, {}},
        {"halves within the tolerance", {oddWorkersALittleSlower, 1.0, nothingMore, 0}, 0, 1, true, false, 0, {}, 0,
         {}, {}},
        // Workers' clocks apart as on a steady shared machine: recorded, nothing left out.
        {"workers 4 % below the best clock, as on a steady shared machine", {none, 1.0, workersFourPercentLow, 0}, 0,
         1, true, false, 0, {}, 0, {}, {}},
        // The whole run 9 % below the machine's kept best clock, and steady: nothing within the
        // run shows it but the kept best.
        {"the whole run in a slow state", {allSlow, 1.0, nothingMore, 0}, 2200, 1 / 1.4, true, true, 4,
         {"slow machine"}, 0, {}, {}},
        {"the run within 5 % of the kept best", {none, 1.0, nothingMore, 0}, 2100, 1, true, false, 0, {}, 0, {}, {}},
        {"a run faster than the kept best", {none, 1.0, nothingMore, 0}, 1800, 1, true, false, 0, {}, 0, {}, {}},
        {"a kept best but no clock measured", {none, 1.0, nothingKnown, 0}, 2200, 1, true, false, 0, {}, 0, {}, {}},
    };
    DisturbanceLimits limits;
    limits.tolerance = 0.02;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RunSample> runs = runsOf(c.scene);
        RunBests bests = {bestClock({runs}), c.reference, highestKhz({runs}), runHeat()};
        TestFigures f = figuresOf(FRAMES, runs, bests, limits);
        EXPECT_NEAR(f.fps / exactFps(), c.fps, 1e-9);
        EXPECT_EQ(f.settled, c.settled);
        EXPECT_EQ(f.disturbed, c.disturbed);
        EXPECT_EQ(f.runsLeftOut, c.leftOut);
        EXPECT_EQ(disturbanceNames(f.causes), c.causes);
        EXPECT_NEAR(f.slowFrameShare, c.slowShare, 1e-9);
        EXPECT_NEAR(f.cpuShare, c.scene.cpuShare, 1e-9);
        EXPECT_EQ(f.seen, c.seen);
        EXPECT_EQ(f.workerUsed, c.used.empty() ? std::vector<bool>((size_t)c.scene.workers, true) : c.used);
        EXPECT_LE(f.low, f.fps);
        EXPECT_GE(f.high, f.fps);
        // The typical figure counts every frame of every run: never above the headline here.
        EXPECT_LE(f.typical.median, f.fps * (1 + 1e-9));
        ASSERT_EQ(f.workerFps.size(), (size_t)c.scene.workers);
        ASSERT_EQ(f.workersClockMhz.size(), (size_t)c.scene.workers);
    }
}

// Where the clocks agree, the headline, its interval and the halves are those of the same
// runs with no clock known at all: the measured clock changes nothing on a steady machine.
TEST(BenchcliFigures, SteadyClocksChangeNoFigure) {
    for (auto slowdown : {none, burst, twoWorkersInASlowState, oddWorkersSlower, oddWorkersALittleSlower}) {
        std::vector<RunSample> known = runsOf({slowdown, 1.0, nothingMore, 0, 6});
        std::vector<RunSample> unknown = runsOf({slowdown, 1.0, nothingKnown, 0, 6});
        for (size_t w = 0; w < known.size(); w++) known[w].clockAfterMhz = 2000 - 10.0 * (double)w;
        DisturbanceLimits limits;
        limits.tolerance = 0.03;
        TestFigures a = figuresOf(FRAMES, known, {bestClock({known}), 2000, highestKhz({known})}, limits);
        TestFigures b = figuresOf(FRAMES, unknown, {0, 0, 0}, limits);
        EXPECT_EQ(a.fps, b.fps);
        EXPECT_EQ(a.low, b.low);
        EXPECT_EQ(a.high, b.high);
        EXPECT_EQ(a.halfFps[0], b.halfFps[0]);
        EXPECT_EQ(a.halfFps[1], b.halfFps[1]);
        EXPECT_EQ(a.settled, b.settled);
        EXPECT_EQ(a.workerUsed, b.workerUsed);
        EXPECT_EQ(a.causes, 0);
        EXPECT_TRUE(a.seen.empty());
        // The clocks themselves: the lowest and highest measured, each worker's, the median
        // run's against the run's best (the 90th percentile).
        EXPECT_EQ(a.clockLowMhz, 1950);
        EXPECT_EQ(a.clockHighMhz, 2000);
        EXPECT_EQ(a.workersClockMhz[5], 1950);
        EXPECT_EQ(bestClock({known}), 2000);
        EXPECT_NEAR(a.clockShare, 1975.0 / 2000, 1e-12);
        EXPECT_EQ(b.clockShare, 0);
        EXPECT_EQ(b.workersClockMhz, std::vector<double>(6, 0));
    }
}

// At most SEEN_MOST texts of what was seen, however many passes were left out.
TEST(BenchcliFigures, WhatWasSeenIsBounded) {
    std::vector<RunSample> runs;
    for (int w = 0; w < 60; w++) {
        RunSample r = {};
        r.worker = w;
        startFrames(r, 1);
        addFrame(r, 1);
        r.wallMs = 1;
        r.cpuMs = 0.5;
        r.throttleEvents = 1;
        runs.push_back(r);
    }
    TestFigures f = figuresOf(1, runs, {0, 0, 0}, DisturbanceLimits());
    EXPECT_EQ(f.seen.size(), SEEN_MOST);
    EXPECT_EQ(f.seen[1], "worker 0 pass 1: throttle counters rose by 1");
    EXPECT_EQ(f.runsLeftOut, 60);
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
    // Figures as wide as they come: the line is never cut; every field a value of its own.
    r.wallMs = 123456789012.5;
    r.cpuMs = 2.5;
    r.involuntarySwitches = 7000000000000;
    r.cycles = 900000000000000000;
    r.cpuStart = 5;
    r.cpuEnd = 65535;
    r.clockBeforeMhz = 2390.125;
    r.clockAfterMhz = 19999.5;
    r.clockMeasureMs = 12.25;
    r.khz = 1800000;
    r.khzEnd = 2400000;
    r.khzMean = 2100000;
    r.khzLowest = 408000;
    r.temperatureC = 51.5;
    r.temperatureEndC = 86.25;
    r.hotZone = 2;
    r.throttleEvents = 2;
    r.coolingState = 3;
    r.coolingDevice = 7;
    r.coolingMax = 4;
    r.tripZone = 1;
    r.tripC = 85.5;
    r.alarms = 6;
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
    EXPECT_EQ(s.cycles, 900000000000000000);
    EXPECT_DOUBLE_EQ(s.wallMs, 123456789012.5);
    EXPECT_EQ(s.cpuStart, 5);
    EXPECT_EQ(s.cpuEnd, 65535);
    EXPECT_EQ(s.clockBeforeMhz, 2390.125);
    EXPECT_EQ(s.clockAfterMhz, 19999.5);
    EXPECT_EQ(s.clockMeasureMs, 12.25);
    EXPECT_EQ(s.khz, 1800000);
    EXPECT_EQ(s.khzEnd, 2400000);
    EXPECT_EQ(s.khzMean, 2100000);
    EXPECT_EQ(s.khzLowest, 408000);
    EXPECT_EQ(s.temperatureC, 51.5);
    EXPECT_EQ(s.temperatureEndC, 86.25);
    EXPECT_EQ(s.hotZone, 2);
    EXPECT_EQ(s.throttleEvents, 2);
    EXPECT_EQ(s.coolingState, 3);
    EXPECT_EQ(s.coolingDevice, 7);
    EXPECT_EQ(s.coolingMax, 4);
    EXPECT_EQ(s.tripZone, 1);
    EXPECT_EQ(s.tripC, 85.5);
    EXPECT_EQ(s.alarms, 6);
    // What a run reads as unknown crosses as unknown.
    RunSample unknown = {};
    startFrames(unknown, 1);
    addFrame(unknown, 1);
    std::string line = workerSampleLine(1, unknown);
    line.pop_back();
    WorkerSample u;
    ASSERT_TRUE(parseWorkerLine(line, 0, {{1, 1}}, u)) << line;
    EXPECT_EQ(u.run.cpuStart, -1);
    EXPECT_EQ(u.run.clockBeforeMhz, 0);
    EXPECT_EQ(u.run.hotZone, -1);
    EXPECT_EQ(u.run.tripZone, -1);
    EXPECT_EQ(u.run.coolingState, -1);
    EXPECT_EQ(u.run.temperatureEndC, -1);
    EXPECT_EQ(u.run.alarms, 0);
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

// The clock a headline was drawn at is that of the workers it is the mean of, the fastest
// half: here the even ones, the odd ones slower; unknown where one of those has no clock.
TEST(BenchcliFigures, TheHeadlineClockIsThatOfItsWorkers) {
    std::vector<RunSample> runs = runsOf({oddWorkersSlower, 1.0, nothingMore, 0, 6});
    for (RunSample& r : runs) r.clockBeforeMhz = r.clockAfterMhz = 2000 - 10.0 * (double)r.worker;
    DisturbanceLimits limits;
    limits.tolerance = 0.1;
    TestFigures f = figuresOf(FRAMES, runs, {bestClock({runs}), 0, highestKhz({runs})}, limits);
    EXPECT_DOUBLE_EQ(f.headlineClockMhz, (2000 + 1980 + 1960) / 3.0);
    for (RunSample& r : runs)
        if (r.worker == 2) r.clockBeforeMhz = r.clockAfterMhz = 0;
    EXPECT_EQ(figuresOf(FRAMES, runs, {bestClock({runs}), 0, highestKhz({runs})}, limits).headlineClockMhz, 0);
    // A slow worker's clock unknown changes nothing: it is not among them.
    for (RunSample& r : runs) {
        r.clockBeforeMhz = r.clockAfterMhz = 2000 - 10.0 * (double)r.worker;
        if (r.worker == 3) r.clockBeforeMhz = r.clockAfterMhz = 0;
    }
    EXPECT_DOUBLE_EQ(figuresOf(FRAMES, runs, {bestClock({runs}), 0, highestKhz({runs})}, limits).headlineClockMhz,
                     (2000 + 1980 + 1960) / 3.0);
}
