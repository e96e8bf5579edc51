// The workers' orchestration: every test's runs spread over worker processes, one after the
// other, and more workers for the tests whose two halves of workers disagree.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "programs/benchcli/device/machine_info.h"
#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/measure/timed_runs.h"
#include "programs/benchcli/text/progress.h"

// The program's own run command: what a worker process runs where the program cannot be
// started again, and the timed runs of a windowed run, made in this one process.
typedef int (*RunEntry)(int argc, char** argv);

// A data file every worker must draw from as the run checked it: its name, the worker's
// option that gives it the SHA-256, and the SHA-256 of the bytes the run loaded.
struct WorkerDataFile {
    std::string name, option, sha256;
};

// The exit status of a worker whose data file k (of WorkerTerms::dataFiles) holds other bytes
// than the run checked, WORKER_DATA_CHANGED + k: it refused to time them.
constexpr int WORKER_DATA_CHANGED = 3;

// The deadline of a worker's pass: DEADLINE_FACTOR times its expected time (--min-seconds, plus
// one drawing of the test's range, plus the measurements of the clock), plus a margin. One drawing is
// the slowest seen in the test's passes so far (MEASURED_MARGIN_SECONDS); for a test's first
// pass, ESTIMATE_FACTOR times the run's own drawing of the test's checkpoints (the slowest of
// them, times the frames of the range), with ESTIMATED_MARGIN_SECONDS. A worker's first pass
// has DEADLINE_FACTOR times the run's own start-up (loading and hashing its data files) more.
constexpr double DEADLINE_FACTOR = 3, ESTIMATE_FACTOR = 4;
constexpr double MEASURED_MARGIN_SECONDS = 10, ESTIMATED_MARGIN_SECONDS = 60;
// After a stop signal has been passed on, a worker has this long to end before it is killed.
constexpr double STOP_GRACE_SECONDS = 3;

// What the workers are started with and held to, beside the run's options.
struct WorkerTerms {
    std::vector<WorkerDataFile> dataFiles;
    std::map<int, double> drawingEstimateMs;  // by test: one drawing of its range as estimated
                                              // before the workers start; none where not known
    double startSeconds = 0;                  // the run's own loading and hashing of its data
};

// A worker that failed: its number, the tests whose passes it had not all finished, and what
// happened to it ("worker 2 failed ...: ...").
struct WorkerFailure {
    int worker;
    std::vector<int> tests;
    std::string message;
};

// Every test's runs, by plan: c.workers workers run every test; then, while a test's two
// halves disagree or it has no run, one more worker at a time runs those tests, up to
// c.maxWorkers in all. A worker that fails (its status, a signal, its deadline, a line that is
// not a timed run, a data file changed) is killed if it still runs, named on stderr and in
// 'failures'; its finished passes count, and the next worker runs. With 'window' the runs are
// made in this process, shown in its window. Whether two halves agree is judged against
// 'known' (the kept best clock, the run's reading of the heat) and the bests of the runs so far.
std::vector<std::vector<RunSample>> collectRuns(const std::vector<TestPlan>& plans, const RunContext& c,
                                                const WindowHooks* window, const DisturbanceLimits& limits,
                                                const RunBests& known, RunProgress& progress, RunEntry entry,
                                                const WorkerTerms& terms, std::vector<WorkerFailure>& failures);

// The core's clock undisturbed: the 90th percentile of the runs' measured clocks (runClockMhz)
// over the run, so that neither one lucky measurement nor a slow stretch sets it; 0 where none
// was measured.
double bestClock(const std::vector<std::vector<RunSample>>& samples);

// The highest kernel clock seen at a run's start or end, 0 where unknown.
long long highestKhz(const std::vector<std::vector<RunSample>>& samples);

// Per worker, the CPUs its runs started and ended on, as a list ("5", "4-5"); "" for a worker
// with no run or none known.
std::vector<std::string> workerCpus(const std::vector<std::vector<RunSample>>& samples);
