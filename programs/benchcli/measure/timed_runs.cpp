#include "programs/benchcli/measure/timed_runs.h"

#include <sched.h>

#include <chrono>

#include "bench/schedule.h"
#include "programs/benchcli/device/clock.h"
#include "programs/benchcli/device/heat.h"
#include "programs/benchcli/device/load.h"
#include "programs/benchcli/measure/stop_signal.h"

typedef std::chrono::steady_clock Clock;

static double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool timeRun(const TestPlan& plan, double minSeconds, const WindowHooks* window, Pixel* framebuffer,
             RunProgress& progress, RunSample& run) {
    const TestEntry& t = testTable[plan.test];
    measuredClockMhz();
    run.sentinelMs = lastClockMeasureMs();
    int cpu = sched_getcpu();
    run.khz = kernelKhz(cpu);
    HeatReading heat = readHeat(cpu);
    int hottest = hottestZone(heat);
    run.temperatureC = hottest >= 0 ? heat.zones[hottest].celsius : -1;
    long long throttleBefore = heat.coreThrottles;
    startFrames(run, plan.frames);
    progressPassBegins(progress, plan.test);
    long long switchesBefore = involuntarySwitches();
    long long cyclesBefore = cycleCount();
    double cpuBefore = threadCpuMs();
    Clock::time_point begin = Clock::now();
    do {
        for (int i = 0; i < plan.frames; i++) {
            Clock::time_point before = Clock::now();
            t.draw(t.startFrame + i, framebuffer);
            if (window) {
                window->present();
                window->poll();
            }
            Clock::time_point after = Clock::now();
            addFrame(run, milliseconds(after - before));
            progressTick(progress);
            if (stopSignal()) return false;
        }
    } while (milliseconds(Clock::now() - begin) < minSeconds * 1000.0);
    run.cpuMs = threadCpuMs() - cpuBefore;
    run.wallMs = milliseconds(Clock::now() - begin);
    long long cyclesAfter = cycleCount();
    run.cycles = cyclesBefore >= 0 && cyclesAfter >= 0 ? cyclesAfter - cyclesBefore : -1;
    run.involuntarySwitches = involuntarySwitches() - switchesBefore;
    long long throttleAfter = throttleCounts(cpu).core;
    run.throttleEvents = throttleBefore >= 0 && throttleAfter >= 0 ? throttleAfter - throttleBefore : -1;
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
