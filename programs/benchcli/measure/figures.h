// A test's figures from its timed runs: the headline figure, the typical figure beside it, and
// the disturbance measured while it ran. Plain arithmetic on the runs' summaries of their
// frames (RunSample), so that every rule can be tried on made-up frame times.
#pragma once

#include <string>
#include <vector>

#include "programs/benchcli/measure/run_sample.h"
#include "programs/benchcli/measure/spread.h"

// The limits that tell a disturbed run from an undisturbed one.
struct DisturbanceLimits {
    double cpuShare = 0.9;         // thread CPU time / wall time below this: time-sliced
    double sentinelSlowdown = 1.2; // the calibration loop this much slower than its best: slow core
    double machineSlowdown = 1.05; // the run's best calibration loop this much slower than the
                                   // machine's kept best: the whole run in a slow state
    double frequencyShare = 0.95;  // a frequency below this share of the run's highest
    double slowFrameFactor = 1.5;  // a frame slower than this times its fastest counts as slow
    double tolerance = 0.015;      // two halves' headline figures agree within this share
};

// Why a run was left out of the headline figure.
enum Disturbance {
    TIME_SLICED = 1, SLOW_CORE = 2, FREQUENCY_DROP = 4, THROTTLED = 8, SLOW_MACHINE = 16, CLOCK_DROP = 32
};

// The defaults are those of a file that lacks the field (formats/results_fields.tsv).
struct TestFigures {
    // The headline: per worker, per frame number the fastest time over the worker's
    // undisturbed passes, summed over the range; the mean of the fastest half (rounded up, and
    // at least two) of those workers' figures, with a 95 % interval of that mean.
    double fps = 0, low = 0, high = 0;
    std::vector<double> workerFps;   // every worker's figure, undisturbed or not, in worker order
    std::vector<bool> workerUsed;    // whether it had an undisturbed run and so counts
    double halfFps[2] = {0, 0};      // the headline of the even and of the odd workers alone; 0 if none
    bool settled = true;             // the two halves agree within the tolerance
    Spread typical = {};             // of the runs' frames per second, every run
    std::vector<double> runsFps;     // each run's frames drawn / seconds, in the order run
    // The disturbance over every run of the test.
    double cpuShare = 1;             // thread CPU time / wall time
    double switchesPerSecond = 0;    // involuntary context switches per second of wall time
    double slowFrameShare = 0;       // frames slower than slowFrameFactor x the fastest of their number
                                     // (of each run's sample, each sampled frame for those it stands for)
    double sentinelSlowdown = 1;     // the median run's calibration loop / its best in the whole run
    double cyclesPerFrame = -1;      // -1 where not counted
    long long khzLow = 0, khzHigh = 0;  // 0 where unknown
    double temperatureC = -1;        // the hottest seen, -1 where unknown
    long long throttleEvents = -1;   // over the test's runs; -1 where unknown
    int runsLeftOut = 0;             // runs left out of the headline as disturbed
    int causes = 0;                  // Disturbance bits of the runs left out
    bool disturbed = false;          // no undisturbed run at all: the headline is of disturbed runs
};

// What a test's runs are measured against: the fastest calibration loop of the whole run, the
// fastest this machine has shown before (kept between runs; 0 where none is), and the highest
// frequency seen in the run (0 where unknown).
struct RunBests {
    double sentinelMs;
    double referenceMs;
    long long khz;
};

// The figures of a test of 'frames' frames a pass from its runs (at least one, each of whole
// passes of that range).
TestFigures figuresOf(int frames, const std::vector<RunSample>& runs, const RunBests& bests,
                      const DisturbanceLimits& limits);

// The Disturbance bits of one run.
int disturbanceOf(const RunSample& run, const RunBests& bests, const DisturbanceLimits& limits);

// The causes as words for tables and files: "time-sliced", "slow core", "frequency drop",
// "throttled", "slow machine".
std::vector<std::string> disturbanceNames(int causes);

// The causes' words joined by 'between': "time-sliced, slow core".
std::string disturbanceText(int causes, const char* between);

// The Disturbance bit of a cause's word; 0 for a word that is none.
int disturbanceOfName(const std::string& name);

// How many workers counted for the figure; a figure of fewer than two has no interval.
int countedWorkers(const TestFigures& f);
