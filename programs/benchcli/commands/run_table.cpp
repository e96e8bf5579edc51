#include "programs/benchcli/commands/run_table.h"

#include <algorithm>

#include "programs/benchcli/device/load.h"
#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/text/utf8.h"

// A test's marks for the table and warnings: "DISTURBED (time-sliced)", "unsettled", and the
// runs left out of the headline with their causes.
static std::string testFlags(const TestResult& t) {
    std::string causes = disturbanceText(t.causes, ", ");
    std::string flags;
    if (t.disturbed) flags = "DISTURBED (" + causes + ")";
    if (!t.settled) flags += std::string(flags.empty() ? "" : " ") + "unsettled";
    if (!t.disturbed && t.runsLeftOut)
        flags += std::string(flags.empty() ? "" : " ") + std::to_string(t.runsLeftOut) + " left out (" + causes + ")";
    if (!t.failedWorkers.empty()) {
        std::string workers;
        for (int w : t.failedWorkers) workers += std::string(workers.empty() ? "" : ", ") + std::to_string(w);
        flags += std::string(flags.empty() ? "" : " ") + (t.failedWorkers.size() > 1 ? "WORKERS " : "WORKER ") +
                 workers + " FAILED";
    }
    return flags;
}

void printTable(FILE* out, const RunResults& results) {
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
        int used = countedWorkers(t);
        if (used >= 2) snprintf(interval, sizeof interval, "%.1f..%.1f", t.low, t.high);
        if (t.runsFps.size() >= 2) snprintf(cv, sizeof cv, "%.2f", t.typical.cv * 100);
        snprintf(workers, sizeof workers, "%d/%d", used, (int)t.workerUsed.size());
        fprintf(out, "%d %-18s %7d %7s %11.1f %23s %11.1f %6s %6.1f %8.2fx %7.1f %10.3f  %s\n", t.index,
                printable(t.name).c_str(), t.frames, workers, t.fps, interval, t.typical.median, cv,
                t.cpuShare * 100, t.sentinelSlowdown, t.slowFrameShare * 100, t.medianMs, testFlags(t).c_str());
    }
    auto single = [](const TestResult& t) { return countedWorkers(t) < 2; };
    if (std::any_of(results.tests.begin(), results.tests.end(), single))
        fprintf(out, "%s: a test of one counted worker has no interval (\"-\"; --workers 2 or more gives one), "
                "a test of one run no variation\n", programName);
    const RunContext& k = results.context;
    fprintf(out, "%s: CPUs %s; load %.2f before, %.2f after; busy CPUs %s before, %s after\n", programName,
            cpuListText(k.affinity).c_str(), k.loadStart, k.loadEnd,
            k.busyStart.empty() ? "none" : cpuListText(k.busyStart).c_str(),
            k.busyEnd.empty() ? "none" : cpuListText(k.busyEnd).c_str());
    if (results.stopped) fprintf(out, "%s: run interrupted; the figures are of the tests finished\n", programName);
    if (!results.workerFailures.empty())
        fprintf(out, "%s: %zu worker%s failed (marked FAILED); the figures are of the passes finished\n", programName,
                results.workerFailures.size(), results.workerFailures.size() > 1 ? "s" : "");
    for (int test : c.tests)
        if (!results.stopped && std::none_of(results.tests.begin(), results.tests.end(),
                                             [&](const TestResult& t) { return t.index == test; }))
            fprintf(out, "%s: test %d has no figure: no worker finished a pass of it\n", programName, test);
}

void warnAboutMachine(const RunContext& c, const std::string& calibration, const DisturbanceLimits& limits) {
    if (c.sentinelReferenceMs > 0 && c.sentinelBestMs > limits.machineSlowdown * c.sentinelReferenceMs)
        fprintf(stderr, "%s: warning: the machine was slow through the whole run: the calibration loop's best took "
                "%.3f ms, %.2fx its usual best kept for this machine in %s; every test is marked DISTURBED (slow machine)\n",
                programName, c.sentinelBestMs, c.sentinelBestMs / c.sentinelReferenceMs,
                printable(calibration).c_str());
}

void warnAboutFigures(const RunResults& results) {
    for (const TestResult& t : results.tests) {
        std::string causes = disturbanceText(t.causes, ", ");
        // A slow machine alone has had its one warning for every test.
        if (t.disturbed && causes != "slow machine")
            fprintf(stderr, "%s: warning: test %d %s was disturbed in every run (%s; CPU %.0f %% of the time, "
                    "calibration loop %.2fx its best): its figure is not of an undisturbed machine\n",
                    programName, t.index, printable(t.name).c_str(), causes.c_str(), t.cpuShare * 100,
                    t.sentinelSlowdown);
        if (!t.settled && t.halfFps[0] > 0 && t.halfFps[1] > 0)
            fprintf(stderr, "%s: warning: test %d %s is unsettled: two halves of its workers give %.1f and %.1f fps; "
                    "quieten the machine, or give more --workers or --min-seconds\n", programName, t.index,
                    printable(t.name).c_str(), t.halfFps[0], t.halfFps[1]);
        else if (!t.settled)
            fprintf(stderr, "%s: warning: test %d %s is unsettled: too few undisturbed workers to compare two halves; "
                    "quieten the machine, or give more --workers\n", programName, t.index, printable(t.name).c_str());
    }
}
