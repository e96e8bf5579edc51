/*
 * Draws the planned tests in timed loops and records each loop's rates with the machine's state
 * around it. stressLoops takes readings, gives each test a share of the loop's time, then takes
 * the closing readings and stores the loop. Frame positions carry over from loop to loop, and
 * times count from one common start. loopFigure reduces a stored loop to one test's figure, the
 * form judgeLoops takes.
 */
#include "programs/benchcli/measure/stress_loops.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "bench/schedule.h"
#include "programs/benchcli/device/heat.h"
#include "programs/benchcli/device/load.h"
#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/measure/pass_readings.h"
#include "programs/benchcli/measure/stop_signal.h"
#include "programs/benchcli/text/utf8.h"

typedef std::chrono::steady_clock Clock;

static double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The cooling devices as the files record them: "cpufreq-cpu4 2 of 3", "fan unknown".
static std::vector<std::string> coolingTexts(const HeatReading& heat) {
    std::vector<std::string> texts;
    for (const CoolingDevice& d : heat.cooling)
        texts.push_back(validUtf8(d.type) + " " + (d.state < 0 ? std::string("unknown") : std::to_string(d.state)) +
                        (d.maxState >= 0 ? " of " + std::to_string(d.maxState) : ""));
    return texts;
}

// The readings at a loop's end, the sample's and every zone's and cooling device's, into 'loop'.
static void recordReadings(const RunSample& sample, StressLoop& loop) {
    loop.clockMhz = runClockMhz(sample);
    loop.kernelKhz = runKernelKhz(sample);
    loop.hottestC = sample.temperatureEndC;
    loop.throttleEvents = sample.throttleEvents;
    // One loop has no bests to be compared with, so zeros are passed and only the THROTTLED bit is
    // used. Falls in clock are left to judgeLoops, which sees the whole series.
    RunBests none = {0, 0, 0};
    loop.throttled = (disturbanceOf(sample, none, DisturbanceLimits()) & THROTTLED) != 0;
    // An unknown starting CPU (-1) is read as CPU 0.
    HeatReading heat = readHeat(std::max(sample.cpuStart, 0));
    loop.zones = zoneTexts(heat);
    loop.cooling = coolingTexts(heat);
}

std::vector<StressLoop> stressLoops(const std::vector<TestPlan>& plans, int loops, double loopSeconds,
                                    Pixel* framebuffer, StressProgress& progress) {
    std::vector<StressLoop> done;
    std::vector<int> next(plans.size(), 0);  // each test's next frame of its range
    const Clock::time_point begin = Clock::now();
    auto since = [&](Clock::time_point t) { return milliseconds(t - begin) / 1000; };
    for (int k = 0; k < loops; k++) {
        StressLoop loop;
        loop.loop = k + 1;
        Clock::time_point loopStart = Clock::now();
        loop.startSeconds = since(loopStart);
        // This sample carries only the machine's readings; frame times are summed in the locals
        // below.
        RunSample sample = {};
        PassStart start = readPassStart(sample);
        stressProgressLoopBegins(progress, loop.loop);
        // The counters are read after the opening readings, so the cost of those does not enter
        // the loop's CPU share or switches.
        long long switchesBefore = involuntarySwitches();
        double cpuBefore = threadCpuMs();
        Clock::time_point drawStart = Clock::now();
        // Deadlines are counted from the start of the run, so time spent on readings shortens the
        // next loop's drawing instead of adding up over the run.
        const double loopEnd = (k + 1) * loopSeconds;
        const double drawFrom = since(drawStart);
        long long drawnInLoop = 0;
        double drawnMs = 0;
        for (size_t j = 0; j < plans.size(); j++) {
            const TestEntry& t = testTable[plans[j].test];
            // Divides what is left of the loop evenly: drawing from 0.4 s to 10 s with three tests
            // gives shares ending at 3.6, 6.8 and 10 s. A test that overruns takes time from the
            // next one.
            const double shareEnd = drawFrom + (loopEnd - drawFrom) * (double)(j + 1) / (double)plans.size();
            long long frames = 0;
            double sumMs = 0, fastest = INFINITY;
            // At least one frame a share, so that every loop has a rate for every test.
            do {
                Clock::time_point before = Clock::now();
                t.draw(t.startFrame + next[j], framebuffer);
                Clock::time_point after = Clock::now();
                double ms = milliseconds(after - before);
                // The position outlives the loop, so a range too long for one share is continued:
                // after 50 of 80 frames, the next loop starts at offset 50.
                next[j] = (next[j] + 1) % plans[j].frames;
                frames++;
                sumMs += ms;
                fastest = std::min(fastest, ms);
                // The unfinished loop is dropped; the caller gets only loops whose closing
                // readings were taken.
                if (stopSignal()) return done;
                stressProgressTick(progress, drawnInLoop + frames, drawnMs + sumMs);
            } while (since(Clock::now()) < shareEnd);
            drawnInLoop += frames;
            drawnMs += sumMs;
            loop.frames.push_back(frames);
            // The rate uses drawing time alone, without progress reports: 500 frames in 4000 ms
            // give 125.
            loop.fps.push_back(sumMs > 0 ? (double)frames * 1000.0 / sumMs : 0);
            loop.fastestMs.push_back(fastest);
        }
        Clock::time_point drawEnd = Clock::now();
        double wallMs = milliseconds(drawEnd - drawStart);
        // Taken before readPassEnd, so that measuring the clock is not counted. 4800 ms of CPU
        // time over 9600 ms gives 0.5.
        loop.cpuShare = wallMs > 0 ? std::min((threadCpuMs() - cpuBefore) / wallMs, 100.0) : 0;
        loop.involuntarySwitches = std::max(0LL, involuntarySwitches() - switchesBefore);
        // Must precede recordReadings, which takes the closing values from the sample.
        readPassEnd(sample, start);
        recordReadings(sample, loop);
        Clock::time_point loopDone = Clock::now();
        loop.seconds = milliseconds(loopDone - loopStart) / 1000;
        loop.readingsMs = milliseconds(drawStart - loopStart) + milliseconds(loopDone - drawEnd);
        done.push_back(loop);
        stressProgressLoopEnds(progress, loop.loop, loop.fps, loop.clockMhz, loop.kernelKhz, loop.hottestC,
                               loop.cpuShare);
    }
    return done;
}

LoopFigure loopFigure(const StressLoop& loop, size_t test) {
    LoopFigure f;
    f.startSeconds = loop.startSeconds;
    // Only the rate belongs to the test; the other values are shared by every test in the loop. A
    // test index without a rate gives 0.
    f.fps = test < loop.fps.size() ? loop.fps[test] : 0;
    f.clockMhz = loop.clockMhz;
    f.kernelKhz = loop.kernelKhz;
    f.hottestC = loop.hottestC;
    f.cpuShare = loop.cpuShare;
    f.throttled = loop.throttled;
    return f;
}
