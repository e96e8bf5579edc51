// benchcli run: time the tests headless (or through a window) and report their figures.
#include <SDL.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/bunny.h"
#include "effects/palette_texture.h"
#include "platform/framebuffer.h"
#include "programs/benchcli/commands/cli.h"
#include "programs/benchcli/commands/run_cluster.h"
#include "programs/benchcli/commands/run_options.h"
#include "programs/benchcli/commands/run_table.h"
#include "programs/benchcli/device/heat.h"
#include "programs/benchcli/device/load.h"
#include "programs/benchcli/files/clock_file.h"
#include "programs/benchcli/files/data_hashes.h"
#include "programs/benchcli/files/output_file.h"
#include "programs/benchcli/files/results_file.h"
#include "programs/benchcli/files/results_screen.h"
#include "programs/benchcli/measure/checkpoints.h"
#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/measure/prepare_tests.h"
#include "programs/benchcli/measure/run_conditions.h"
#include "programs/benchcli/measure/stop_signal.h"
#include "programs/benchcli/measure/test_result.h"
#include "programs/benchcli/measure/timed_runs.h"
#include "programs/benchcli/measure/worker_runs.h"
#include "programs/benchcli/measure/worker_protocol.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/text/progress.h"
#include "programs/benchcli/text/utf8.h"

// The text is a printf format with one %s, for the program's name, so each literal percent sign in
// it is doubled. The defaults and limits it names are plain text: a change to a default, a range
// or an exit status elsewhere has to be carried over here by hand.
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
    "                      command started again: N workers, no more unless --max-workers\n"
    "                      allows them (default: 6, up to 8)\n"
    "  --repeat N          runs of each test in each worker, the tests interleaved (default 1)\n"
    "  --tolerance P       a test whose two halves of workers differ by more than P %% gets\n"
    "                      another worker while --max-workers allows, and is marked unsettled\n"
    "                      if it still does (default 2)\n"
    "  --max-workers N     at most N workers in all (default: 8 without --workers, else the\n"
    "                      --workers given); alone, also at most N to begin with\n"
    "  --settle SECONDS    before timing, wait up to SECONDS for an idle machine\n"
    "  --cluster N|all     run on the cluster of like cores N (0 the slowest; default: the\n"
    "                      fastest with a CPU the run may use); all: on every CPU, unpinned\n"
    "  --json FILE.json    write the results with the machine and build they came from\n"
    "  --csv FILE.csv      the same, one row per test; rows are appended to an existing file\n"
    "                      with the same columns, and a file with other columns is refused\n"
    "  --results-bmp F.bmp save the results screen, with the measured figures, as a BMP\n"
    "  --frame-times       also write each frame's time in ms to the JSON file, per test over\n"
    "                      every run in the order drawn (every k-th frame of each run when\n"
    "                      there were more than 2000, k recorded): what a report's frame time\n"
    "                      distribution is drawn from\n"
    "  --window            show every frame in a window like the benchmark (display included);\n"
    "                      Escape or closing the window ends the run as SIGINT does; the\n"
    "                      workers' runs are then made in this one process\n"
    "  --data DIR          read the data files from DIR (default: the current directory when\n"
    "                      it holds them, else the installed ones)\n"
    "  --label TEXT        the machine's name in the results (default: the host name)\n"
    "  --ignore-verify     time the tests even when a checkpoint picture differs\n"
    "\n"
    "  --verbose           on a terminal, leave a line for each pass with its figure\n"
    "\n"
    "While it runs, on a terminal, one line on standard error rewritten in place: the pass (a\n"
    "test's frames drawn until --min-seconds have passed) k of N, the test, the time left, then\n"
    "the pass's figure; cleared before the table (--verbose leaves a line per pass). To a file\n"
    "or a pipe, one line per pass with its figure.\n"
    "\n"
    "The headline figure (fps) is one that disturbance cannot inflate: per worker, for each\n"
    "frame number the fastest time over the worker's undisturbed passes, summed over the\n"
    "range; the mean over the fastest half of the workers (a process runs wholly in one state\n"
    "of a shared machine or another), with its 95 %% interval (Student's t). Beside it, the\n"
    "typical figure: the median of every run's frames per second, with the coefficient of\n"
    "variation. Per test the run measures the disturbance: thread CPU time against wall time\n"
    "and involuntary switches (time-sliced: CPU under 90 %%), the share of frames 1.5 times\n"
    "slower than the fastest of their number, and around every pass the measured clock, and,\n"
    "where the kernel shows them, cycles, the kernel's clock (frequency drop: below 95 %% of\n"
    "the highest it showed in the run), temperature, throttle counters, cooling devices, trip\n"
    "points and hwmon alarms (throttled: a counter rose, a cooling device slowed the processor,\n"
    "a zone reached its passive trip, an alarm was set). Passes so disturbed are left out of\n"
    "the headline, and the files say what each showed (\"seen\"); a test with no undisturbed\n"
    "pass is marked DISTURBED.\n"
    "\n"
    "Phones, handhelds and boards have clusters of cores of different kinds and clocks (four\n"
    "Cortex-A55 beside four Cortex-A76, say), whose clocks move with load and heat. The run\n"
    "pins itself, and so its workers, to one cluster (--cluster; the table's first lines name\n"
    "it and the CPUs each worker ran on), and measures the core's clock just before and just\n"
    "after every pass: a chain of dependent adds, one a cycle, timed (the same code in every\n"
    "program). The run's best clock is the 90th percentile of its passes'; a pass whose clock\n"
    "is more than 10 %% below it is left out (clock drop); each worker's clock (the median of\n"
    "its passes') is recorded beside its figure. The table's \"clock %%\" is the test's median\n"
    "pass clock against the run's best. The bests of the last 10 runs are kept, per CPU model,\n"
    "cluster and build, in $XDG_STATE_HOME/bench565/clock (else ~/.local/state/bench565/clock;\n"
    "the calibration file of earlier versions beside it is no longer read): a run whose best\n"
    "is more than 5 %% below the machine's usual best (the highest kept, from five runs on the\n"
    "second highest, from ten the third) was made wholly in a slow state of the machine, and\n"
    "every test is marked DISTURBED (slow machine).\n"
    "\n"
    "Before timing, the run samples the load and the busy CPUs, and warns when none of the CPUs\n"
    "it may use is idle or the load is above the CPU count; the files record the CPUs, the load\n"
    "and the busy CPUs before and after. The defaults took 21-28 s (handheld) and 58-115 s\n"
    "(desktop) on a shared 15-CPU virtual machine, pinned to one core; such a machine may not\n"
    "reach 3 %% between two runs (see docs/companion.md). --workers 1 --min-seconds 0 runs\n"
    "each test's frames once.\n"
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
    "not written through. Interrupted (SIGINT, SIGTERM, or SIGHUP from a closed terminal or\n"
    "SSH session), the command passes the signal on to its worker, gives it 3 s to end (then\n"
    "kills it), writes the tests finished so far, marked incomplete, and exits with status 130,\n"
    "143 or 129; interrupted before a test has finished a run, it writes nothing. Runs\n"
    "appending to one CSV file at once take turns (a lock on its folder), so that no row is\n"
    "lost.\n"
    "\n"
    "Every worker loads the data files again and times them only if their SHA-256 is the one\n"
    "the run checked and records. A worker that fails is killed if it still runs, named on\n"
    "standard error and in the files (\"worker_failures\"), and each test whose passes it had\n"
    "not finished is marked (WORKER N FAILED in the table, \"failed_workers\" in the files):\n"
    "one that exits with a status other than 0 or is ended by a signal, writes a line that is\n"
    "not a timed run, finds a data file changed, or misses its deadline. A pass's deadline is\n"
    "3 times its expected time (--min-seconds, plus one drawing of the test's frames and the\n"
    "clock's measurements, the slowest seen in the run's earlier passes of the test) plus\n"
    "10 s; for a test's first pass, with no pass to go by, the drawing is taken as 4 times the\n"
    "run's own checkpoints of the test (the slowest frame times the frames) and the margin is\n"
    "60 s, and a worker's first pass has 3 times the run's own loading of the data more. A\n"
    "slow device or an emulator thus gets deadlines in proportion to its own speed. The other\n"
    "workers' passes count, the later workers still run, and the files are written; a test\n"
    "with no finished pass is left out and the files say \"complete\": false.\n"
    "\n"
    "Exit status: 0; 1 when a worker failed (after writing the files) or the run could not be\n"
    "made (a picture differs, a file cannot be written); 2 for wrong usage; 128 + the signal\n"
    "when stopped by one (130 SIGINT, 143 SIGTERM, 129 SIGHUP).\n";

// The cause of a stop that came from the window, if one did.
static const char* stopCause = nullptr;

// Escape, or the window closed, during a windowed run ends it as SIGINT does.
static void pollWindow() {
    // The queue is drained to its end at each call. The hook is reached through WINDOW alone, so
    // stopCause stays null in a headless run.
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Once a stop is pending the remaining events are taken off the queue and dropped. A
        // window closed after a real signal therefore does not claim the stop, and the first cause
        // found is the one finishRun prints.
        if (stopSignal()) continue;
        if (event.type == SDL_QUIT) stopCause = "the window was closed";
        else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) stopCause = "Escape was pressed";
        // From here on a stop from the window takes the same path as a signal: SIGINT is 2, so the
        // command ends with status 130.
        if (stopCause) requestStop(SIGINT);
    }
}

// collectRuns gets these hooks in window mode and a null pointer otherwise. Workers pass a null
// pointer to timeRuns too, so they neither show frames nor poll events.
static const WindowHooks WINDOW = {presentFrame, pollWindow};

// A signal before the first test is timed stops the run with nothing measured: no file is
// written, and those already at the output names stay as they were.
static void stopIfAsked(const char* phase) {
    // With no signal pending the call returns at once and costs nothing, which is why it can stand
    // after each slow phase. With one pending it does not return.
    if (!stopSignal()) return;
    fprintf(stderr, "%s: stopped by signal %d %s; nothing measured, no file written\n", programName, stopSignal(),
            phase);
    // SDL_Quit may be called when SDL was not started, as happens when loadData's first check
    // finds a signal.
    SDL_Quit();
    exit(128 + stopSignal());
}

// The data files every worker must load as the run checked them, in the order of the
// workers' statuses for them (WORKER_DATA_CHANGED + k): as the loader names the file, the
// worker's option that carries the SHA-256, and where the run and a worker hold it.
static const struct CheckedDataFile {
    const char* path;
    const char* option;
    // The two member pointers let one table serve both sides: contextOf writes the hash through
    // "checked", and a worker compares its own hash with the option value through "given". A new
    // entry needs a field in both structures and an option that parseRunOptions accepts.
    std::string RunContext::* checked;
    std::string RunOptions::* given;
} CHECKED_DATA[] = {
    {PALETTE_TEXTURE_FILE, "--texture-sha256", &RunContext::textureSha256, &RunOptions::textureSha256},
    {BUNNY_MODEL_PATH, "--model-sha256", &RunContext::modelSha256, &RunOptions::modelSha256},
};

// A data file's name in messages: "bunnybig.3do" for "./bunnybig.3do".
static const char* shownName(const CheckedDataFile& d) {
    // The result points into the table's own string, so it lives as long as the table and nobody
    // frees it.
    return strncmp(d.path, "./", 2) == 0 ? d.path + 2 : d.path;
}

// A worker of a run: its runs on standard output, line by line, for the run to read. Its
// passes are shown as those of the whole run: "PLANNED,FINISHED,SECONDS". It times only the
// bytes the run checked: a data file that hashes otherwise is refused, with a status of its own.
static int workerMain(const RunOptions& o) {
    // The display carries on from the run's count. Given --progress 30,12,95.5, the worker starts
    // from 12 of 30 passes finished, which took 95.5 seconds, rather than from zero.
    RunProgress progress;
    progressBegin(progress, o.shownPlanned, o.minSeconds);
    progress.verbose = o.verbose;
    progress.finished = o.shownFinished;
    progress.finishedSeconds = o.shownSeconds;
    // Hashing is started ahead of loading, in the same order as in loadData; the hashes are asked
    // for after prepareTests.
    startDataFileHashes();
    // A worker is headless whatever the run was. It has not been through checkRunOutputs, so the
    // data folder is used just as its command line gave it.
    prepareTests(o.dataDir, false);
    for (size_t k = 0; k < std::size(CHECKED_DATA); k++) {
        const CheckedDataFile& d = CHECKED_DATA[k];
        std::string loaded = dataFileSha256(d.path);
        // The signal is looked at before the hashes are compared, so that a stop during the
        // hashing ends as a stop and is not reported as a changed file.
        if (stopSignal()) return 128 + stopSignal();
        if (loaded == o.*d.given) continue;
        fprintf(stderr, "%s: worker %d: %s is not the file the run checked (SHA-256 %s, not %s): it changed "
                "since; not timed\n", programName, o.worker, shownName(d), loaded.c_str(), (o.*d.given).c_str());
        // The status tells the run which file changed: WORKER_DATA_CHANGED for the texture, at k =
        // 0, and one more for the model, at k = 1. Reordering CHECKED_DATA changes what the
        // statuses mean.
        return WORKER_DATA_CHANGED + (int)k;
    }
    // Static storage keeps a whole screen of pixels off the stack.
    static Pixel workerFramebuffer[SCREEN_PIXELS];
    bool finished = timeRuns(o.plans, o.repeat, o.minSeconds, nullptr, workerFramebuffer, progress,
                             [](int test, const RunSample& run) {
                                 std::string line = workerSampleLine(test, run);
                                 // Standard output carries the protocol, so messages meant for
                                 // people go to standard error. The line is written by its length,
                                 // with no format string involved.
                                 fwrite(line.data(), 1, line.size(), stdout);
                                 // Output to a pipe is normally held back until a buffer fills.
                                 // Flushing after each line lets the run read a pass as soon as it
                                 // is done, and a worker killed later has already handed over what
                                 // it finished.
                                 fflush(stdout);
                             });
    // timeRuns gives false when a stop cut the passes short, and the status then names the signal:
    // 143 for SIGTERM, which is 15.
    return finished ? 0 : 128 + stopSignal();
}

// What the workers are held to: the data files as checked, the run's own start-up, and one
// drawing of each test's range as its checkpoints took.
static WorkerTerms workerTermsOf(const RunOptions& o, const RunContext& context, double startSeconds) {
    WorkerTerms terms;
    // Each file goes in with the name to show, the option that carries its hash and the hash
    // contextOf stored. contextOf must have run, or the workers would be held to empty hashes.
    for (const CheckedDataFile& d : CHECKED_DATA) terms.dataFiles.push_back({shownName(d), d.option, context.*d.checked});
    // The estimate is keyed by the test's index, not by its place in the plans. A test of 500
    // frames whose slowest checkpoint took 12 ms is given 6000 ms for one drawing. A test with no
    // checkpoint time gets no entry, so a reader of the map has to allow for a missing one.
    for (const TestPlan& p : o.plans)
        if (double slowest = slowestCheckpointMs(p.test); slowest > 0) terms.drawingEstimateMs[p.test] = p.frames * slowest;
    terms.startSeconds = startSeconds;
    return terms;
}

// The data files hashed and loaded (and the window opened), a signal meanwhile honoured.
static void loadData(const RunOptions& o) {
    // A signal that came during the option and output checks is honoured here, before any slow
    // work begins.
    stopIfAsked("before starting");
    startDataFileHashes();
    // Headless, the argument is false and nothing is held.
    holdStopSignals(o.window);  // while SDL starts; honoured as soon as it has
    prepareTests(o.dataDir, o.window);
    // The release comes straight before the check, so a signal held back during the start ends the
    // run here and not some steps later.
    holdStopSignals(false);
    stopIfAsked(o.window ? "while opening the window and loading the data files" : "while loading the data files");
}

// What the files record of the machine, the build, the options and the data.
static RunContext contextOf(const RunOptions& o) {
    RunContext context = currentRunContext();
    // The label from currentRunContext stands unless --label replaces it.
    if (!o.label.empty()) context.label = o.label;
    context.mode = o.window ? "window" : "headless";
    // The driver is asked for after loadData has started what the run needs, so the answer is the
    // driver in use.
    context.videoDriver = currentVideoDriver();
    for (const TestPlan& p : o.plans) context.tests.push_back(p.test);
    // A limit that was not given is negative in the options and is recorded as 0, meaning no
    // limit.
    context.frames = o.maxFrames > 0 ? o.maxFrames : 0;
    context.scale = o.scale;
    context.minSeconds = o.minSeconds;
    context.repeat = o.repeat;
    context.workers = o.workers;
    context.maxWorkers = o.maxWorkers;
    context.tolerance = o.tolerance;
    context.settleSeconds = o.settle;
    // These hashes serve twice: they go into the result files, and workerTermsOf hands them to the
    // workers as the only bytes they may time.
    for (const CheckedDataFile& d : CHECKED_DATA) context.*d.checked = dataFileSha256(d.path);
    // The check follows the hashing, so a hash asked for while a stop was pending does not go on
    // into the results.
    stopIfAsked("while hashing the data files");
    return context;
}

// The checkpoints of verify drawn before timing: a picture that differs stops the run, unless
// asked to go on.
static void checkPictures(RunContext& context, bool ignoreVerify) {
    // stopSignal is passed as a function so that the drawing can ask for itself whether to break
    // off. The same drawing yields the times slowestCheckpointMs reports, so this has to run
    // before workerTermsOf.
    context.checkpointsDiffering = countFailedCheckpoints(stopSignal);
    // The count may be partial after a stop. Checking here keeps a half-drawn set of pictures from
    // being recorded as "passed".
    stopIfAsked("while drawing the checkpoints");
    context.verification = context.checkpointsDiffering ? "failed" : "passed";
    if (!context.checkpointsDiffering) return;
    fprintf(stderr, "%s: %d of %d checkpoints differ: this build or its data draws wrong pictures (%s verify "
            "names them)\n", programName, context.checkpointsDiffering, CHECKPOINT_COUNT, programName);
    // With --ignore-verify the function returns, and "failed" and the count stay in the context
    // for the files to show.
    if (!ignoreVerify) failure("run abandoned; --ignore-verify times the tests anyway");
}

// The machine's kept best clock for this cluster and build, read before timing into
// device.clockReferenceMhz; the kept file's path, "" where none is kept.
static std::string readKeptBest(const RunContext& context, RunDevice& device) {
    // The key is made from the context and the device, so contextOf and recordCluster have to be
    // done first. A key made before the cluster was recorded would not tell one cluster's clocks
    // from another's.
    std::string path = clockFilePath(), warning;
    if (!path.empty()) device.clockReferenceMhz = readKeptClock(path, clockKey(context, device), warning);
    // Trouble with the kept file costs a warning and nothing more; the run goes on.
    if (!warning.empty()) fprintf(stderr, "%s: warning: %s\n", programName, warning.c_str());
    return path;
}

// This run's best clock kept for the runs after it.
static void keepBest(const std::string& path, const RunContext& context, const RunDevice& device) {
    std::string warning;
    // The conditions are tried from left to right: with no path, or no clock measured (a best of
    // 0), keepClock is not called and no warning appears. The key is built as in readKeptBest, so
    // that a later run finds the value again.
    if (!path.empty() && device.clockBestMhz > 0 &&
        !keepClock(path, clockKey(context, device), device.clockBestMhz, warning))
        fprintf(stderr, "%s: warning: %s\n", programName, warning.c_str());
}

// The heat as the run process reads it, from the CPU it runs on.
static HeatReading heatNow() { return readHeat(std::max(sched_getcpu(), 0)); }

// The tests' results from their runs, the tests with no finished run left out; each test marked
// with the workers that failed before finishing its passes, the run with their messages; the
// clocks and the CPUs the workers ran on, the heat at the end.
static void assembleResults(const RunOptions& o, const std::vector<std::vector<RunSample>>& samples,
                            const std::vector<WorkerFailure>& failures, const DisturbanceLimits& limits,
                            RunResults& results) {
    RunDevice& device = results.device;
    // The bests are taken over all tests' samples before the loop, because each test is judged
    // against the whole run's best. Computed test by test, a slow spell lasting a whole test would
    // be measured against itself.
    RunBests bests = {bestClock(samples), device.clockReferenceMhz, highestKhz(samples), heatNow()};
    device.clockBestMhz = bests.clockMhz;
    device.workerCpus = workerCpus(samples);
    device.zonesEnd = zoneTexts(bests.heat);
    for (const std::string& text : firmwareThrottleText(firmwareThrottled())) device.firmware.push_back(text);
    // One index serves both lists: samples[i] holds the runs of o.plans[i], in the order
    // collectRuns was given the plans.
    for (size_t i = 0; i < o.plans.size(); i++) {
        // A test skipped here makes results.tests shorter than the plans, and finishRun reads that
        // as an incomplete run.
        if (samples[i].empty()) continue;
        results.tests.push_back(resultOf(o.plans[i], samples[i], bests, limits, o.frameTimes));
        const TestResult& t = results.tests.back();
        // A low of 0 means no clock was measured, so it must not enter the minimum. Tests with
        // lows of 0, 1750 and 1690 MHz give 1690; a plain minimum would give 0. The highest needs
        // no such care, since a 0 cannot win there.
        if (t.clockLowMhz > 0)
            device.clockLowMhz = device.clockLowMhz > 0 ? std::min(device.clockLowMhz, t.clockLowMhz) : t.clockLowMhz;
        device.clockHighMhz = std::max(device.clockHighMhz, t.clockHighMhz);
        // A failure lists test indices, so it is compared with the plan's test and not with i. A
        // worker that failed before finishing two tests is noted at both, while its message is
        // added once, below the loop.
        for (const WorkerFailure& f : failures)
            if (std::count(f.tests.begin(), f.tests.end(), o.plans[i].test))
                results.tests.back().failedWorkers.push_back(f.worker);
    }
    for (const WorkerFailure& f : failures) results.workerFailures.push_back(f.message);
}

// The load after timing, and how the run ended.
static void finishRun(const RunOptions& o, int stoppedBy, RunResults& results) {
    // The window is closed before the load is sampled, so showing it is no longer part of the load
    // recorded for the end.
    if (o.window) SDL_Quit();
    MachineLoad end = sampleMachineLoad(0.25);
    results.context.loadEnd = end.load[0];
    results.context.busyEnd = end.busyCpus;
    results.stopped = stoppedBy != 0;
    // Both parts are needed: without any signal, a run of 12 planned tests with results for 11 is
    // still incomplete, for example after its workers failed.
    results.complete = !results.stopped && results.tests.size() == o.plans.size();
    if (!results.stopped) return;
    // A stop from the window also has a signal number, so the cause is tried first: the user reads
    // that the window was closed, not that signal 2 came.
    if (stopCause) fprintf(stderr, "%s: stopped: %s\n", programName, stopCause);
    else fprintf(stderr, "%s: stopped by signal %d\n", programName, stoppedBy);
}

// The table, then every output asked for.
static void writeOutputs(const RunOptions& o, const RunResults& results) {
    // With either output on standard output, the table moves to standard error, so that a program
    // reading the JSON or CSV gets nothing else. The BMP is not considered, as checkRunOutputs
    // allows it no '-'.
    bool toStandardOutput = isStandardOutput(o.json) || isStandardOutput(o.csv);
    printTable(toStandardOutput ? stderr : stdout, results);
    if (!o.json.empty()) writeResultsJson(o.json, results);
    if (!o.csv.empty()) writeResultsCsv(o.csv, results);
    if (!o.bmp.empty()) saveResultsScreen(o.bmp, results);
}

// One entry serves the run and its workers. A run checks its outputs, pins itself, loads and
// verifies the data, gathers samples through collectRuns and turns them into results and files; a
// worker leaves early through workerMain. The steps share state through results and o, so their
// order matters: the context and the cluster must be filled before the kept clock is looked up,
// and the results assembled before anything warns about them, keeps them or writes them.
int runCommand(int argc, char** argv) {
    // The handlers are in place before anything else, so a signal during the option checks is
    // noted and honoured at the next check.
    catchStopSignals();
    RunOptions o = parseRunOptions(argc, argv);
    if (o.help) {
        printf(RUN_HELP, programName);
        return 0;
    }
    // A worker turns off before the output checks, which refuse its private options, and before
    // the pinning, since it inherits the run's CPUs.
    if (o.worker >= 0) return workerMain(o);
    // This also rewrites o: output paths become absolute and the data folder is settled, so
    // loadData and writeOutputs depend on it having run.
    checkRunOutputs(o);
    ClusterChoice cluster = chooseCluster(o.cluster);
    // Pinning comes before loadData so that whatever is started from there on inherits the CPUs,
    // and so that the start-up is timed on the cores the workers will use.
    pinToCluster(cluster);
    auto started = std::chrono::steady_clock::now();
    loadData(o);
    RunResults results;
    results.context = contextOf(o);
    recordCluster(cluster, results.device);
    // The time spans loading and, through contextOf, hashing, which a worker must also do before
    // its first pass. That makes it a fair base for the first deadline. The checkpoints are left
    // out, as workers do not draw them.
    double startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    checkPictures(results.context, o.ignoreVerify);
    checkConditions(results.context, o.settle);
    std::string kept = readKeptBest(results.context, results.device);
    DisturbanceLimits limits;
    limits.tolerance = o.tolerance;
    // Nothing is timed yet, so this run's own best clock and highest kHz are 0; what is known is
    // the reference from earlier runs and the heat at the start.
    RunBests known = {0, results.device.clockReferenceMhz, 0, heatNow()};
    results.device.zonesStart = zoneTexts(known.heat);
    RunProgress progress;
    progress.verbose = o.verbose;
    std::vector<WorkerFailure> failures;
    // The result has one list of samples per plan, which may be empty. runCommand hands itself
    // over because a worker is this same command started again, with the options that lead to
    // workerMain.
    std::vector<std::vector<RunSample>> samples =
        collectRuns(o.plans, results.context, o.window ? &WINDOW : nullptr, limits, known, progress, runCommand,
                    workerTermsOf(o, results.context, startSeconds), failures);
    int stoppedBy = stopSignal();  // read once: a second signal meanwhile changes nothing
    if (stoppedBy) progressStopped(progress);
    else progressEnd(progress);
    // One finished pass is enough to go on and write files marked incomplete. With none at all,
    // stopIfAsked ends the program here, since the signal is still pending.
    if (stoppedBy && std::all_of(samples.begin(), samples.end(), [](const auto& runs) { return runs.empty(); }))
        stopIfAsked("before a test had finished a run");
    assembleResults(o, samples, failures, limits, results);
    // The reference this run is compared with was read before timing, so its own best, which the
    // next call stores, cannot count towards it.
    warnAboutMachine(results, kept, limits);
    keepBest(kept, results.context, results.device);
    // This sets stopped and complete, which the outputs record, so it has to come before
    // writeOutputs.
    finishRun(o, stoppedBy, results);
    warnAboutFigures(results);
    writeOutputs(o, results);
    // Stopped by a signal, the run ends as the signal asked; else a worker that failed fails it.
    return stoppedBy ? 128 + stoppedBy : failures.empty() ? 0 : 1;
}
