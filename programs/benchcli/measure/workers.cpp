#include "programs/benchcli/measure/workers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "programs/benchcli/text/messages.h"

static std::string ownProgram() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = 0;
    return path;
}

Worker startWorker(const std::vector<std::string>& args, int (*fallback)(int, char**)) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) failure("cannot start a worker process: %s", strerror(errno));
    std::string program = ownProgram();
    fflush(stdout);
    fflush(stderr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) failure("cannot start a worker process: %s", strerror(errno));
    if (pid == 0) {
        // A worker whose run is gone, however it went, ends at once: one that ignores or has
        // stopped taking signals too.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(128 + SIGKILL);
        if (dup2(ends[1], 1) < 0) _exit(1);
        close(ends[0]);
        close(ends[1]);
        std::vector<std::string> words = args;
        std::vector<char*> argv;
        argv.push_back((char*)programName);
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        if (!program.empty()) execv(program.c_str(), argv.data());
        // Not started again: this process is the worker, with the words after "run".
        int status = fallback((int)words.size() - 1, argv.data() + 2);
        fflush(stdout);
        _exit(status);
    }
    close(ends[1]);
    return Worker{pid, ends[0]};
}

typedef std::chrono::steady_clock Clock;

static double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Kills the worker for 'why' (kept when the worker has no failure yet).
static void killWorker(const Worker& worker, WorkerWatch& watch, const std::string& why) {
    if (watch.failure.empty()) watch.failure = why;
    kill(worker.pid, SIGKILL);
}

// How taking the lines of a piece of a worker's output ended.
enum LinesTaken { LINES_TAKEN, LINE_TOO_LONG, LINE_REFUSED };

// The whole lines of bytes[0..n) after 'pending' (a line's start read before), each to 'line'
// and counted in 'lines', the rest kept in 'pending'; up to a line longer than watch.lineMost,
// or one the callback refuses (it sets watch.failure).
static LinesTaken takeLines(const char* bytes, size_t n, WorkerWatch& watch, std::string& pending,
                            const std::function<void(const std::string&)>& line, int& lines) {
    for (const char *at = bytes, *end = bytes + n; at < end;) {
        const char* newline = (const char*)memchr(at, '\n', (size_t)(end - at));
        const char* stop = newline ? newline : end;
        if (pending.size() + (size_t)(stop - at) > watch.lineMost) return LINE_TOO_LONG;
        pending.append(at, (size_t)(stop - at));
        if (!newline) break;
        at = newline + 1;
        line(pending);
        pending.clear();
        if (!watch.failure.empty()) return LINE_REFUSED;
        lines++;
    }
    return LINES_TAKEN;
}

// The whole lines still in the pipe of a worker that has ended, each to 'line': what it wrote
// before it was killed, up to one the callback refuses (the first failure is the one kept). A
// process that still holds the pipe (none of ours) cannot hold this up.
static void drainLines(int output, WorkerWatch& watch, std::string& pending,
                       const std::function<void(const std::string&)>& line, int& lines) {
    const std::string failure = watch.failure;
    watch.failure.clear();
    char buffer[65536];
    for (;;) {
        pollfd p = {output, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
        ssize_t n = read(output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || takeLines(buffer, (size_t)n, watch, pending, line, lines) != LINES_TAKEN) break;
    }
    watch.failure = failure;
}

int finishWorker(const Worker& worker, WorkerWatch& watch, const std::function<void(const std::string&)>& line,
                 int (*stopSignal)()) {
    bool passedOn = false, killed = false, open = true;
    // Killed for its time, the passes it wrote before still count (drained from the pipe once
    // it has ended); killed for what it wrote, nothing more is read.
    bool drain = false;
    Clock::time_point lineStart = Clock::now(), stopAt = lineStart, lastTurn = lineStart;
    int lines = 0;
    double allowed = watch.secondsForLine(0);
    char buffer[65536], text[160];
    std::string pending;
    for (;;) {
        // A turn of this loop waits 100 ms at most: a longer one is time this process spent
        // elsewhere (stopped itself, or reading a long line), which the worker is not held to.
        Clock::duration away = Clock::now() - lastTurn;
        if (away > std::chrono::milliseconds(500)) {
            lineStart += away;
            stopAt += away;
        }
        lastTurn = Clock::now();
        int stop = stopSignal();
        if (stop && !passedOn) {
            kill(worker.pid, stop);
            passedOn = true;
            stopAt = Clock::now();
        }
        if (!killed && passedOn && secondsSince(stopAt) > watch.graceSeconds) {
            snprintf(text, sizeof text, "did not end within %g s of signal %d: killed", watch.graceSeconds, stop);
            killWorker(worker, watch, text);
            killed = drain = true;
        } else if (!killed && !passedOn && secondsSince(lineStart) > allowed) {
            snprintf(text, sizeof text, "gave no result within its deadline of %.1f s: killed", allowed);
            killWorker(worker, watch, text);
            killed = drain = true;
        }
        if (killed && open && !drain) {
            close(worker.output);
            open = false;
        }
        if (killed || !open) {
            int status = 0;
            pid_t ended = waitpid(worker.pid, &status, WNOHANG);
            if (ended < 0 && errno != EINTR) failure("cannot wait for a worker: %s", strerror(errno));
            if (ended != worker.pid) {
                poll(nullptr, 0, 10);
                continue;
            }
            if (open) {
                drainLines(worker.output, watch, pending, line, lines);
                close(worker.output);
            }
            return status;
        }
        pollfd p = {worker.output, POLLIN, 0};
        // A stop signal may come between the check above and poll: poll waits 100 ms at most.
        int ready = poll(&p, 1, 100);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) failure("cannot read a worker's results: %s", strerror(errno));
        if (ready == 0) continue;
        ssize_t n = read(worker.output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failure("cannot read a worker's results: %s", strerror(errno));
        if (n == 0) {
            if (!pending.empty()) line(pending);
            close(worker.output);
            open = false;
            continue;
        }
        int before = lines;
        LinesTaken taken = takeLines(buffer, (size_t)n, watch, pending, line, lines);
        if (taken == LINE_TOO_LONG) {
            snprintf(text, sizeof text, "wrote a line longer than %zu bytes: killed", watch.lineMost);
            killWorker(worker, watch, text);
            killed = true;
        } else if (taken == LINE_REFUSED) {
            killWorker(worker, watch, watch.failure);
            killed = true;
        } else if (lines > before) {
            lineStart = Clock::now();
            allowed = watch.secondsForLine(lines);
        }
    }
}
