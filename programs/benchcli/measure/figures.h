// A test's figures from its timed runs: the headline figure, the typical figure beside it, and
// the disturbance measured while it ran. Plain arithmetic on the runs' summaries of their
// frames (RunSample), so that every rule can be tried on made-up frame times.
#pragma once

#include <string>
#include <vector>

#include "programs/benchcli/device/heat.h"
#include "programs/benchcli/measure/run_sample.h"
#include "programs/benchcli/measure/spread.h"

// The limits that tell a disturbed run from an undisturbed one.
struct DisturbanceLimits {
    double cpuShare = 0.9;         // thread CPU time / wall time below this: time-sliced
    double clockDrop = 0.10;       // a run's measured clock more than this share below the run's
                                   // best: clock drop
    double machineDrop = 0.05;     // the run's best clock more than this share below the machine's
                                   // kept best: the whole run in a slow state (slow machine)
    double frequencyShare = 0.95;  // the kernel's clock below this share of the run's highest
    double slowFrameFactor = 1.5;  // a frame slower than this times its fastest counts as slow
    double tolerance = 0.015;      // two halves' headline figures agree within this share
};

// Why a run was left out of the headline figure. SLOW_CORE (the calibration loop of files
// before format 6) is read, no longer given.
enum Disturbance {
    TIME_SLICED = 1,
    SLOW_CORE = 2,
    FREQUENCY_DROP = 4,
    THROTTLED = 8,
    SLOW_MACHINE = 16,
    CLOCK_DROP = 32,
};
constexpr int DISTURBANCE_LAST = CLOCK_DROP;

// At most this many texts of what was seen, a test.
constexpr size_t SEEN_MOST = 100;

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
    double sentinelSlowdown = 1;     // files before format 6: the median run's calibration loop / its
                                     // best in the whole run
    double clockLowMhz = 0, clockHighMhz = 0;  // the runs' measured clocks, before and after; 0 unknown
    std::vector<double> workersClockMhz;  // per worker, the median of its runs' clocks; 0 unknown
    double headlineClockMhz = 0;     // the clock the headline was drawn at: the mean of the clocks of
                                     // the workers it is the mean of; 0 where one is unknown
    double clockShare = 0;           // the median run's clock / the run's best; 0 unknown (not in the files)
    std::vector<std::string> seen;   // what the runs left out showed, and the workers left out
    double cyclesPerFrame = -1;      // -1 where not counted
    long long khzLow = 0, khzHigh = 0;  // 0 where unknown
    double temperatureC = -1;        // the hottest seen, at a run's start or end; -1 where unknown
    long long throttleEvents = -1;   // over the test's runs; -1 where unknown
    int runsLeftOut = 0;             // runs left out of the headline as disturbed
    int causes = 0;                  // Disturbance bits of the runs left out
    bool disturbed = false;          // no undisturbed run at all: the headline is of disturbed runs
};

// What a test's runs are measured against: the best measured clock of the whole run, the best
// this machine has shown before (kept between runs; 0 where none is), the highest kernel clock
// seen in the run (0 where unknown), and the run's own reading of the heat, which names the
// zones and cooling devices the workers give by number.
struct RunBests {
    double clockMhz;
    double referenceMhz;
    long long khz;
    HeatReading heat = {};
};

// A run's measured clock: the lower of the clocks before and after it (the one known where the
// other is not); 0 where neither is known.
double runClockMhz(const RunSample& run);

// The kernel's clock over a run: the mean over the time its policy spent at each clock, else
// the lower of the clocks at its start and its end; 0 where unknown.
long long runKernelKhz(const RunSample& run);

// The figures of a test of 'frames' frames a pass from its runs (at least one, each of whole
// passes of that range).
TestFigures figuresOf(int frames, const std::vector<RunSample>& runs, const RunBests& bests,
                      const DisturbanceLimits& limits);

// The Disturbance bits of one run.
int disturbanceOf(const RunSample& run, const RunBests& bests, const DisturbanceLimits& limits);

// What made those bits, each a text naming what was seen ("kernel clock 1200 MHz, 50 % of the
// 2400 MHz it showed"), after 'who' ("worker 1 pass 2: "). A slow machine is said once, by the
// run, and not here.
std::vector<std::string> seenIn(const RunSample& run, const RunBests& bests, const DisturbanceLimits& limits,
                                const std::string& who);

// The causes as words for tables and files: "time-sliced", "slow core", "frequency drop",
// "throttled", "slow machine", "clock drop".
std::vector<std::string> disturbanceNames(int causes);

// The causes' words joined by 'between': "time-sliced, clock drop".
std::string disturbanceText(int causes, const char* between);

// The Disturbance bit of a cause's word; 0 for a word that is none.
int disturbanceOfName(const std::string& name);

// How many workers counted for the figure; a figure of fewer than two has no interval.
int countedWorkers(const TestFigures& f);

// A clock as the messages give it: "3.21 GHz", or below 1000 MHz "812 MHz".
std::string clockText(double mhz);
