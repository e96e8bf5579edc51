/*
 * Samples the machine's load before timing, waits if allowed for it to settle, and records the
 * last sample in the run's context. Without a settle time there is one sample and no wait.
 */
#include "programs/benchcli/measure/run_conditions.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "programs/benchcli/device/load.h"
#include "programs/benchcli/measure/stop_signal.h"
#include "programs/benchcli/text/messages.h"

typedef std::chrono::steady_clock Clock;

static double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void checkConditions(RunContext& context, double settle) {
    Clock::time_point begin = Clock::now();
    MachineLoad load = sampleMachineLoad(0.5);
    std::string problem = loadProblem(load);
    if (!problem.empty() && settle > 0)
        fprintf(stderr, "%s: %s; waiting up to %.0f s for the machine to settle\n", programName, problem.c_str(),
                settle);
    // The time is checked only before a sample, so the wait can overrun by about one: with 10 s, a
    // check at 9.5 s still starts a one-second sample. A stop signal is noticed between samples
    // too.
    while (!problem.empty() && settle > 0 && !stopSignal() && milliseconds(Clock::now() - begin) < settle * 1000) {
        load = sampleMachineLoad(1.0);
        problem = loadProblem(load);
    }
    context.settledSeconds = settle > 0 ? milliseconds(Clock::now() - begin) / 1000 : 0;
    context.affinity = load.allowed;
    context.loadStart = load.load[0];
    context.busyStart = load.busyCpus;
    context.conditionWarning = problem;
    if (!problem.empty())
        fprintf(stderr, "%s: warning: %s%s: the figures may be disturbed (--settle SECONDS waits for an idle "
                "machine)\n", programName, problem.c_str(), settle > 0 ? " after the wait" : "");
}
