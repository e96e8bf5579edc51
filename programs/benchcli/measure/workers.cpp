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

// The fields of a "run" line after the test, in the order written and read: each a member of
// RunSample, with its format and the values a worker can report (a count of -1: not known).
struct SampleField {
    double RunSample::* real;        // a real number, or
    long long RunSample::* whole;    // a whole one
    const char* format;              // for a real number
    double least;                    // the least value a worker reports
};
static const SampleField SAMPLE_FIELDS[] = {
    {&RunSample::wallMs, nullptr, " %.6f", 0},
    {&RunSample::cpuMs, nullptr, " %.6f", 0},
    {nullptr, &RunSample::involuntarySwitches, nullptr, -HUGE_VAL},
    {&RunSample::sentinelMs, nullptr, " %.6f", 0},
    {nullptr, &RunSample::cycles, nullptr, -HUGE_VAL},
    {nullptr, &RunSample::khz, nullptr, -HUGE_VAL},
    {&RunSample::temperatureC, nullptr, " %.3f", -HUGE_VAL},
    {nullptr, &RunSample::throttleEvents, nullptr, -HUGE_VAL},
};

// At most this many frame times in a line.
static const size_t FRAMES_MOST = 100000000;

std::string workerSampleLine(int test, const RunSample& r) {
    char field[64];
    snprintf(field, sizeof field, "run %d", test);
    std::string line = field;
    for (const SampleField& f : SAMPLE_FIELDS) {
        if (f.real) snprintf(field, sizeof field, f.format, r.*f.real);
        else snprintf(field, sizeof field, " %lld", r.*f.whole);
        line += field;
    }
    snprintf(field, sizeof field, " %zu", r.frameMs.size());
    line += field;
    for (double ms : r.frameMs) {
        snprintf(field, sizeof field, " %.6f", ms);
        line += field;
    }
    return line + "\n";
}

// One "run" line into 's'; false when it is not one that workerSampleLine writes.
static bool parseSampleLine(const std::string& line, WorkerSample& s) {
    std::istringstream in(line);
    std::string word;
    in >> word >> s.test;
    bool good = in && word == "run" && s.test >= 0;
    for (const SampleField& f : SAMPLE_FIELDS) {
        if (!good) return false;
        if (f.real) good = (bool)(in >> s.run.*f.real) && std::isfinite(s.run.*f.real) && s.run.*f.real >= f.least;
        else good = (bool)(in >> s.run.*f.whole);
    }
    size_t count = 0;
    good = good && (in >> count) && count >= 1 && count <= FRAMES_MOST;
    for (size_t i = 0; good && i < count; i++) {
        double ms;
        good = (bool)(in >> ms) && std::isfinite(ms) && ms >= 0;
        s.run.frameMs.push_back(ms);
    }
    return good && (in >> word).fail();
}

bool parseWorkerOutput(const std::string& text, int worker, std::vector<WorkerSample>& samples, std::string& why) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        number++;
        WorkerSample s;
        s.run.worker = worker;
        if (!parseSampleLine(line, s)) {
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
