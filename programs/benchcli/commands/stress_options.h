// The stress command's options: read and checked before any work, so that a run of ten minutes
// is not lost to a wrong name or value.
#pragma once

#include <string>
#include <vector>

#include "programs/benchcli/measure/timed_runs.h"

constexpr double STRESS_DEFAULT_MINUTES = 10;
constexpr int STRESS_DEFAULT_LOOPS = 20;
constexpr int STRESS_DEFAULT_TEST = 6;          // the 3D bunny, the heaviest
constexpr double STRESS_MINUTES_MOST = 1440;    // a day
constexpr int STRESS_LOOPS_MOST = 10000;
constexpr double STRESS_LOOP_LEAST_SECONDS = 0.1;
// A test's share of a loop must hold at least this many of its frames, as its checkpoints took.
constexpr int STRESS_FRAMES_LEAST = 10;

struct StressOptions {
    bool help = false;
    std::string tests;  // as given, the lists of --test and --tests joined by commas
    double minutes = STRESS_DEFAULT_MINUTES;
    int loops = STRESS_DEFAULT_LOOPS;
    std::string cluster, json, csv, dataDir, label;
    bool ignoreVerify = false;
    std::vector<TestPlan> plans;  // the tests, in the order given, each with its whole range
};

// The options of 'stress' (the words after its name); stops with status 2 on a wrong one.
StressOptions parseStressOptions(int argc, char** argv);

// The outputs checked before the first frame, as run checks its own: made absolute, writable,
// .json and .csv, not one file twice, not a data file (o.dataDir set to the data's folder), a
// CSV file of these columns to append to. Stops with status 2 on a wrong one.
void checkStressOutputs(StressOptions& o);
