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
// pipe to the caller; killed (SIGKILL) if the caller dies. Where the program cannot be
// started again (no /proc, an emulator), the forked process runs 'fallback' on the same
// words after the command's name itself.
Worker startWorker(const std::vector<std::string>& args, int (*fallback)(int, char**));

// What the run holds a worker to while it reads the worker's output, and why it gave up on it.
struct WorkerWatch {
    size_t lineMost;  // the longest line taken
    // The most seconds the worker may take for its line k (counted from 0) after the line
    // before it, or after its start for the first: past it, the worker is killed.
    std::function<double(int)> secondsForLine;
    // After a stop signal is passed on, the worker has this long to end; then it is killed.
    double graceSeconds;
    // Why the worker failed, "" while it has not: set by the line callback for a line it
    // refuses (the worker is then killed and nothing more is read), and by finishWorker.
    std::string failure;
};

// Reads the worker's output to its end, each line (without its newline) to 'line' as it comes,
// and waits for the worker. A stop signal that arrives meanwhile (what 'stopSignal' returns,
// when not 0) is passed on to the worker, which then reports the runs it finished and ends.
// A worker that takes longer than its line's deadline, or than the grace after a stop, writes
// a line longer than watch.lineMost, or whose line the callback refuses, is killed (SIGKILL),
// the reason in watch.failure; a last line without a newline goes to 'line' as it is. The
// worker's wait status is returned.
int finishWorker(const Worker& worker, WorkerWatch& watch, const std::function<void(const std::string&)>& line,
                 int (*stopSignal)());
