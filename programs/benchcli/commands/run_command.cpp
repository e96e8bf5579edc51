// benchcli run: time the tests headless (or through a window) and report their figures.
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/results.h"
#include "bench/schedule.h"
#include "effects/bunny.h"
#include "effects/palette_texture.h"
#include "platform/framebuffer.h"
#include "programs/benchcli/files/calibration_file.h"
#include "programs/benchcli/measure/checkpoints.h"
#include "programs/benchcli/commands/cli.h"
#include "programs/benchcli/files/data_folder.h"
#include "programs/benchcli/files/data_hashes.h"
#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/device/machine_load.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/files/output_file.h"
#include "programs/benchcli/files/picture_file.h"
#include "programs/benchcli/device/probes.h"
#include "programs/benchcli/text/progress.h"
#include "programs/benchcli/files/results_file.h"
#include "programs/benchcli/measure/spread.h"
#include "programs/benchcli/measure/stop_signal.h"
#include "programs/benchcli/measure/prepare_tests.h"
#include "programs/benchcli/text/arguments.h"
#include "programs/benchcli/text/utf8.h"
#include "programs/benchcli/measure/workers.h"

static const char* const RUN_HELP =
    "usage: %s run [options]\n"
    "\n"
    "Times the tests as the benchmark runs them, with the same frame numbers, but headless:\n"
    "each frame is drawn into a framebuffer in memory, with no window and no intro.\n"
    "\n"
    "  --tests LIST        tests to run, by index or name, separated by commas (default: all);\n"
    "                      given again, the lists add up\n"
    "  --frames N          run at most N frames of each test\n"
    "  --scale F           run F times each test's frames (0 < F <= 1; at least one frame)\n"
    "  --min-seconds S     a run draws the test's frames again and again, whole, until S seconds\n"
    "                      have passed (default 0.4; 0: once)\n"
    "  --workers N         spread the runs over N worker processes, one after the other, this\n"
    "                      command started again (default 6)\n"
    "  --repeat N          runs of each test in each worker, the tests interleaved (default 1)\n"
    "  --tolerance P       a test whose two halves of workers differ by more than P %% gets\n"
    "                      another worker, and is marked unsettled if it still does (default 2)\n"
    "  --max-workers N     at most N workers in all (default 8)\n"
    "  --settle SECONDS    before timing, wait up to SECONDS for an idle machine\n"
    "  --json FILE.json    write the results with the machine and build they came from\n"
    "  --csv FILE.csv      the same, one row per test; rows are appended to an existing file\n"
    "                      with the same columns, and a file with other columns is refused\n"
    "  --results-bmp F.bmp save the results screen, with the measured figures, as a BMP\n"
    "  --frame-times       also write each frame's time in ms to the JSON file, per test over\n"
    "                      every run in the order drawn (every k-th frame when there were\n"
    "                      more than 2000, k recorded): what a report's frame time\n"
    "                      distribution is drawn from\n"
    "  --window            show every frame in a window like the benchmark (display included);\n"
    "                      Escape or closing the window ends the run as SIGINT does; the\n"
    "                      workers' runs are then made in this one process\n"
    "  --data DIR          read the data files from DIR (default: the current directory when\n"
    "                      it holds them, else the installed ones)\n"
    "  --label TEXT        the machine's name in the results (default: the host name)\n"
    "  --ignore-verify     time the tests even when a checkpoint picture differs\n"
    "\n"
    "While it runs, a line per pass (a test's frames drawn until --min-seconds have passed) on\n"
    "standard error: pass k of N, the test and the time left, rewritten in place on a terminal,\n"
    "then the pass's figure.\n"
    "\n"
    "The headline figure (fps) is one that disturbance cannot inflate: per worker, for each\n"
    "frame number the fastest time over the worker's undisturbed passes, summed over the\n"
    "range; the mean over the fastest half of the workers (a process runs wholly in one state\n"
    "of a shared machine or another), with its 95 %% interval (Student's t). Beside it, the\n"
    "typical figure: the median of every run's frames per second, with the coefficient of\n"
    "variation. Per test the run measures the disturbance: thread CPU time against wall time\n"
    "and involuntary switches (time-sliced: CPU under 90 %%), a calibration loop timed before\n"
    "every run (slow core: 1.2 times its usual best in the run or more), the share of frames\n"
    "1.5 times slower than the fastest of their number, and, where the kernel shows them, cycles,\n"
    "frequency (frequency drop), temperature and throttle counts (throttled). Runs so disturbed\n"
    "are left out of the headline; a test with no undisturbed run is marked DISTURBED.\n"
    "The calibration loop's bests of the last 10 runs are kept, per CPU model and build, in\n"
    "$XDG_STATE_HOME/bench565/calibration (else ~/.local/state/bench565/calibration): a run\n"
    "whose best is more than 5 %% slower than the machine's usual best (the fastest kept, from\n"
    "five runs on the second fastest, from ten the third) was made wholly in a slow state of\n"
    "the machine, and every test is marked DISTURBED (slow machine).\n"
    "\n"
    "Before timing, the run samples the load and the busy CPUs, and warns when none of the CPUs\n"
    "it may use is idle or the load is above the CPU count; the files record the CPUs, the load\n"
    "and the busy CPUs before and after. The defaults took 21-28 s (handheld) and 58-115 s\n"
    "(desktop) on a shared 15-CPU virtual machine, pinned to one core; such a machine may not\n"
    "reach 3 %% between two runs (see docs/companion.md). --workers 1 --max-workers 1\n"
    "--min-seconds 0 runs each test's frames once.\n"
    "\n"
    "Before timing, the run draws the checkpoints of verify; a picture that differs stops it\n"
    "with status 1, as its figures would be worth nothing (with --ignore-verify the run goes on\n"
    "and its files say so). The files record what makes the figures comparable: the mode\n"
    "(headless or window), SDL's version and video driver, the options, the data files'\n"
    "SHA-256, the checkpoint check, the machine and the build.\n"
    "\n"
    "FILE '-' is standard output (the table then goes to standard error). Every output is\n"
    "checked before the first frame (two outputs on one file, or one on a data file, are\n"
    "refused), and written whole or not at all: a symlink or FIFO at its name is replaced,\n"
    "not written through. Interrupted (SIGINT, SIGTERM), the command stops its worker, writes\n"
    "the tests finished so far, marked incomplete, and exits with status 130 or 143;\n"
    "interrupted before a test has finished a run, it writes nothing. Runs appending to one\n"
    "CSV file at once take turns (a lock on its folder), so that no row is lost.\n";

// The defaults: two default runs on a quiet machine agree within 3 % per test.
static const double DEFAULT_MIN_SECONDS = 0.4;
static const int DEFAULT_REPEAT = 1;
static const int DEFAULT_WORKERS = 6;
static const int DEFAULT_MAX_WORKERS = 8;
static const double DEFAULT_TOLERANCE = 0.02;

typedef std::chrono::steady_clock Clock;

static double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The value below which a share p of the sorted times lie (nearest rank).
static double percentile(const std::vector<double>& sorted, double p) {
    size_t rank = (size_t)std::ceil(p * (double)sorted.size());
    return sorted[rank == 0 ? 0 : rank - 1];
}

static std::vector<int> parseTestList(const std::string& list) {
    std::vector<int> tests;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int t = findTest(item);
        if (t < 0) usageError("run", "unknown test '%s' (see %s list)", printable(item).c_str(), programName);
        if (std::find(tests.begin(), tests.end(), t) == tests.end()) tests.push_back(t);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return tests;
}

// The cause of a stop that came from the window, if one did.
static const char* stopCause = nullptr;

// Escape, or the window closed, during a windowed run ends it as SIGINT does.
static void pollWindow() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (stopSignal()) continue;
        if (event.type == SDL_QUIT) stopCause = "the window was closed";
        else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) stopCause = "Escape was pressed";
        if (stopCause) requestStop(SIGINT);
    }
}

// A test as the run draws it: its index and the length of its frame range.
struct TestPlan {
    int test;
    int frames;
};

// One timed run of a test: its frame range drawn whole, again and again until minSeconds have
// passed, so that every run draws the same frames in the same proportions. Each frame is timed
// from just before its draw to just after it; the calibration loop, the probes and the
// bookkeeping stay outside. False when a signal stopped it (the run then counts for nothing).
static bool timeRun(const TestPlan& plan, double minSeconds, bool window, Pixel* framebuffer, RunProgress& progress,
                    RunSample& run) {
    const TestEntry& t = testTable[plan.test];
    run.sentinelMs = sentinelMs();
    run.khz = currentKhz();
    run.temperatureC = hottestZoneC();
    long long throttleBefore = throttleCount();
    run.frameMs.clear();
    run.frameMs.reserve((size_t)plan.frames * 8);
    progressPassBegins(progress, plan.test);
    long long switchesBefore = involuntarySwitches();
    long long cyclesBefore = cycleCount();
    double cpuBefore = threadCpuMs();
    Clock::time_point begin = Clock::now();
    do {
        for (int i = 0; i < plan.frames; i++) {
            Clock::time_point before = Clock::now();
            t.draw(t.startFrame + i, framebuffer);
            if (window) {
                presentFrame();
                pollWindow();
            }
            Clock::time_point after = Clock::now();
            run.frameMs.push_back(milliseconds(after - before));
            progressTick(progress);
            if (stopSignal()) return false;
        }
    } while (milliseconds(Clock::now() - begin) < minSeconds * 1000.0);
    run.cpuMs = threadCpuMs() - cpuBefore;
    run.wallMs = milliseconds(Clock::now() - begin);
    long long cyclesAfter = cycleCount();
    run.cycles = cyclesBefore >= 0 && cyclesAfter >= 0 ? cyclesAfter - cyclesBefore : -1;
    run.involuntarySwitches = involuntarySwitches() - switchesBefore;
    long long throttleAfter = throttleCount();
    run.throttleEvents = throttleBefore >= 0 && throttleAfter >= 0 ? throttleAfter - throttleBefore : -1;
    progressPassEnds(progress, run.wallMs > 0 ? (double)run.frameMs.size() * 1000.0 / run.wallMs : 0);
    return true;
}

// The runs of one worker: the selection 'repeat' times with its tests interleaved (0..6,
// 0..6, ...), so that a slow moment of the machine touches every test a little rather than
// one test a lot. Each finished run goes to 'done'; false when a signal stopped them.
static bool timeRuns(const std::vector<TestPlan>& plans, int repeat, double minSeconds, bool window,
                     Pixel* framebuffer, RunProgress& progress, void (*done)(int test, const RunSample& run, void* to),
                     void* to) {
    openCycleCounter();
    for (int round = 0; round < repeat; round++)
        for (const TestPlan& plan : plans) {
            RunSample run = {};
            if (!timeRun(plan, minSeconds, window, framebuffer, progress, run)) return false;
            done(plan.test, run, to);
        }
    return true;
}

static void printRun(int test, const RunSample& run, void*) {
    std::string line = workerSampleLine(test, run);
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
}

// At most this many frame times a test in the JSON file (about 30 kB as written): enough for a
// distribution, small enough for a file per device.
static const size_t FRAME_TIMES_KEPT = 2000;

// Every k-th of the times in the order drawn, k the smallest that keeps at most
// FRAME_TIMES_KEPT, so that every run is sampled alike; rounded to 0.1 us.
static void keepFrameTimes(const std::vector<double>& ms, TestResult& r) {
    size_t stride = std::max<size_t>(1, (ms.size() + FRAME_TIMES_KEPT - 1) / FRAME_TIMES_KEPT);
    for (size_t i = 0; i < ms.size(); i += stride) r.frameTimesMs.push_back(std::round(ms[i] * 10000) / 10000);
    r.frameTimesStride = (int)stride;
}

// The results of a test from its runs.
static TestResult resultOf(const TestPlan& plan, const std::vector<RunSample>& runs, const RunBests& bests,
                           const DisturbanceLimits& limits, bool frameTimes) {
    const TestEntry& t = testTable[plan.test];
    TestFigures f = figuresOf(plan.frames, runs, bests, limits);
    TestResult r;
    r.index = plan.test;
    r.name = t.name;
    r.firstFrame = t.startFrame;
    r.frames = plan.frames;
    std::vector<double> frameMs;
    r.framesDrawn = 0;
    r.seconds = 0;
    for (const RunSample& run : runs) {
        frameMs.insert(frameMs.end(), run.frameMs.begin(), run.frameMs.end());
        r.framesDrawn += (long long)run.frameMs.size();
        for (double ms : run.frameMs) r.seconds += ms / 1000;
    }
    r.fps = f.fps;
    r.fpsLow = f.low;
    r.fpsHigh = f.high;
    r.workersFps = f.workerFps;
    r.workersUsed = f.workerUsed;
    r.halvesFps[0] = f.halfFps[0];
    r.halvesFps[1] = f.halfFps[1];
    r.unsettled = !f.settled;
    r.runsFps = f.runsFps;
    r.typicalFps = f.typical.median;
    r.typicalLow = f.typical.low;
    r.typicalHigh = f.typical.high;
    r.fpsMin = f.typical.min;
    r.fpsMax = f.typical.max;
    r.cv = f.typical.cv;
    r.cpuShare = f.cpuShare;
    r.switchesPerSecond = f.switchesPerSecond;
    r.slowFrameShare = f.slowFrameShare;
    r.sentinelSlowdown = f.sentinelSlowdown;
    r.cyclesPerFrame = f.cyclesPerFrame;
    r.khzLow = f.khzLow;
    r.khzHigh = f.khzHigh;
    r.temperatureC = f.temperatureC;
    r.throttleEvents = f.throttleEvents;
    r.runsLeftOut = f.runsLeftOut;
    r.causes = disturbanceNames(f.causes);
    r.disturbed = f.disturbed;
    if (frameTimes) keepFrameTimes(frameMs, r);
    std::sort(frameMs.begin(), frameMs.end());
    r.medianMs = percentile(frameMs, 0.5);
    r.p95Ms = percentile(frameMs, 0.95);
    r.maxMs = frameMs.back();
    return r;
}

// A test's marks for the table and warnings: "DISTURBED (time-sliced)", "unsettled", and the
// runs left out of the headline with their causes.
static std::string testFlags(const TestResult& t) {
    std::string causes;
    for (const std::string& c : t.causes) causes += (causes.empty() ? "" : ", ") + c;
    std::string flags;
    if (t.disturbed) flags = "DISTURBED (" + causes + ")";
    if (t.unsettled) flags += std::string(flags.empty() ? "" : " ") + "unsettled";
    if (!t.disturbed && t.runsLeftOut)
        flags += std::string(flags.empty() ? "" : " ") + std::to_string(t.runsLeftOut) + " left out (" + causes + ")";
    return flags;
}

static void printTable(FILE* out, const RunResults& results) {
    const RunContext& c = results.context;
    fprintf(out, "%s: profile %s, %dx%d, %s (%d cores), %s\n", programName, c.profile.c_str(), c.width, c.height,
            printable(c.cpuModel).c_str(), c.cores, printable(c.version).c_str());
    fprintf(out, "%s: %s, %s, SDL %s (built with %s)%s%s, checkpoints %s\n", programName,
            printable(c.label).c_str(), c.mode.c_str(), printable(c.sdlLinked).c_str(), c.sdlCompiled.c_str(),
            c.videoDriver.empty() ? "" : ", video driver ", printable(c.videoDriver).c_str(),
            c.verification == "passed" ? "match" : "DIFFER");
    fprintf(out, "%-20s %7s %7s %11s %23s %11s %6s %6s %9s %7s %10s  %s\n", "test", "frames", "workers", "fps",
            "95 % interval", "typical", "cv %", "cpu %", "sentinel", "slow %", "median ms", "flags");
    for (const TestResult& t : results.tests) {
        // One worker's figure has no interval, one run no variation: shown as "-".
        char interval[64] = "-", workers[32], cv[16] = "-";
        int used = 0;
        for (bool u : t.workersUsed) used += u;
        if (used >= 2) snprintf(interval, sizeof interval, "%.1f..%.1f", t.fpsLow, t.fpsHigh);
        if (t.runsFps.size() >= 2) snprintf(cv, sizeof cv, "%.2f", t.cv * 100);
        snprintf(workers, sizeof workers, "%d/%d", used, (int)t.workersUsed.size());
        fprintf(out, "%d %-18s %7d %7s %11.1f %23s %11.1f %6s %6.1f %8.2fx %7.1f %10.3f  %s\n", t.index,
                printable(t.name).c_str(), t.frames, workers, t.fps, interval, t.typicalFps, cv,
                t.cpuShare * 100, t.sentinelSlowdown, t.slowFrameShare * 100, t.medianMs, testFlags(t).c_str());
    }
    auto single = [](const TestResult& t) { return std::count(t.workersUsed.begin(), t.workersUsed.end(), true) < 2; };
    if (std::any_of(results.tests.begin(), results.tests.end(), single))
        fprintf(out, "%s: a test of one counted worker has no interval (\"-\"; --workers 2 or more gives one), "
                "a test of one run no variation\n", programName);
    const RunContext& k = results.context;
    fprintf(out, "%s: CPUs %s; load %.2f before, %.2f after; busy CPUs %s before, %s after\n", programName,
            cpuListText(k.affinity).c_str(), k.loadStart, k.loadEnd,
            k.busyStart.empty() ? "none" : cpuListText(k.busyStart).c_str(),
            k.busyEnd.empty() ? "none" : cpuListText(k.busyEnd).c_str());
    if (!results.complete) fprintf(out, "%s: run interrupted; the figures are of the tests finished\n", programName);
}

// A signal before the first test is timed stops the run with nothing measured: no file is
// written, and those already at the output names stay as they were.
static void stopIfAsked(const char* phase) {
    if (!stopSignal()) return;
    fprintf(stderr, "%s: stopped by signal %d %s; nothing measured, no file written\n", programName, stopSignal(),
            phase);
    SDL_Quit();
    exit(128 + stopSignal());
}

// The results screen as the benchmark draws it once its bars have grown, with these figures.
static void saveResultsScreen(const std::string& path, const RunResults& results) {
    for (int t = 0; t < TEST_COUNT; t++) testTable[t].fps = 0;
    for (const TestResult& r : results.tests) testTable[r.index].fps = (float)r.fps;
    static Pixel screen[SCREEN_PIXELS];
    const int grownFrame = 64;
    drawResultsGrid(grownFrame, screen);
    drawResultRows(grownFrame, resultsMaxFps(), screen);
    savePictureBmp(path, screen, SCREEN_WIDTH, SCREEN_HEIGHT);
}

// The tests to run, in the order given (all when none is), each with the frames it draws.
static std::vector<TestPlan> testPlans(const std::string& tests, int32_t maxFrames, double scale) {
    setupTestTable();
    std::vector<int> selected;
    if (tests.empty())
        for (int t = 0; t < TEST_COUNT; t++) selected.push_back(t);
    else
        selected = parseTestList(tests);
    std::vector<TestPlan> plans;
    for (int k : selected) {
        int budget = testTable[k].frameBudget;
        int frames = budget;
        if (maxFrames > 0) frames = std::min(budget, (int)maxFrames);
        if (scale != 1.0) frames = std::max(1, (int)std::lround(budget * scale));
        plans.push_back(TestPlan{k, frames});
    }
    return plans;
}

// The load and the busy CPUs before timing: a warning when the machine is unfit, or with
// --settle a wait, sampling every second, until it is fit or the time is up.
static void checkConditions(RunContext& context, double settle) {
    Clock::time_point begin = Clock::now();
    MachineLoad load = sampleMachineLoad(0.5);
    std::string problem = loadProblem(load);
    if (!problem.empty() && settle > 0)
        fprintf(stderr, "%s: %s; waiting up to %.0f s for the machine to settle\n", programName, problem.c_str(),
                settle);
    while (!problem.empty() && settle > 0 && !stopSignal() && milliseconds(Clock::now() - begin) < settle * 1000) {
        load = sampleMachineLoad(1.0);
        problem = loadProblem(load);
    }
    context.settledSeconds = settle > 0 ? milliseconds(Clock::now() - begin) / 1000 : 0;
    context.affinity = load.allowed;
    context.loadStart = load.load[0];
    context.busyStart = load.busyCpus;
    context.conditionWarning = problem;
    if (!problem.empty())
        fprintf(stderr, "%s: warning: %s%s: the figures may be disturbed (--settle SECONDS waits for an idle "
                "machine)\n", programName, problem.c_str(), settle > 0 ? " after the wait" : "");
}

static void addRun(int test, const RunSample& run, void* to) {
    auto& found = *(std::vector<WorkerSample>*)to;
    found.push_back(WorkerSample{test, run});
}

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

// The runs of one worker: in a process of its own, or in this one for a window.
static std::vector<WorkerSample> workerRuns(int worker, const std::vector<TestPlan>& plans, const RunContext& c,
                                            bool window, RunProgress& progress) {
    std::vector<WorkerSample> found;
    if (window) {
        timeRuns(plans, c.repeat, c.minSeconds, true, currentFramebuffer(), progress, addRun, &found);
        for (WorkerSample& s : found) s.run.worker = worker;
        return found;
    }
    Worker w = startWorker(workerArguments(worker, plans, c, progress), runCommand);
    std::string output, why;
    int status = finishWorker(w, output, stopSignal);
    if (!parseWorkerOutput(output, worker, found, why)) failure("worker %d reported nonsense: %s", worker, why.c_str());
    int stop = stopSignal();
    bool stopped = stop && ((WIFEXITED(status) && WEXITSTATUS(status) == 128 + stop) ||
                            (WIFSIGNALED(status) && WTERMSIG(status) == stop));
    if (!stopped && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        failure("worker %d failed (%s %d)", worker, WIFEXITED(status) ? "status" : "signal",
                WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    for (const WorkerSample& s : found)
        if (std::none_of(plans.begin(), plans.end(), [&](const TestPlan& p) { return p.test == s.test; }))
            failure("worker %d reported a test it was not given (%d)", worker, s.test);
    for (const WorkerSample& s : found) {
        progress.finished++;
        progress.finishedSeconds += s.run.wallMs / 1000.0;
    }
    return found;
}

// The calibration loop's time on an undisturbed core: the 10th percentile of its timings over
// the run, so that neither one lucky timing nor a slow stretch sets it.
static double bestSentinel(const std::vector<std::vector<RunSample>>& samples) {
    std::vector<double> times;
    for (const auto& runs : samples)
        for (const RunSample& r : runs)
            if (r.sentinelMs > 0) times.push_back(r.sentinelMs);
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    return percentile(times, 0.1);
}

static long long highestKhz(const std::vector<std::vector<RunSample>>& samples) {
    long long highest = 0;
    for (const auto& runs : samples)
        for (const RunSample& r : runs) highest = std::max(highest, r.khz);
    return highest;
}

// Every test's runs, by plan: 'workers' workers run every test; then, while a test's two
// halves disagree, one more worker at a time runs those tests, up to 'maxWorkers' in all.
static std::vector<std::vector<RunSample>> collectRuns(const std::vector<TestPlan>& plans, const RunContext& c,
                                                       bool window, const DisturbanceLimits& limits,
                                                       RunProgress& progress) {
    std::vector<std::vector<RunSample>> samples(plans.size());
    std::vector<TestPlan> wanted = plans;
    progressBegin(progress, c.workers * c.repeat * (int)plans.size(), c.minSeconds);
    for (int worker = 0; worker < c.maxWorkers && !wanted.empty() && !stopSignal(); worker++) {
        if (worker >= c.workers) progressPlan(progress, progress.finished + c.repeat * (int)wanted.size());
        for (WorkerSample& s : workerRuns(worker, wanted, c, window, progress))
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

// A run whose calibration loop was never as fast as this machine's kept best.
static void warnAboutMachine(const RunContext& c, const std::string& calibration, const DisturbanceLimits& limits) {
    if (c.sentinelReferenceMs > 0 && c.sentinelBestMs > limits.machineSlowdown * c.sentinelReferenceMs)
        fprintf(stderr, "%s: warning: the machine was slow through the whole run: the calibration loop's best took "
                "%.3f ms, %.2fx its usual best kept for this machine in %s; every test is marked DISTURBED (slow machine)\n",
                programName, c.sentinelBestMs, c.sentinelBestMs / c.sentinelReferenceMs,
                printable(calibration).c_str());
}

// Warnings for the tests whose figures are not what they should be.
static void warnAboutFigures(const RunResults& results) {
    for (const TestResult& t : results.tests) {
        std::string causes;
        for (const std::string& c : t.causes) causes += (causes.empty() ? "" : ", ") + c;
        // A slow machine alone has had its one warning for every test.
        if (t.disturbed && causes != "slow machine")
            fprintf(stderr, "%s: warning: test %d %s was disturbed in every run (%s; CPU %.0f %% of the time, "
                    "calibration loop %.2fx its best): its figure is not of an undisturbed machine\n",
                    programName, t.index, printable(t.name).c_str(), causes.c_str(), t.cpuShare * 100,
                    t.sentinelSlowdown);
        if (t.unsettled && t.halvesFps[0] > 0 && t.halvesFps[1] > 0)
            fprintf(stderr, "%s: warning: test %d %s is unsettled: two halves of its workers give %.1f and %.1f fps; "
                    "quieten the machine, or give more --workers or --min-seconds\n", programName, t.index,
                    printable(t.name).c_str(), t.halvesFps[0], t.halvesFps[1]);
        else if (t.unsettled)
            fprintf(stderr, "%s: warning: test %d %s is unsettled: too few undisturbed workers to compare two halves; "
                    "quieten the machine, or give more --workers\n", programName, t.index, printable(t.name).c_str());
    }
}

int runCommand(int argc, char** argv) {
    catchStopSignals();
    std::string tests, json, csv, bmp, dataDir, shownProgress;
    int32_t maxFrames = -1;
    double scale = 1.0;
    bool window = false, ignoreVerify = false, frameTimes = false;
    std::string label;
    double minSeconds = DEFAULT_MIN_SECONDS, tolerance = DEFAULT_TOLERANCE, settle = 0;
    int32_t repeat = DEFAULT_REPEAT, workers = DEFAULT_WORKERS, maxWorkers = -1, worker = -1;
    std::vector<std::string> given;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usageError("run", "%s needs a value", a.c_str());
            // An empty value would read as "all", "none" or "here": it is a mistake.
            if (!argv[i + 1][0]) usageError("run", "%s needs a value, not an empty one", a.c_str());
            // A list adds up; any other option given twice would leave one value unused.
            if (a != "--tests" && std::find(given.begin(), given.end(), a) != given.end())
                usageError("run", "%s is given twice", a.c_str());
            given.push_back(a);
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            printf(RUN_HELP, programName);
            return 0;
        } else if (a == "--tests") {
            std::string more = value();
            tests = tests.empty() ? more : tests + "," + more;
        } else if (a == "--frames") {
            std::string v = value();
            maxFrames = parseCount(v);
            if (maxFrames < 1)
                usageError("run", "--frames needs a whole number of at least 1, not '%s'", printable(v).c_str());
        } else if (a == "--scale") {
            std::string v = value();
            char* end = nullptr;
            scale = strtod(v.c_str(), &end);
            if (v.empty() || *end || !(scale > 0 && scale <= 1))
                usageError("run", "--scale needs a number above 0 and at most 1, not '%s'", printable(v).c_str());
        } else if (a == "--min-seconds") {
            std::string v = value();
            char* end = nullptr;
            minSeconds = strtod(v.c_str(), &end);
            if (v.empty() || *end || !(minSeconds >= 0 && minSeconds <= 3600))
                usageError("run", "--min-seconds needs a number from 0 to 3600, not '%s'", printable(v).c_str());
        } else if (a == "--repeat" || a == "--workers" || a == "--max-workers" || a == "--worker") {
            std::string v = value();
            int32_t n = parseCount(v);
            int32_t least = a == "--worker" ? 0 : 1, most = a == "--repeat" ? 1000 : 100;
            if (n < least || n > most)
                usageError("run", "%s needs a whole number from %d to %d, not '%s'", a.c_str(), least, most,
                           printable(v).c_str());
            (a == "--repeat" ? repeat : a == "--workers" ? workers : a == "--max-workers" ? maxWorkers : worker) = n;
        } else if (a == "--tolerance" || a == "--settle") {
            std::string v = value();
            char* end = nullptr;
            double x = strtod(v.c_str(), &end);
            bool percent = a == "--tolerance";
            if (v.empty() || *end || !(percent ? x > 0 && x <= 100 : x >= 0 && x <= 3600))
                usageError("run", "%s needs %s, not '%s'", a.c_str(),
                           percent ? "a percentage above 0 and at most 100" : "a number of seconds from 0 to 3600",
                           printable(v).c_str());
            (percent ? tolerance : settle) = percent ? x / 100 : x;
        } else if (a == "--progress") {
            shownProgress = value();
        } else if (a == "--json") {
            json = value();
        } else if (a == "--csv") {
            csv = value();
        } else if (a == "--results-bmp") {
            bmp = value();
        } else if (a == "--data") {
            dataDir = value();
        } else if (a == "--window") {
            window = true;
        } else if (a == "--frame-times") {
            frameTimes = true;
        } else if (a == "--ignore-verify") {
            ignoreVerify = true;
        } else if (a == "--label") {
            label = value();
            if (label.empty() || label.size() > 100 || printable(label) != label)
                usageError("run", "--label needs 1 to 100 characters of UTF-8 text, none a control character");
        } else {
            usageError("run", "unknown argument '%s'", printable(a).c_str());
        }
    }
    if (maxFrames > 0 && scale != 1.0) usageError("run", "--frames and --scale cannot be used together");
    if (maxWorkers < 0) maxWorkers = std::max(workers, DEFAULT_MAX_WORKERS);
    if (maxWorkers < workers) usageError("run", "--max-workers cannot be below --workers");
    std::vector<TestPlan> plans = testPlans(tests, maxFrames, scale);
    if (worker >= 0) {
        // A worker of a run: its runs on standard output, line by line, for the run to read.
        // Its passes are shown as those of the whole run: "PLANNED,FINISHED,SECONDS".
        int planned = 0, finishedBefore = 0, used = 0;
        double secondsBefore = 0;
        if (sscanf(shownProgress.c_str(), "%d,%d,%lf%n", &planned, &finishedBefore, &secondsBefore, &used) != 3 ||
            used != (int)shownProgress.size() || planned < 0 || finishedBefore < 0 || !(secondsBefore >= 0))
            usageError("run", "--worker needs --progress PLANNED,FINISHED,SECONDS, not '%s'",
                       printable(shownProgress).c_str());
        RunProgress progress;
        progressBegin(progress, planned, minSeconds);
        progress.finished = finishedBefore;
        progress.finishedSeconds = secondsBefore;
        prepareTests(dataDir, false);
        static Pixel workerFramebuffer[SCREEN_PIXELS];
        bool finished = timeRuns(plans, repeat, minSeconds, false, workerFramebuffer, progress, printRun, nullptr);
        return finished ? 0 : 128 + stopSignal();
    }
    if (!shownProgress.empty()) usageError("run", "--progress is for the run's own workers");
    if (frameTimes && json.empty()) usageError("run", "--frame-times needs --json, the file that holds them");
    if (isStandardOutput(json) && isStandardOutput(csv)) usageError("run", "--json and --csv cannot both be '-'");
    // Output paths are taken from where the command was started, before --data moves there,
    // and checked before any work so that a long run is not lost to a wrong name.
    if (!json.empty() && !isStandardOutput(json)) json = absolutePath(json);
    if (!csv.empty() && !isStandardOutput(csv)) csv = absolutePath(csv);
    if (!bmp.empty() && !isStandardOutput(bmp)) bmp = absolutePath(bmp);
    if (!json.empty()) checkOutputPath("run", "--json", json, true);
    if (!csv.empty()) checkOutputPath("run", "--csv", csv, true);
    if (!bmp.empty()) checkOutputPath("run", "--results-bmp", bmp, false);
    // Two outputs on one file would leave only the last.
    const struct {
        const char* option;
        const std::string& path;
    } outputs[] = {{"--json", json}, {"--csv", csv}, {"--results-bmp", bmp}};
    auto isFile = [](const std::string& path) { return !path.empty() && !isStandardOutput(path); };
    for (size_t i = 0; i < 3; i++)
        for (size_t j = 0; j < i; j++)
            if (isFile(outputs[i].path) && isFile(outputs[j].path) && sameFile(outputs[i].path, outputs[j].path))
                usageError("run", "%s and %s name the same file %s", outputs[j].option, outputs[i].option,
                           printable(outputs[i].path).c_str());
    checkExtension("run", "--json", json, ".json");
    checkExtension("run", "--csv", csv, ".csv");
    checkExtension("run", "--results-bmp", bmp, ".bmp");

    // An output on a data file would replace it: checked once the data's folder is known.
    dataDir = dataFolder(dataDir);
    for (const auto& output : outputs)
        if (isFile(output.path)) checkNotDataFile("run", output.option, output.path, dataDir);
    if (!csv.empty()) checkCsvAppendable(csv);
    stopIfAsked("before starting");
    startDataFileHashes();
    holdStopSignals(window);  // while SDL starts; honoured as soon as it has
    prepareTests(dataDir, window);
    holdStopSignals(false);
    stopIfAsked(window ? "while opening the window and loading the data files" : "while loading the data files");

    RunResults results;
    RunContext& context = results.context;
    context = currentRunContext();
    if (!label.empty()) context.label = label;
    context.mode = window ? "window" : "headless";
    context.videoDriver = currentVideoDriver();
    for (const TestPlan& p : plans) context.tests.push_back(p.test);
    context.frames = maxFrames > 0 ? maxFrames : 0;
    context.scale = scale;
    context.minSeconds = minSeconds;
    context.repeat = repeat;
    context.workers = workers;
    context.maxWorkers = maxWorkers;
    context.tolerance = tolerance;
    context.settleSeconds = settle;
    context.textureSha256 = dataFileSha256(PALETTE_TEXTURE_FILE);
    context.modelSha256 = dataFileSha256(BUNNY_MODEL_PATH);
    stopIfAsked("while hashing the data files");
    context.checkpointsDiffering = countFailedCheckpoints(stopSignal);
    stopIfAsked("while drawing the checkpoints");
    context.verification = context.checkpointsDiffering ? "failed" : "passed";
    if (context.checkpointsDiffering) {
        fprintf(stderr, "%s: %d of %d checkpoints differ: this build or its data draws wrong pictures (%s verify "
                "names them)\n", programName, context.checkpointsDiffering, CHECKPOINT_COUNT, programName);
        if (!ignoreVerify) failure("run abandoned; --ignore-verify times the tests anyway");
    }

    checkConditions(context, settle);
    std::string calibration = calibrationFilePath(), calibrationWarning;
    if (!calibration.empty())
        context.sentinelReferenceMs = readCalibration(calibration, calibrationKey(context), calibrationWarning);
    if (!calibrationWarning.empty()) fprintf(stderr, "%s: warning: %s\n", programName, calibrationWarning.c_str());
    DisturbanceLimits limits;
    limits.tolerance = tolerance;
    RunProgress progress;
    std::vector<std::vector<RunSample>> samples = collectRuns(plans, context, window, limits, progress);
    int stoppedBy = stopSignal();  // read once: a second signal meanwhile changes nothing
    if (stoppedBy) progressStopped(progress);
    if (stoppedBy && std::all_of(samples.begin(), samples.end(), [](const auto& runs) { return runs.empty(); }))
        stopIfAsked("before a test had finished a run");
    context.sentinelBestMs = bestSentinel(samples);
    RunBests bests = {context.sentinelBestMs, context.sentinelReferenceMs, highestKhz(samples)};
    for (size_t i = 0; i < plans.size(); i++)
        if (!samples[i].empty()) results.tests.push_back(resultOf(plans[i], samples[i], bests, limits, frameTimes));
    warnAboutMachine(context, calibration, limits);
    calibrationWarning.clear();
    if (!calibration.empty() && context.sentinelBestMs > 0 &&
        !keepCalibration(calibration, calibrationKey(context), context.sentinelBestMs, calibrationWarning))
        fprintf(stderr, "%s: warning: %s\n", programName, calibrationWarning.c_str());
    if (window) SDL_Quit();
    MachineLoad end = sampleMachineLoad(0.25);
    context.loadEnd = end.load[0];
    context.busyEnd = end.busyCpus;
    results.complete = stoppedBy == 0;
    if (!results.complete && stopCause) fprintf(stderr, "%s: stopped: %s\n", programName, stopCause);
    else if (!results.complete) fprintf(stderr, "%s: stopped by signal %d\n", programName, stoppedBy);
    warnAboutFigures(results);

    bool toStandardOutput = isStandardOutput(json) || isStandardOutput(csv);
    printTable(toStandardOutput ? stderr : stdout, results);
    if (!json.empty()) writeResultsJson(json, results);
    if (!csv.empty()) writeResultsCsv(csv, results);
    if (!bmp.empty()) saveResultsScreen(bmp, results);
    return results.complete ? 0 : 128 + stoppedBy;
}
