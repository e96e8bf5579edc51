// benchcli stress: the tests drawn back to back, with no pause, for minutes, in loops of equal
// length: does the device hold its speed?
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/framebuffer.h"
#include "programs/benchcli/commands/cli.h"
#include "programs/benchcli/commands/run_cluster.h"
#include "programs/benchcli/commands/stress_options.h"
#include "programs/benchcli/commands/stress_table.h"
#include "programs/benchcli/device/clock.h"
#include "programs/benchcli/device/heat.h"
#include "programs/benchcli/files/data_hashes.h"
#include "programs/benchcli/files/output_file.h"
#include "programs/benchcli/files/stress_file.h"
#include "programs/benchcli/measure/checkpoints.h"
#include "programs/benchcli/measure/prepare_tests.h"
#include "programs/benchcli/measure/stop_signal.h"
#include "programs/benchcli/measure/stress_loops.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/text/utf8.h"
#include "bench/schedule.h"
#include "effects/bunny.h"
#include "effects/palette_texture.h"

// This is a printf format: its conversions are filled, in order, by the printf in stressCommand,
// so adding or moving one here means the same change there. A literal percent sign is written
// twice.
static const char* const STRESS_HELP =
    "usage: %s stress [options]\n"
    "\n"
    "Draws the tests back to back, with no pause, for a set time, in loops of equal length, in\n"
    "this one process kept on one cluster of cores, each frame drawn as run draws it: does the\n"
    "device hold its speed once it has warmed up? Per loop: the frames drawn and the frame rate\n"
    "(every frame counts), the fastest frame, the measured clock and the kernel's, every thermal\n"
    "zone, the cooling devices and the throttle counters, and the share of its core the process\n"
    "had (read between the loops, outside the frames). Then the best and the worst loop, the\n"
    "stability (the worst loop's frame rate over the best's; a device holds its speed at %.0f %%\n"
    "or more), the loop and time at which the rate first fell below that, and a verdict naming\n"
    "what was seen where it fell.\n"
    "\n"
    "  --test NAME         the test to draw, by index or name (default 6, the 3D bunny, the\n"
    "                      heaviest); a list apart by commas, or given again, draws several, each\n"
    "                      for an equal share of every loop (--tests is the same)\n"
    "  --minutes M         how long in all (default %g; a fraction of a minute too; at most %g)\n"
    "  --loops N           in how many loops of equal length (default %d; each at least %g s)\n"
    "  --cluster N|all     the cluster of like cores to run on, as run (default: the fastest)\n"
    "  --json FILE.json    write the stress results (format bench565-stress) with the machine\n"
    "  --csv FILE.csv      the same, one row per loop; appended to a file of the same columns\n"
    "  --data DIR          read the data files from DIR\n"
    "  --label TEXT        the machine's name in the results (default: the host name)\n"
    "  --ignore-verify     run even when a checkpoint picture differs\n"
    "\n"
    "While it runs: on a terminal one line rewritten in place (the loop, its frame rate so far,\n"
    "the clock and the temperature, the time left); elsewhere a line per loop when it ends.\n"
    "FILE '-' is standard output (the table then goes to standard error). Interrupted (SIGINT,\n"
    "SIGTERM, SIGHUP), it writes the loops finished, marked incomplete, and exits with status\n"
    "130, 143 or 129; before a loop has finished, it writes nothing.\n"
    "\n"
    "Exit status: 0; 1 when a picture differs or a file cannot be written; 2 for wrong usage;\n"
    "128 + the signal when stopped by one.\n";

// A signal before the first loop has finished stops the command with nothing measured.
static void stopIfAsked(const char* phase) {
    // Returns at once when no signal has come. It is called between the steps that lead up to the
    // loops, so a signal takes effect when the step under way returns.
    if (!stopSignal()) return;
    fprintf(stderr, "%s: stopped by signal %d %s; nothing measured, no file written\n", programName, stopSignal(),
            phase);
    // The shell's convention for an end by signal: SIGINT is 2 and gives 130.
    exit(128 + stopSignal());
}

// What the files record of the machine, the build and the data, the checkpoints checked.
static RunContext stressContext(const StressOptions& o) {
    RunContext context = currentRunContext();
    // Without --label the label that currentRunContext filled in stays.
    if (!o.label.empty()) context.label = o.label;
    context.mode = "headless";
    for (const TestPlan& p : o.plans) context.tests.push_back(p.test);
    context.textureSha256 = dataFileSha256(PALETTE_TEXTURE_FILE);
    context.modelSha256 = dataFileSha256(BUNNY_MODEL_PATH);
    stopIfAsked("while hashing the data files");
    // The function stopSignal itself is handed over, so that it can be asked during the drawing.
    // The stop check comes before the count is used: a count taken while a signal came in is not
    // judged.
    context.checkpointsDiffering = countFailedCheckpoints(stopSignal);
    stopIfAsked("while drawing the checkpoints");
    context.verification = context.checkpointsDiffering ? "failed" : "passed";
    if (context.checkpointsDiffering) {
        fprintf(stderr, "%s: %d of %d checkpoints differ: this build or its data draws wrong pictures (%s verify "
                "names them)\n", programName, context.checkpointsDiffering, CHECKPOINT_COUNT, programName);
        // --ignore-verify skips just this line. The message above is still printed, and the
        // context keeps "failed" and the number of differing checkpoints for the files.
        if (!o.ignoreVerify) failure("stress abandoned; --ignore-verify draws the tests anyway");
    }
    return context;
}

// A loop's share for each test must hold some of its frames, as its checkpoints took here.
static void checkLoopsHoldFrames(const StressOptions& o, double loopSeconds) {
    // A loop of 30 s over 3 tests leaves 10 s for each, compared below as 10000 ms. stressPlans
    // puts at least one test in the plans, so this does not divide by zero.
    double share = loopSeconds / (double)o.plans.size();
    for (const TestPlan& p : o.plans) {
        // The time comes from the checkpoints, which stressContext has drawn; this check therefore
        // has to come after it.
        double frameMs = slowestCheckpointMs(p.test);
        if (frameMs * STRESS_FRAMES_LEAST <= share * 1000) continue;
        usageError("stress", "loops of %.3g s leave test %d %s %.3g s each, less than %d of its frames take here "
                   "(%.3g ms each by its checkpoints): give fewer --loops or more --minutes", loopSeconds, p.test,
                   testTable[p.test].name, share, STRESS_FRAMES_LEAST, frameMs);
    }
}

// Each test judged on its loops; the run's verdict that of the least stable.
static void judge(StressResults& r, double seconds) {
    // Needs r.tests, r.loops and r.complete filled in beforehand. The verdict grows from the
    // inside out: the text of the least stable test, before it that test's index and name if there
    // are several tests, and before that "stopped after 7 of 20 loops: " if the run is not
    // complete.
    const StressTest* least = nullptr;
    for (size_t j = 0; j < r.tests.size(); j++) {
        std::vector<LoopFigure> figures;
        // The position j picks the same test in r.tests and within a loop, so both have to keep
        // the order of the plans.
        for (const StressLoop& l : r.loops) figures.push_back(loopFigure(l, j));
        r.tests[j].judged = judgeLoops(figures, seconds);
        // The comparison is strict: of two equally stable tests the earlier one gives the verdict.
        if (!least || r.tests[j].judged.stability < least->judged.stability) least = &r.tests[j];
    }
    r.stability = least ? least->judged.stability : 0;
    r.verdict = least ? least->judged.text : "no loop finished";
    if (least && r.tests.size() > 1) r.verdict = std::to_string(least->index) + " " + least->name + " " + r.verdict;
    if (!r.complete)
        r.verdict = "stopped after " + std::to_string(r.loops.size()) + " of " + std::to_string(r.loopsPlanned) +
                    " loops: " + r.verdict;
}

int stressCommand(int argc, char** argv) {
    // Comes first, so that a signal during the checks and the loading is noted and met by the next
    // stopIfAsked.
    catchStopSignals();
    StressOptions o = parseStressOptions(argc, argv);
    if (o.help) {
        printf(STRESS_HELP, programName, HOLD_SHARE * 100, STRESS_DEFAULT_MINUTES, STRESS_MINUTES_MOST,
               STRESS_DEFAULT_LOOPS, STRESS_LOOP_LEAST_SECONDS);
        return 0;
    }
    // Before any slow work, so that a wrong path costs nothing. It also settles o.dataDir, which
    // prepareTests reads below.
    checkStressOutputs(o);
    ClusterChoice cluster = chooseCluster(o.cluster, "stress");
    // Pinned before the checkpoints, the clock reading and the loops, so that what is timed
    // further down is timed on the chosen cores.
    pinToCluster(cluster);
    stopIfAsked("before starting");
    // The hashes are started here and asked for later, in stressContext.
    startDataFileHashes();
    prepareTests(o.dataDir, false);
    stopIfAsked("while loading the data files");
    StressResults r;
    r.context = stressContext(o);
    recordCluster(cluster, r.device);
    r.minutes = o.minutes;
    r.loopsPlanned = o.loops;
    // 10 minutes in 20 loops make 10 * 60 / 20 = 30 s.
    r.loopSeconds = o.minutes * 60 / o.loops;
    checkLoopsHoldFrames(o, r.loopSeconds);
    // Same order as o.plans. The last member, the judgement, stays empty until judge fills it
    // after the loops.
    for (const TestPlan& p : o.plans) r.tests.push_back(StressTest{p.test, testTable[p.test].name, p.frames, {}});
    // sched_getcpu gives -1 when it fails; CPU 0 is then asked about instead. This and the clock
    // below are read before the loops, as the state the run started from.
    r.device.zonesStart = zoneTexts(readHeat(std::max(sched_getcpu(), 0)));
    r.startClockMhz = measuredClockMhz();
    StressProgress progress;
    stressProgressBegin(progress, o.loops, r.loopSeconds);
    // Static, so that a whole screen of pixels does not lie on the stack.
    static Pixel framebuffer[SCREEN_PIXELS];
    // A steady clock, as a change of the system's time during a run of minutes must not alter its
    // length.
    auto started = std::chrono::steady_clock::now();
    r.loops = stressLoops(o.plans, o.loops, r.loopSeconds, framebuffer, progress);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    stressProgressDone(progress);
    r.stoppedBy = stopSignal();  // read once: a second signal meanwhile changes nothing
    // With a signal and no finished loop the command ends here, which is why r.loops.back() below
    // has a loop to read.
    if (r.loops.empty()) stopIfAsked("before a loop had finished");
    // Both conditions count: a signal that comes once the last loop has finished still marks the
    // run as not complete.
    r.complete = r.stoppedBy == 0 && (int)r.loops.size() == o.loops;
    if (r.stoppedBy) {
        fprintf(stderr, "%s: stopped by signal %d after %zu of %d loops\n", programName, r.stoppedBy, r.loops.size(),
                o.loops);
        // The loops finished last as long as they took, the one under way left out.
        seconds = r.loops.back().startSeconds + r.loops.back().seconds;
    }
    judge(r, seconds);
    // Keeps the table out of the JSON or CSV when one of them goes to standard output;
    // checkStressOutputs has refused '-' for both.
    bool toStandardOutput = isStandardOutput(o.json) || isStandardOutput(o.csv);
    printStressTable(toStandardOutput ? stderr : stdout, r);
    if (!o.json.empty()) writeStressJson(o.json, r);
    if (!o.csv.empty()) writeStressCsv(o.csv, r);
    // Reached after the files are written, so a stopped run leaves its finished loops behind and
    // still reports the signal.
    return r.stoppedBy ? 128 + r.stoppedBy : 0;
}
