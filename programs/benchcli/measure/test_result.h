// The result assembly: a test's record for the files from its timed runs.
#pragma once

#include <vector>

#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/measure/run_results.h"
#include "programs/benchcli/measure/timed_runs.h"

// At most this many frame times a test in the JSON file (about 30 kB as written): enough for a
// distribution, small enough for a file per device.
constexpr size_t FRAME_TIMES_KEPT = 2000;

// The results of a test from its runs (at least one): the frames drawn, their seconds and the
// slowest exactly; the median and 95th percentile from the runs' samples, each sampled frame
// for the frames it stands for (exact where every run's sample holds all its frames); with
// 'frameTimes', a sample of its frame times too.
TestResult resultOf(const TestPlan& plan, const std::vector<RunSample>& runs, const RunBests& bests,
                    const DisturbanceLimits& limits, bool frameTimes);
