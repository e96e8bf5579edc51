// The results of a run: each test's figures as the files record them, and what the run was made
// on and with.
#pragma once

#include <string>
#include <vector>

#include "programs/benchcli/device/machine_info.h"

struct TestResult {
    int index;
    std::string name;
    int firstFrame;  // the absolute frame number of the test's first frame
    int frames;      // the length of the frame range drawn in each pass
    long long framesDrawn;  // over every run
    double seconds;         // over every run, the sum of its frames' times
    // The headline figure (see figures.h), and its 95 % interval from the workers' spread.
    double fps;
    double fpsLow, fpsHigh;
    std::vector<double> workersFps;   // each worker's figure; files before format 3: none
    std::vector<bool> workersUsed;    // whether it counted (it had an undisturbed run)
    double halvesFps[2] = {0, 0};     // the headline of the even and of the odd workers
    bool unsettled = false;           // the halves did not agree within the tolerance
    // The typical figure: the median of the runs' frames per second, its 95 % interval of the
    // mean and coefficient of variation (in files before format 3, the only figure).
    std::vector<double> runsFps;  // each run's frames drawn / seconds, in the order run
    double typicalFps = 0, typicalLow = 0, typicalHigh = 0;
    double fpsMin, fpsMax;
    double cv;
    bool noisy = false;  // files before format 3: cv above the run's limit
    double medianMs, p95Ms, maxMs;  // per-frame times over every run
    // The disturbance measured over the test's runs (see figures.h), and the verdict.
    double cpuShare = 1, switchesPerSecond = 0, slowFrameShare = 0, sentinelSlowdown = 1;
    double cyclesPerFrame = -1;
    long long khzLow = 0, khzHigh = 0;
    double temperatureC = -1;
    long long throttleEvents = -1;
    int runsLeftOut = 0;
    std::vector<std::string> causes;  // why runs were left out: "time-sliced", "slow core", ...
    bool disturbed = false;           // no undisturbed run: the headline is of disturbed runs
    // With --frame-times: each frame's time in ms over every run, in the order drawn; every
    // frameTimesStride-th frame when there were more than the command keeps.
    std::vector<double> frameTimesMs;
    int frameTimesStride = 0;
};

struct RunResults {
    RunContext context;
    std::vector<TestResult> tests;
    bool complete = true;  // false when a signal stopped the run: 'tests' holds those finished
};
