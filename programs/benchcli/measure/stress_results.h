// The results of a stress run: its loops as the files record them, each test's verdict, and
// what the run was made on. formats/stress_fields.tsv says which member each field of the
// files is.
#pragma once

#include <string>
#include <vector>

#include "programs/benchcli/device/machine_info.h"
#include "programs/benchcli/measure/run_results.h"
#include "programs/benchcli/measure/stability.h"

// One loop: the tests drawn back to back for their share of the loop's time, and what the
// machine showed, read between the loops, outside the frames.
struct StressLoop {
    int loop = 0;                   // from 1
    double startSeconds = 0;        // since the first loop began
    double seconds = 0;             // the loop's wall time, its readings included
    std::vector<long long> frames;  // per test (in the order of context.tests): frames drawn
    std::vector<double> fps;        // frames / the time they took
    std::vector<double> fastestMs;  // the fastest frame
    double cpuShare = 0;            // the thread's CPU time over the wall time of its frames
    long long involuntarySwitches = 0;
    double clockMhz = 0;            // the measured clock, the lower of the loop's start and end; 0 unknown
    long long kernelKhz = 0;        // the kernel's clock over the loop; 0 unknown
    double hottestC = -1;           // the hottest zone at the loop's end; -1 unknown
    std::vector<std::string> zones;    // every thermal zone at its end: "bigcore0-thermal 52.6"
    std::vector<std::string> cooling;  // every cooling device at its end: "cpufreq-cpu4 2 of 3"
    long long throttleEvents = -1;  // the CPU's throttle counters' rise over the loop; -1 unknown
    bool throttled = false;         // as LoopFigure::throttled
    double readingsMs = 0;          // the time the readings around the loop took
};

struct StressTest {
    int index = 0;
    std::string name;
    int frames = 0;  // the length of its frame range
    StressVerdict judged;
};

struct StressResults {
    RunContext context;
    RunDevice device;  // the cluster, and the zones before the first loop
    double minutes = 0;
    int loopsPlanned = 0;
    double loopSeconds = 0;
    double startClockMhz = 0;  // measured before the first loop
    std::vector<StressTest> tests;
    std::vector<StressLoop> loops;
    bool complete = true;
    int stoppedBy = 0;         // the signal that stopped it; 0
    double stability = 0;      // the least of the tests'
    std::string verdict;       // of the test of the least stability
};
