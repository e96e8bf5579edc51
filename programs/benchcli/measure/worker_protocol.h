// What a worker process tells the run: a line per timed run, on its standard output.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "profile/profile.h"
#include "programs/benchcli/measure/run_sample.h"
#include "programs/benchcli/measure/timed_runs.h"

// A timed run as a worker reports it, and the test it is of.
struct WorkerSample {
    int test;
    RunSample run;
};

// The longest frame range a run draws: the longest test's (--frames and --scale only shorten).
constexpr int WORKER_RANGE_MOST = [] {
    int most = 0;
    for (int budget : PROFILE_FRAME_BUDGETS) most = std::max(most, budget);
    return most;
}();

// The longest time a worker reports, in ms: 15 digits before the point.
constexpr double WORKER_TIME_MOST = 999999999999999;

// The widest word of a line, with the space before it: a time (22 characters as written; the
// sum to the last bit 23), a whole number (20), a clock or a temperature (below 1e6, 11).
constexpr size_t WORKER_WORD_MOST = 24;

// The words of a line beside the times of its two lists: "run", the test, and the fields
// (SAMPLE_FIELDS in worker_protocol.cpp, the two lists' counts among them).
constexpr size_t WORKER_WORDS_MOST = 31;

// The longest line a worker writes, without its newline; a longer one is not the worker's.
// Its words, and the times of the longest range's fastest and of a full sample.
constexpr size_t WORKER_LINE_MOST = WORKER_WORD_MOST * (WORKER_WORDS_MOST + (size_t)WORKER_RANGE_MOST + FRAME_SAMPLE_MOST);

// One line: "run TEST WALL CPU SWITCHES CYCLES CPU_START CPU_END CLOCK_BEFORE CLOCK_AFTER
// CLOCK_MS KHZ KHZ_END KHZ_MEAN KHZ_LOWEST TEMPERATURE TEMPERATURE_END HOT_ZONE THROTTLE
// COOLING_STATE COOLING_DEVICE COOLING_MAX TRIP_ZONE TRIP_C ALARMS DRAWN SUM MAX N F1 .. FN
// STRIDE S T1 .. TS" (N the range's length and F its frames' fastest times, S the sample's
// length and T its times), its fields after the test written and read through one table
// (SAMPLE_FIELDS in worker_protocol.cpp).
std::string workerSampleLine(int test, const RunSample& run);

// One line of worker 'worker''s output (without its newline) into 'sample'; false when it is
// not one workerSampleLine writes, or is of one of 'plans'' tests with a range of another
// length than that test's. (A line of another test is read, for the run to name the test.)
bool parseWorkerLine(const std::string& line, int worker, const std::vector<TestPlan>& plans, WorkerSample& sample);
