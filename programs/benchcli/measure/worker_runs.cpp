#include "programs/benchcli/measure/worker_runs.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/framebuffer.h"
#include "programs/benchcli/measure/spread.h"
#include "programs/benchcli/measure/stop_signal.h"
#include "programs/benchcli/measure/worker_protocol.h"
#include "programs/benchcli/measure/workers.h"
#include "programs/benchcli/text/messages.h"

// The worker arguments that run 'plans' as this run does; the worker shows its passes as
// those of the whole run ('progress': passes planned and finished, seconds they took).
static std::vector<std::string> workerArguments(int worker, const std::vector<TestPlan>& plans,
                                                const RunContext& c, const RunProgress& progress) {
    std::string tests;
    for (const TestPlan& p : plans) {
        if (!tests.empty()) tests += ',';
        tests += std::to_string(p.test);
    }
    char seconds[32], scale[32];
    snprintf(seconds, sizeof seconds, "%.17g", c.minSeconds);
    snprintf(scale, sizeof scale, "%.17g", c.scale);
    char shown[96];
    snprintf(shown, sizeof shown, "%d,%d,%.17g", progress.planned, progress.finished, progress.finishedSeconds);
    std::vector<std::string> args = {"run", "--worker", std::to_string(worker), "--tests", tests,
                                     "--repeat", std::to_string(c.repeat), "--min-seconds", seconds,
                                     "--progress", shown};
    if (c.frames > 0) args.insert(args.end(), {"--frames", std::to_string(c.frames)});
    if (c.scale != 1.0) args.insert(args.end(), {"--scale", scale});
    return args;
}

// The worker's samples, checked: every test one it was given, and the worker ended as asked.
static void checkWorker(int worker, const std::vector<TestPlan>& plans, const std::vector<WorkerSample>& found,
                        int status) {
    int stop = stopSignal();
    bool stopped = stop && ((WIFEXITED(status) && WEXITSTATUS(status) == 128 + stop) ||
                            (WIFSIGNALED(status) && WTERMSIG(status) == stop));
    if (!stopped && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        failure("worker %d failed (%s %d)", worker, WIFEXITED(status) ? "status" : "signal",
                WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    for (const WorkerSample& s : found)
        if (std::none_of(plans.begin(), plans.end(), [&](const TestPlan& p) { return p.test == s.test; }))
            failure("worker %d reported a test it was not given (%d)", worker, s.test);
}

// The runs of one worker: in a process of its own, or in this one for a window.
static std::vector<WorkerSample> workerRuns(int worker, const std::vector<TestPlan>& plans, const RunContext& c,
                                            const WindowHooks* window, RunProgress& progress, RunEntry entry) {
    std::vector<WorkerSample> found;
    if (window) {
        timeRuns(plans, c.repeat, c.minSeconds, window, currentFramebuffer(), progress,
                 [&](int test, const RunSample& run) { found.push_back(WorkerSample{test, run}); });
        for (WorkerSample& s : found) s.run.worker = worker;
        return found;
    }
    Worker w = startWorker(workerArguments(worker, plans, c, progress), entry);
    int lines = 0;
    int status = finishWorker(w, WORKER_LINE_MOST, [&](const std::string& line) {
        WorkerSample s;
        if (!parseWorkerLine(line, worker, plans, s)) failure("worker %d reported nonsense: line %d is not a timed run", worker, lines + 1);
        lines++;
        found.push_back(std::move(s));
    }, stopSignal);
    checkWorker(worker, plans, found, status);
    for (const WorkerSample& s : found) {
        progress.finished++;
        progress.finishedSeconds += s.run.wallMs / 1000.0;
    }
    return found;
}

double bestSentinel(const std::vector<std::vector<RunSample>>& samples) {
    std::vector<double> times;
    for (const auto& runs : samples)
        for (const RunSample& r : runs)
            if (r.sentinelMs > 0) times.push_back(r.sentinelMs);
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    return percentile(times, 0.1);
}

long long highestKhz(const std::vector<std::vector<RunSample>>& samples) {
    long long highest = 0;
    for (const auto& runs : samples)
        for (const RunSample& r : runs) highest = std::max(highest, r.khz);
    return highest;
}

std::vector<std::vector<RunSample>> collectRuns(const std::vector<TestPlan>& plans, const RunContext& c,
                                                const WindowHooks* window, const DisturbanceLimits& limits,
                                                RunProgress& progress, RunEntry entry) {
    std::vector<std::vector<RunSample>> samples(plans.size());
    std::vector<TestPlan> wanted = plans;
    progressBegin(progress, c.workers * c.repeat * (int)plans.size(), c.minSeconds);
    for (int worker = 0; worker < c.maxWorkers && !wanted.empty() && !stopSignal(); worker++) {
        if (worker >= c.workers) progressPlan(progress, progress.finished + c.repeat * (int)wanted.size());
        for (WorkerSample& s : workerRuns(worker, wanted, c, window, progress, entry))
            for (size_t i = 0; i < plans.size(); i++)
                if (plans[i].test == s.test) samples[i].push_back(std::move(s.run));
        if (worker + 1 < c.workers) continue;
        RunBests bests = {bestSentinel(samples), c.sentinelReferenceMs, highestKhz(samples)};
        wanted.clear();
        for (size_t i = 0; i < plans.size(); i++)
            if (samples[i].empty() || !figuresOf(plans[i].frames, samples[i], bests, limits).settled)
                wanted.push_back(plans[i]);
    }
    return samples;
}
