// The passes of a run spread over worker processes: the command started again as a worker,
// its output read back from a pipe, line by line.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct Worker {
    pid_t pid;
    int output;  // the read end of the worker's standard output
};

// Starts this program again with 'args' (the words after its own name), standard output a
// pipe to the caller; ended with SIGTERM if the caller dies. Where the program cannot be
// started again (no /proc, an emulator), the forked process runs 'fallback' on the same
// words after the command's name itself.
Worker startWorker(const std::vector<std::string>& args, int (*fallback)(int, char**));

// Reads the worker's output to its end, each line (without its newline) to 'line' as it comes,
// and waits for the worker. A stop signal that arrives meanwhile (what 'stopSignal' returns,
// when not 0) is passed on to the worker, which then reports the runs it finished and ends.
// Output longer than 'lineMost' without a newline, or a last line without one, goes to
// 'line' as it is. The worker's wait status is returned.
int finishWorker(const Worker& worker, size_t lineMost, const std::function<void(const std::string&)>& line,
                 int (*stopSignal)());
