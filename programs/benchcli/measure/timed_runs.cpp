/*
 * Draws the tests in rounds and hands on one sample for each finished run. timeRuns opens the
 * cycle counter once, then gives timeRun a fresh sample for every test of every round. timeRun
 * fills it frame by frame and then adds the rise of the counters over the frames. The readings of
 * pass_readings.h enclose those counters, so their own work is not in the run's CPU time, cycles
 * or wall time.
 */
#include "programs/benchcli/measure/timed_runs.h"

#include <algorithm>
#include <chrono>

#include "bench/schedule.h"
#include "programs/benchcli/device/clock.h"
#include "programs/benchcli/device/load.h"
#include "programs/benchcli/measure/pass_readings.h"
#include "programs/benchcli/measure/stop_signal.h"

typedef std::chrono::steady_clock Clock;

static double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool timeRun(const TestPlan& plan, double minSeconds, const WindowHooks* window, Pixel* framebuffer,
             RunProgress& progress, RunSample& run) {
    const TestEntry& t = testTable[plan.test];
    startFrames(run, plan.frames);
    progressPassBegins(progress, plan.test);
    PassStart start = readPassStart(run);
    long long switchesBefore = involuntarySwitches();
    long long cyclesBefore = cycleCount();
    double cpuBefore = threadCpuMs();
    Clock::time_point begin = Clock::now();
    // The time is checked only after a whole range: a range of 0.4 s with minSeconds 1 is drawn
    // three times and ends at 1.2 s.
    do {
        for (int i = 0; i < plan.frames; i++) {
            Clock::time_point before = Clock::now();
            t.draw(t.startFrame + i, framebuffer);
            if (window) {
                window->present();
                window->poll();
            }
            // With a window, the frame's time includes showing it and polling.
            Clock::time_point after = Clock::now();
            addFrame(run, milliseconds(after - before));
            progressTick(progress);
            if (stopSignal()) return false;
        }
    } while (milliseconds(Clock::now() - begin) < minSeconds * 1000.0);
    run.cpuMs = threadCpuMs() - cpuBefore;
    run.wallMs = milliseconds(Clock::now() - begin);
    long long cyclesAfter = cycleCount();
    // A negative first reading, or a counter that went back, gives -1: not known.
    run.cycles = cyclesBefore >= 0 && cyclesAfter >= cyclesBefore ? cyclesAfter - cyclesBefore : -1;
    run.involuntarySwitches = std::max(0LL, involuntarySwitches() - switchesBefore);
    readPassEnd(run, start);
    progressPassEnds(progress, run.wallMs > 0 ? (double)run.framesDrawn * 1000.0 / run.wallMs : 0);
    return true;
}

bool timeRuns(const std::vector<TestPlan>& plans, int repeat, double minSeconds, const WindowHooks* window,
              Pixel* framebuffer, RunProgress& progress, const std::function<void(int, const RunSample&)>& done) {
    openCycleCounter();
    for (int round = 0; round < repeat; round++)
        for (const TestPlan& plan : plans) {
            RunSample run = {};
            if (!timeRun(plan, minSeconds, window, framebuffer, progress, run)) return false;
            done(plan.test, run);
        }
    return true;
}
