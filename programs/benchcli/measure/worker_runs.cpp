/*
 * Gathers the timed runs of the tests from workers that follow one another, and decides how many
 * workers it takes. collectRuns gives each worker the tests still wanted and files its samples by
 * test; once the planned number of workers have run, figuresOf tells which tests are not settled,
 * and those go to the next worker. workerRuns starts a process, reads a line per run under a
 * deadline learned from the runs before, and has checkWorker hold the samples against the plan. A
 * failed worker's finished runs are kept and its failure is listed.
 */
#include "programs/benchcli/measure/worker_runs.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "bench/schedule.h"
#include "platform/framebuffer.h"
#include "programs/benchcli/device/load.h"
#include "programs/benchcli/measure/spread.h"
#include "programs/benchcli/measure/stop_signal.h"
#include "programs/benchcli/measure/worker_protocol.h"
#include "programs/benchcli/measure/workers.h"
#include "programs/benchcli/text/messages.h"

// The worker arguments that run 'plans' as this run does; the worker shows its passes as
// those of the whole run ('progress': passes planned and finished, seconds they took).
static std::vector<std::string> workerArguments(int worker, const std::vector<TestPlan>& plans,
                                                const RunContext& c, const RunProgress& progress,
                                                const WorkerTerms& terms) {
    // The tests go in the order of 'plans': workerRuns and checkWorker tell from a line's position
    // which test is due.
    std::string tests;
    for (const TestPlan& p : plans) {
        if (!tests.empty()) tests += ',';
        tests += std::to_string(p.test);
    }
    // 17 significant digits bring a double back unchanged, so the worker times with exactly this
    // run's minSeconds and scale.
    char seconds[32], scale[32];
    snprintf(seconds, sizeof seconds, "%.17g", c.minSeconds);
    snprintf(scale, sizeof scale, "%.17g", c.scale);
    char shown[96];
    snprintf(shown, sizeof shown, "%d,%d,%.17g", progress.planned, progress.finished, progress.finishedSeconds);
    std::vector<std::string> args = {"run", "--worker", std::to_string(worker), "--tests", tests,
                                     "--repeat", std::to_string(c.repeat), "--min-seconds", seconds,
                                     "--progress", shown};
    if (progress.verbose) args.push_back("--verbose");
    if (c.frames > 0) args.insert(args.end(), {"--frames", std::to_string(c.frames)});
    if (c.scale != 1.0) args.insert(args.end(), {"--scale", scale});
    // A worker reports a changed file by its place in this list (see failureOf), so the order of
    // dataFiles matters on both sides.
    for (const WorkerDataFile& d : terms.dataFiles) args.insert(args.end(), {d.option, d.sha256});
    return args;
}

// One drawing of a test's range in a run, in ms: the run's time over the drawings it made.
static double drawingMs(const TestPlan& plan, const RunSample& run) {
    // 300 frames drawn of a range of 100 are three drawings; with a wall time of 1200 ms, one took
    // 400 ms.
    double drawings = (double)run.framesDrawn / plan.frames;
    return drawings > 0 ? run.wallMs / drawings : 0;
}

// What a worker's passes are expected to take, from the passes seen so far: per test the
// slowest drawing of its range and the slowest measurements of the clock, in ms.
struct PassTimes {
    std::map<int, double> drawingMs, clockMs;
};

static void seePass(const TestPlan& plan, const RunSample& run, PassTimes& times) {
    // A test not seen before starts at 0 in the map, so its first pass sets the value; later ones
    // can only raise it.
    times.drawingMs[plan.test] = std::max(times.drawingMs[plan.test], drawingMs(plan, run));
    times.clockMs[plan.test] = std::max(times.clockMs[plan.test], run.clockMeasureMs);
}

// The seconds a pass of 'plan' may take (see DEADLINE_FACTOR).
static double passDeadline(const TestPlan& plan, double minSeconds, const PassTimes& times, const WorkerTerms& terms) {
    auto seen = times.drawingMs.find(plan.test);
    double drawing = seen != times.drawingMs.end() ? seen->second / 1000 : 0, margin = MEASURED_MARGIN_SECONDS;
    // No drawing seen yet: the estimate takes its place, with a factor and a margin of its own.
    // Without an estimate either, the drawing counts as 0 and the margin has to cover it.
    if (drawing <= 0) {
        auto estimate = terms.drawingEstimateMs.find(plan.test);
        drawing = ESTIMATE_FACTOR * (estimate != terms.drawingEstimateMs.end() ? estimate->second : 0) / 1000;
        margin = ESTIMATED_MARGIN_SECONDS;
    }
    auto clock = times.clockMs.find(plan.test);
    double clockSeconds = clock != times.clockMs.end() ? clock->second / 1000 : 0;
    // A pass overruns minSeconds by up to one drawing, since it ends only at the end of a range,
    // and it measures the clock besides. With minSeconds 1, a drawing of 400 ms and 100 ms for the
    // clock, this is DEADLINE_FACTOR times 1.5 s, plus the margin.
    return DEADLINE_FACTOR * (minSeconds + drawing + clockSeconds) + margin;
}

// Why the worker failed, "" if it did not: what the reading found, else its status (a stop
// signal passed on ends it as asked).
static std::string failureOf(const WorkerWatch& watch, int status, const WorkerTerms& terms) {
    // This comes before the status, which would show only how the process ended and not what was
    // wrong with its output.
    if (!watch.failure.empty()) return watch.failure;
    int stop = stopSignal();
    // A worker may catch the signal and exit with 128 plus its number (130 for SIGINT, which is 2)
    // or die of it; both count as stopped, not failed.
    if (stop && ((WIFEXITED(status) && WEXITSTATUS(status) == 128 + stop) ||
                 (WIFSIGNALED(status) && WTERMSIG(status) == stop)))
        return "";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    char text[160];
    if (WIFSIGNALED(status)) {
        snprintf(text, sizeof text, "ended by signal %d (%s)", WTERMSIG(status), strsignal(WTERMSIG(status)));
        return text;
    }
    int code = WEXITSTATUS(status);
    // The status less WORKER_DATA_CHANGED is the file's index: WORKER_DATA_CHANGED + 1 names the
    // second of dataFiles. A status past the last file is reported as a plain number.
    if (code >= WORKER_DATA_CHANGED && code - WORKER_DATA_CHANGED < (int)terms.dataFiles.size())
        return terms.dataFiles[(size_t)(code - WORKER_DATA_CHANGED)].name +
               " changed since the run checked it: the worker refused to time it";
    snprintf(text, sizeof text, "exited with status %d", code);
    return text;
}

// The worker's samples, checked: every test one it was given, every pass made unless a stop
// signal ended it, and the worker ended as asked. A worker that failed goes to 'failures',
// named on stderr, with the tests whose passes it had not all finished.
static void checkWorker(int worker, const std::vector<TestPlan>& plans, int repeat, bool terminal,
                        std::vector<WorkerSample>& found, const std::string& failed,
                        std::vector<WorkerFailure>& failures) {
    std::string failure = failed;
    auto notGiven = [&](const WorkerSample& s) {
        return std::none_of(plans.begin(), plans.end(), [&](const TestPlan& p) { return p.test == s.test; });
    };
    // The message must be built before the erase below, which leaves 'stray' invalid. An earlier
    // failure keeps its own message, but the stray samples go in either case, so that they do not
    // count as passes made.
    auto stray = std::find_if(found.begin(), found.end(), notGiven);
    if (failure.empty() && stray != found.end())
        failure = "reported a test it was not given (" + std::to_string(stray->test) + ")";
    found.erase(std::remove_if(found.begin(), found.end(), notGiven), found.end());
    size_t planned = plans.size() * (size_t)repeat;
    if (failure.empty() && !stopSignal() && found.size() < planned)
        failure = "ended after " + std::to_string(found.size()) + " of its " + std::to_string(planned) + " passes";
    if (failure.empty()) return;
    WorkerFailure f = {worker, {}, ""};
    // With 'repeat' 2, a test with one sample is listed and a test with two is not, even though
    // the same worker failed.
    for (const TestPlan& p : plans)
        if (std::count_if(found.begin(), found.end(), [&](const WorkerSample& s) { return s.test == p.test; }) < repeat)
            f.tests.push_back(p.test);
    f.message = "worker " + std::to_string(worker) + " failed";
    if (found.size() < planned) {
        // The tests are interleaved, so the number of samples tells which was due: with 3 tests
        // twice over and 4 samples, it is pass 5 of 6, of plans[1]. When all passes were made, the
        // worker failed after them and no pass is named.
        const TestPlan& next = plans[found.size() % plans.size()];
        f.message += " in its pass " + std::to_string(found.size() + 1) + " of " + std::to_string(planned) +
                     " (test " + std::to_string(next.test) + " " + testTable[next.test].name + ")";
    }
    f.message += ": " + failure;
    // On a terminal, go back to the start of the line and erase it first, so that the message does
    // not run into the progress shown there.
    fprintf(stderr, "%s%s: %s\n", terminal ? "\r\033[K" : "", programName, f.message.c_str());
    failures.push_back(f);
}

// The runs of one worker: in a process of its own, or in this one for a window.
static std::vector<WorkerSample> workerRuns(int worker, const std::vector<TestPlan>& plans, const RunContext& c,
                                            const WindowHooks* window, RunProgress& progress, RunEntry entry,
                                            const WorkerTerms& terms, const PassTimes& times,
                                            std::vector<WorkerFailure>& failures) {
    std::vector<WorkerSample> found;
    if (window) {
        // The result is not needed: a run cut short by a stop signal never reaches the callback,
        // so 'found' holds finished runs only.
        timeRuns(plans, c.repeat, c.minSeconds, window, currentFramebuffer(), progress,
                 [&](int test, const RunSample& run) { found.push_back(WorkerSample{test, run}); });
        for (WorkerSample& s : found) s.run.worker = worker;
        return found;
    }
    // The passes of earlier workers and this one's so far set each pass's deadline.
    PassTimes seenTimes = times;
    WorkerWatch watch = {WORKER_LINE_MOST, nullptr, STOP_GRACE_SECONDS, ""};
    size_t seen = 0;
    // Asked for line k, counted from 0. Only the samples added since the last call are folded in,
    // so a slow first pass of a test lengthens the deadline of its next one within the same
    // worker.
    watch.secondsForLine = [&](int k) {
        for (; seen < found.size(); seen++)
            for (const TestPlan& p : plans)
                if (p.test == found[seen].test) seePass(p, found[seen].run, seenTimes);
        // The first line also has to wait for the process to start.
        double start = k == 0 ? DEADLINE_FACTOR * terms.startSeconds : 0;
        return start + passDeadline(plans[(size_t)k % plans.size()], c.minSeconds, seenTimes, terms);
    };
    Worker w = startWorker(workerArguments(worker, plans, c, progress, terms), entry);
    int status = finishWorker(w, watch, [&](const std::string& line) {
        WorkerSample s;
        // A line of a test the worker was not given is still read here; checkWorker finds it and
        // names the test.
        if (!parseWorkerLine(line, worker, plans, s)) {
            watch.failure = "line " + std::to_string(found.size() + 1) + " is not a timed run: killed";
            return;
        }
        found.push_back(std::move(s));
    }, stopSignal);
    size_t failed = failures.size();
    checkWorker(worker, plans, c.repeat, progress.terminal, found, failureOf(watch, status, terms), failures);
    // Counted here because the worker's own count ends with its process; the next worker gets
    // these totals through workerArguments.
    for (const WorkerSample& s : found) {
        progress.finished++;
        progress.finishedSeconds += s.run.wallMs / 1000.0;
    }
    // The passes the worker did not make are no longer planned.
    if (failures.size() > failed)
        progressPlan(progress, progress.planned - (int)(plans.size() * (size_t)c.repeat - found.size()));
    return found;
}

// The clock at the 90th percentile of the known ones, not the highest: among twenty, the two
// highest do not set it. 0 when no run knows its clock.
double bestClock(const std::vector<std::vector<RunSample>>& samples) {
    std::vector<double> clocks;
    for (const auto& runs : samples)
        for (const RunSample& r : runs)
            if (runClockMhz(r) > 0) clocks.push_back(runClockMhz(r));
    if (clocks.empty()) return 0;
    std::sort(clocks.begin(), clocks.end());
    return percentile(clocks, 0.9);
}

// The highest kernel clock at either end of a run; unknown ones are 0 and so never win, and 0
// comes back when none is known.
long long highestKhz(const std::vector<std::vector<RunSample>>& samples) {
    long long highest = 0;
    for (const auto& runs : samples)
        for (const RunSample& r : runs) highest = std::max({highest, r.khz, r.khzEnd});
    return highest;
}

// One text per worker number, up to the highest that has a run; a worker below it without runs
// keeps an empty list, so that the positions stay right. A CPU is seen only at a run's start and
// end: runs from 4 to 5 and from 5 to 4 give the list 4, 5.
std::vector<std::string> workerCpus(const std::vector<std::vector<RunSample>>& samples) {
    std::vector<std::vector<int>> cpus;
    for (const auto& runs : samples)
        for (const RunSample& r : runs) {
            if ((size_t)r.worker >= cpus.size()) cpus.resize((size_t)r.worker + 1);
            for (int cpu : {r.cpuStart, r.cpuEnd})
                if (cpu >= 0) cpus[(size_t)r.worker].push_back(cpu);
        }
    std::vector<std::string> texts;
    for (std::vector<int>& c : cpus) {
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
        texts.push_back(cpuListText(c));
    }
    return texts;
}

std::vector<std::vector<RunSample>> collectRuns(const std::vector<TestPlan>& plans, const RunContext& c,
                                                const WindowHooks* window, const DisturbanceLimits& limits,
                                                const RunBests& known, RunProgress& progress, RunEntry entry,
                                                const WorkerTerms& terms, std::vector<WorkerFailure>& failures) {
    // samples[i] belongs to plans[i] throughout, however 'wanted' shrinks; the tests can end with
    // different numbers of runs.
    std::vector<std::vector<RunSample>> samples(plans.size());
    PassTimes times;
    std::vector<TestPlan> wanted = plans;
    progressBegin(progress, c.workers * c.repeat * (int)plans.size(), c.minSeconds);
    for (int worker = 0; worker < c.maxWorkers && !wanted.empty() && !stopSignal(); worker++) {
        // Beyond the planned workers the plan grows by one worker at a time: with 18 passes
        // finished, 'repeat' 2 and 3 tests wanted, it becomes 24.
        if (worker >= c.workers) progressPlan(progress, progress.finished + c.repeat * (int)wanted.size());
        for (WorkerSample& s : workerRuns(worker, wanted, c, window, progress, entry, terms, times, failures))
            for (size_t i = 0; i < plans.size(); i++)
                if (plans[i].test == s.test) {
                    // This must come before the move below, which may empty the run's lists.
                    seePass(plans[i], s.run, times);
                    samples[i].push_back(std::move(s.run));
                }
        // With 3 workers planned and at most 5, the first judgement comes after worker 2; workers
        // 3 and 4 run only if a test is still wanted.
        if (worker + 1 < c.workers) continue;
        // The best clocks are taken anew from all the runs, and every test is judged again by
        // them: a faster clock in a later worker can make a settled test wanted once more.
        RunBests bests = known;
        bests.clockMhz = bestClock(samples);
        bests.khz = highestKhz(samples);
        wanted.clear();
        for (size_t i = 0; i < plans.size(); i++)
            if (samples[i].empty() || !figuresOf(plans[i].frames, samples[i], bests, limits).settled)
                wanted.push_back(plans[i]);
    }
    return samples;
}
