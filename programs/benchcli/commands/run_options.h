// The run command's options: read and checked before any work, so that a long run is not lost
// to a wrong name or value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "programs/benchcli/measure/timed_runs.h"

// The defaults: two default runs on a quiet machine agree within 3 % per test.
constexpr double DEFAULT_MIN_SECONDS = 0.4;
constexpr int DEFAULT_REPEAT = 1;
constexpr int DEFAULT_WORKERS = 6;
constexpr int DEFAULT_MAX_WORKERS = 8;
constexpr double DEFAULT_TOLERANCE = 0.02;
// The most a worker's --progress may give: the passes of the most workers, each of the most
// repeats of every test, and the seconds they took.
constexpr int32_t SHOWN_PASSES_MOST = 100 * 1000 * 7;
constexpr double SHOWN_SECONDS_MOST = 1e9;

struct RunOptions {
    bool help = false;
    std::string tests;  // as given: indices or names, separated by commas
    std::string json, csv, bmp, dataDir, label;
    std::string cluster;  // --cluster as given: an index or "all"; "" for the default
    std::string shownProgress;  // a worker's --progress PLANNED,FINISHED,SECONDS, as given
    int32_t shownPlanned = 0, shownFinished = 0;  // read from it, checked
    double shownSeconds = 0;
    std::string textureSha256, modelSha256;  // a worker's: the data files' SHA-256 the run checked
    int32_t maxFrames = -1;     // --frames, -1 when not given
    double scale = 1.0;
    double minSeconds = DEFAULT_MIN_SECONDS, tolerance = DEFAULT_TOLERANCE, settle = 0;
    int32_t repeat = DEFAULT_REPEAT, workers = DEFAULT_WORKERS, maxWorkers = -1;
    int32_t worker = -1;  // a worker of a run: its number; -1 for the run itself
    bool window = false, ignoreVerify = false, frameTimes = false;
    bool verbose = false;  // a line per pass on a terminal too, not only the line in place
    std::vector<TestPlan> plans;  // the tests to run, in the order given, with their frames
};

// The options of 'run' (the words after its name); stops with status 2 on a wrong one. With
// --help only 'help' is set.
RunOptions parseRunOptions(int argc, char** argv);

// The outputs checked before the first frame: paths made absolute (taken from where the
// command was started), writable, of the right extension, no two on one file, none on a data
// file of the folder the data are read from (which this sets in o.dataDir), a CSV file that
// can be appended to. Stops with status 2 on a wrong one.
void checkRunOutputs(RunOptions& o);
