#include "programs/benchcli/measure/workers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "programs/benchcli/text/messages.h"

std::string workerSampleLine(int test, const RunSample& r) {
    std::string line;
    char field[320];
    snprintf(field, sizeof field, "run %d %.6f %.6f %lld %.6f %lld %lld %.3f %lld %zu", test, r.wallMs, r.cpuMs,
             r.involuntarySwitches, r.sentinelMs, r.cycles, r.khz, r.temperatureC, r.throttleEvents, r.frameMs.size());
    line = field;
    for (double ms : r.frameMs) {
        snprintf(field, sizeof field, " %.6f", ms);
        line += field;
    }
    return line + "\n";
}

bool parseWorkerOutput(const std::string& text, int worker, std::vector<WorkerSample>& samples, std::string& why) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        number++;
        std::istringstream in(line);
        std::string word;
        WorkerSample s;
        RunSample& r = s.run;
        r.worker = worker;
        size_t count = 0;
        in >> word >> s.test >> r.wallMs >> r.cpuMs >> r.involuntarySwitches >> r.sentinelMs >> r.cycles >> r.khz >>
            r.temperatureC >> r.throttleEvents >> count;
        bool good = in && word == "run" && s.test >= 0 && std::isfinite(r.wallMs) && r.wallMs >= 0 &&
                    std::isfinite(r.cpuMs) && r.cpuMs >= 0 && std::isfinite(r.sentinelMs) && r.sentinelMs >= 0 &&
                    count >= 1 && count <= 100000000;
        for (size_t i = 0; good && i < count; i++) {
            double ms;
            good = (bool)(in >> ms) && std::isfinite(ms) && ms >= 0;
            r.frameMs.push_back(ms);
        }
        if (!good || !(in >> word).fail()) {
            why = "line " + std::to_string(number) + " is not a timed run";
            return false;
        }
        samples.push_back(std::move(s));
    }
    return true;
}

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

int finishWorker(const Worker& worker, std::string& output, int (*stopSignal)()) {
    bool passedOn = false;
    char buffer[65536];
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
        output.append(buffer, (size_t)n);
    }
    close(worker.output);
    int status = 0;
    while (waitpid(worker.pid, &status, 0) < 0)
        if (errno != EINTR) failure("cannot wait for a worker: %s", strerror(errno));
    return status;
}
