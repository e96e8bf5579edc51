// What a worker process tells the run: a line per timed run, on its standard output.
#pragma once

#include <cstddef>
#include <string>

#include "programs/benchcli/measure/figures.h"

// A timed run as a worker reports it, and the test it is of.
struct WorkerSample {
    int test;
    RunSample run;
};

// The longest line a worker writes; a longer one is not the worker's.
constexpr size_t WORKER_LINE_MOST = (size_t)1 << 30;

// One line: "run TEST WALL CPU SWITCHES SENTINEL CYCLES KHZ TEMPERATURE THROTTLE N T1 .. TN", its
// fields after the test written and read through one table (SAMPLE_FIELDS in worker_protocol.cpp).
std::string workerSampleLine(int test, const RunSample& run);

// One line of worker 'worker''s output (without its newline) into 'sample'; false when it is
// not one workerSampleLine writes.
bool parseWorkerLine(const std::string& line, int worker, WorkerSample& sample);
