// The passes of a run spread over worker processes: the command started again as a worker,
// its timed runs read back from a pipe, line by line.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "programs/benchcli/measure/figures.h"

// A timed run as a worker reports it, and the test it is of.
struct WorkerSample {
    int test;
    RunSample run;
};

// One line: "run TEST WALL CPU SWITCHES SENTINEL CYCLES KHZ TEMPERATURE THROTTLE N T1 .. TN", its
// fields after the test written and read through one table (SAMPLE_FIELDS in workers.cpp).
std::string workerSampleLine(int test, const RunSample& run);

// The samples of worker 'worker''s output, appended to 'samples'; false with the reason when
// a line is not one workerSampleLine writes.
bool parseWorkerOutput(const std::string& text, int worker, std::vector<WorkerSample>& samples, std::string& why);

struct Worker {
    pid_t pid;
    int output;  // the read end of the worker's standard output
};

// Starts this program again with 'args' (the words after its own name), standard output a
// pipe to the caller; ended with SIGTERM if the caller dies. Where the program cannot be
// started again (no /proc, an emulator), the forked process runs 'fallback' on the same
// words after the command's name itself.
Worker startWorker(const std::vector<std::string>& args, int (*fallback)(int, char**));

// Reads the worker's output to its end and waits for it. A stop signal that arrives meanwhile
// (what 'stopSignal' returns, when not 0) is passed on to the worker, which then reports the
// runs it finished and ends. The worker's wait status is returned.
int finishWorker(const Worker& worker, std::string& output, int (*stopSignal)());
