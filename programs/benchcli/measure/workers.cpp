#include "programs/benchcli/measure/workers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(128 + SIGTERM);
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

int finishWorker(const Worker& worker, size_t lineMost, const std::function<void(const std::string&)>& line,
                 int (*stopSignal)()) {
    bool passedOn = false;
    char buffer[65536];
    std::string pending;
    for (;;) {
        int stop = stopSignal();
        if (stop && !passedOn) {
            kill(worker.pid, stop);
            passedOn = true;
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
        if (n == 0) break;
        for (const char *at = buffer, *end = buffer + n; at < end;) {
            const char* newline = (const char*)memchr(at, '\n', (size_t)(end - at));
            const char* stop = newline ? newline : end;
            size_t room = lineMost + 1 - pending.size();
            pending.append(at, std::min((size_t)(stop - at), room));
            at = newline ? newline + 1 : end;
            if (newline || pending.size() > lineMost) {
                line(pending);
                pending.clear();
            }
        }
    }
    if (!pending.empty()) line(pending);
    close(worker.output);
    int status = 0;
    while (waitpid(worker.pid, &status, 0) < 0)
        if (errno != EINTR) failure("cannot wait for a worker: %s", strerror(errno));
    return status;
}
