// The workers' orchestration: every test's runs spread over worker processes, one after the
// other, and more workers for the tests whose two halves of workers disagree.
#pragma once

#include <vector>

#include "programs/benchcli/device/machine_info.h"
#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/measure/timed_runs.h"
#include "programs/benchcli/text/progress.h"

// The program's own run command: what a worker process runs where the program cannot be
// started again, and the timed runs of a windowed run, made in this one process.
typedef int (*RunEntry)(int argc, char** argv);

// Every test's runs, by plan: c.workers workers run every test; then, while a test's two
// halves disagree, one more worker at a time runs those tests, up to c.maxWorkers in all.
// With 'window' the runs are made in this process, shown in its window.
std::vector<std::vector<RunSample>> collectRuns(const std::vector<TestPlan>& plans, const RunContext& c,
                                                const WindowHooks* window, const DisturbanceLimits& limits,
                                                RunProgress& progress, RunEntry entry);

// The calibration loop's time on an undisturbed core: the 10th percentile of its timings over
// the run, so that neither one lucky timing nor a slow stretch sets it; 0 where none was timed.
double bestSentinel(const std::vector<std::vector<RunSample>>& samples);

// The highest core frequency seen at a run's start, 0 where unknown.
long long highestKhz(const std::vector<std::vector<RunSample>>& samples);
