/*
 * Turns the finished figures of a run into text: a table on the stream the caller gives, and
 * warnings on standard error. Small helpers build the parts that vary, such as a test's flags or
 * the clock line, and printTable puts them together in a fixed order. Values that are not known
 * arrive as zero, negative or empty and come out as "-", "unknown", "?" or a phrase saying so. The
 * results are taken as const and no state is kept between calls, so the functions here need no
 * order of calls.
 */
#include "programs/benchcli/commands/run_table.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "programs/benchcli/device/load.h"
#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/text/utf8.h"

// A test's marks for the table and warnings: "DISTURBED (time-sliced)", "unsettled", and the
// runs left out of the headline with their causes.
static std::string testFlags(const TestResult& t) {
    // Used in two places that exclude each other: a disturbed test names its causes behind
    // DISTURBED, another one behind the count of runs left out. A test not disturbed, not settled
    // and with 2 runs left out as time-sliced gives "unsettled 2 left out (time-sliced)".
    std::string causes = disturbanceText(t.causes, ", ");
    std::string flags;
    if (t.disturbed) flags = "DISTURBED (" + causes + ")";
    if (!t.settled) flags += std::string(flags.empty() ? "" : " ") + "unsettled";
    if (!t.disturbed && t.runsLeftOut)
        flags += std::string(flags.empty() ? "" : " ") + std::to_string(t.runsLeftOut) + " left out (" + causes + ")";
    // Failed workers {1, 3} give "WORKERS 1, 3 FAILED", a single {1} gives "WORKER 1 FAILED".
    if (!t.failedWorkers.empty()) {
        std::string workers;
        for (int w : t.failedWorkers) workers += std::string(workers.empty() ? "" : ", ") + std::to_string(w);
        flags += std::string(flags.empty() ? "" : " ") + (t.failedWorkers.size() > 1 ? "WORKERS " : "WORKER ") +
                 workers + " FAILED";
    }
    return flags;
}

// "cluster 1 of 2: CPUs 4-7, Cortex-A76, 408-2400 MHz; workers on CPUs 5, 4, 6, 7, 5, 4"
static void printCluster(FILE* out, const RunDevice& d) {
    std::string workers;
    // A worker without a CPU text keeps its place as "?", so that the position in the list still
    // tells which worker is meant.
    for (const std::string& cpus : d.workerCpus) workers += (workers.empty() ? "" : ", ") + (cpus.empty() ? "?" : cpus);
    // An index outside the list, such as a negative one, takes the other branch, so d.clusters is
    // not read out of range.
    if (d.clusterIndex >= 0 && (size_t)d.clusterIndex < d.clusters.size())
        fprintf(out, "%s: cluster %d of %zu: %s; workers on CPUs %s\n", programName, d.clusterIndex, d.clusters.size(),
                printable(d.clusters[(size_t)d.clusterIndex]).c_str(), workers.c_str());
    else
        fprintf(out, "%s: every CPU of %zu cluster%s (not pinned): CPUs %s; workers on CPUs %s\n", programName,
                d.clusters.size(), d.clusters.size() == 1 ? "" : "s", cpuListText(d.clusterCpus).c_str(),
                workers.c_str());
}

// "clock: measured 2371-2398 MHz, best 2390 (kept best 2395); the kernel said 2400 MHz"
static void printClock(FILE* out, const RunResults& results) {
    const RunDevice& d = results.device;
    long long low = 0, high = 0;
    for (const TestResult& t : results.tests) {
        // In low, 0 means no reading yet, hence the test before std::min: without it the minimum
        // would stay 0. A test whose own khzLow is 0 is passed over for the same reason.
        if (t.khzLow > 0) low = low ? std::min(low, t.khzLow) : t.khzLow;
        high = std::max(high, t.khzHigh);
    }
    char kept[64] = "none kept before", kernel[96] = "the kernel shows no clock";
    if (d.clockReferenceMhz > 0) snprintf(kept, sizeof kept, "kept best %.0f", d.clockReferenceMhz);
    // The ends are compared after rounding to whole MHz, so a range that would print the same
    // number twice is shown as one: 2399600 and 2400300 kHz both round to 2400 and give "2400
    // MHz". Adding 500 before the division rounds to the nearest instead of down.
    if (high > 0 && (low + 500) / 1000 < (high + 500) / 1000)
        snprintf(kernel, sizeof kernel, "the kernel said %lld-%lld MHz", (low + 500) / 1000, (high + 500) / 1000);
    else if (high > 0)
        snprintf(kernel, sizeof kernel, "the kernel said %lld MHz", (high + 500) / 1000);
    if (d.clockBestMhz > 0)
        fprintf(out, "%s: clock: measured %.0f-%.0f MHz, best %.0f (%s); %s\n", programName, d.clockLowMhz,
                d.clockHighMhz, d.clockBestMhz, kept, kernel);
    else
        fprintf(out, "%s: clock: not measured; %s\n", programName, kernel);
}

void printTable(FILE* out, const RunResults& results) {
    const RunContext& c = results.context;
    fprintf(out, "%s: profile %s, %dx%d, %s (%d cores), %s\n", programName, c.profile.c_str(), c.width, c.height,
            printable(c.cpuModel).c_str(), c.cores, printable(c.version).c_str());
    fprintf(out, "%s: %s, %s, SDL %s (built with %s)%s%s, checkpoints %s\n", programName,
            printable(c.label).c_str(), c.mode.c_str(), printable(c.sdlLinked).c_str(), c.sdlCompiled.c_str(),
            c.videoDriver.empty() ? "" : ", video driver ", printable(c.videoDriver).c_str(),
            c.verification == "passed" ? "match" : "DIFFER");
    printCluster(out, results.device);
    printClock(out, results);
    fprintf(out, "%-20s %7s %7s %11s %23s %11s %6s %6s %7s %7s %10s  %s\n", "test", "frames", "workers", "fps",
            "95 % interval", "typical", "cv %", "cpu %", "clock %", "slow %", "median ms", "flags");
    for (const TestResult& t : results.tests) {
        // One worker's figure has no interval, one run no variation: shown as "-".
        char interval[64] = "-", workers[32], cv[16] = "-", clock[16] = "-";
        // Shown as counted of all workers, such as "5/6"; the same count decides whether there is
        // an interval to print.
        int used = countedWorkers(t);
        if (used >= 2) snprintf(interval, sizeof interval, "%.1f..%.1f", t.low, t.high);
        if (t.runsFps.size() >= 2) snprintf(cv, sizeof cv, "%.2f", t.typical.cv * 100);
        // Shares are kept as fractions and printed as percentages. A clockShare of 0 means it is
        // not known and leaves the "-".
        if (t.clockShare > 0) snprintf(clock, sizeof clock, "%.1f", t.clockShare * 100);
        snprintf(workers, sizeof workers, "%d/%d", used, (int)t.workerUsed.size());
        // The index, a space and the 18 columns of the name fill the 20 columns of the heading
        // "test" for an index of one digit. A width changed here has to be changed in the heading
        // too.
        fprintf(out, "%d %-18s %7d %7s %11.1f %23s %11.1f %6s %6.1f %7s %7.1f %10.3f  %s\n", t.index,
                printable(t.name).c_str(), t.frames, workers, t.fps, interval, t.typical.median, cv,
                t.cpuShare * 100, clock, t.slowFrameShare * 100, t.medianMs, testFlags(t).c_str());
    }
    auto single = [](const TestResult& t) { return countedWorkers(t) < 2; };
    if (std::any_of(results.tests.begin(), results.tests.end(), single))
        fprintf(out, "%s: a test of one counted worker has no interval (\"-\"; --workers 2 or more gives one), "
                "a test of one run no variation\n", programName);
    const RunContext& k = results.context;
    // A negative load is one that could not be read. The text is returned as a string of its own,
    // so the two calls within one fprintf do not share a buffer.
    auto load = [](double x) {
        char text[32] = "unknown";
        if (x >= 0) snprintf(text, sizeof text, "%.2f", x);
        return std::string(text);
    };
    fprintf(out, "%s: CPUs %s; load %s before, %s after; busy CPUs %s before, %s after\n", programName,
            cpuListText(k.affinity).c_str(), load(k.loadStart).c_str(), load(k.loadEnd).c_str(),
            k.busyStart.empty() ? "none" : cpuListText(k.busyStart).c_str(),
            k.busyEnd.empty() ? "none" : cpuListText(k.busyEnd).c_str());
    if (results.stopped) fprintf(out, "%s: run interrupted; the figures are of the tests finished\n", programName);
    if (!results.workerFailures.empty())
        fprintf(out, "%s: %zu worker%s failed (marked FAILED); the figures are of the passes finished\n", programName,
                results.workerFailures.size(), results.workerFailures.size() > 1 ? "s" : "");
    // Names the tests asked for that have no line in the table. After an interruption such gaps
    // are expected and the message above has covered them.
    for (int test : c.tests)
        if (!results.stopped && std::none_of(results.tests.begin(), results.tests.end(),
                                             [&](const TestResult& t) { return t.index == test; }))
            fprintf(out, "%s: test %d has no figure: no worker finished a pass of it\n", programName, test);
}

void warnAboutMachine(const RunResults& results, const std::string& kept, const DisturbanceLimits& limits) {
    const RunDevice& d = results.device;
    // Both clocks have to be known, as the ratio means nothing otherwise. With a machineDrop of
    // 0.1, a kept best of 2395 and a best of 2100 MHz, the limit is 0.9 * 2395 = 2155.5, so the
    // warning is printed, with 100 * (1 - 2100 / 2395) = 12.3 % below.
    if (d.clockReferenceMhz > 0 && d.clockBestMhz > 0 && d.clockBestMhz < (1 - limits.machineDrop) * d.clockReferenceMhz)
        fprintf(stderr, "%s: warning: the machine was slow through the whole run: this run's core ran at %s, %.1f %% "
                "below the %s it reached before (kept in %s); every test is marked DISTURBED (slow machine)\n",
                programName, clockText(d.clockBestMhz).c_str(), 100 * (1 - d.clockBestMhz / d.clockReferenceMhz),
                clockText(d.clockReferenceMhz).c_str(), printable(kept).c_str());
}

// At most this many of a test's texts of what was seen in a warning; the files hold them all.
static const size_t SEEN_SHOWN = 3;

// The median measured clock of the counted workers of one parity (0 even, 1 odd); 0 unknown.
static double halfClockMhz(const TestResult& t, size_t parity) {
    std::vector<double> clocks;
    // Worker w has the same place in both lists; the shorter one ends the loop. Workers that were
    // not counted or have no measured clock are passed over, and if none is left the result is 0,
    // without asking for the median of an empty list.
    for (size_t w = parity; w < t.workersClockMhz.size() && w < t.workerUsed.size(); w += 2)
        if (t.workerUsed[w] && t.workersClockMhz[w] > 0) clocks.push_back(t.workersClockMhz[w]);
    return clocks.empty() ? 0 : medianOf(clocks);
}

// " (their workers' cores at 4.40 GHz and 4.25 GHz)" where both halves' clocks were measured.
static std::string halvesClocks(const TestResult& t) {
    double even = halfClockMhz(t, 0), odd = halfClockMhz(t, 1);
    // One clock alone would compare nothing, so the text needs both.
    if (!(even > 0) || !(odd > 0)) return "";
    return " (their workers' cores at " + clockText(even) + " and " + clockText(odd) + ")";
}

// A test can get up to three warnings, in this order: disturbed, what the passes left out showed,
// unsettled.
void warnAboutFigures(const RunResults& results) {
    for (const TestResult& t : results.tests) {
        // Compared below as a whole text, so the literal there has to stay the same as the wording
        // disturbanceText gives for that cause. A second cause joined to it makes the texts
        // differ, and the test gets its warning.
        std::string causes = disturbanceText(t.causes, ", ");
        // A slow machine alone has had its one warning for every test.
        if (t.disturbed && causes != "slow machine")
            fprintf(stderr, "%s: warning: test %d %s was disturbed in every run (%s; CPU %.0f %% of the time): its "
                    "figure is not of an undisturbed machine\n", programName, t.index, printable(t.name).c_str(),
                    causes.c_str(), t.cpuShare * 100);
        if (!t.seen.empty()) {
            std::string seen;
            // Five texts a to e give "a; b; c; and 2 more".
            for (size_t i = 0; i < t.seen.size() && i < SEEN_SHOWN; i++) seen += (i ? "; " : "") + t.seen[i];
            if (t.seen.size() > SEEN_SHOWN) seen += "; and " + std::to_string(t.seen.size() - SEEN_SHOWN) + " more";
            fprintf(stderr, "%s: warning: test %d %s: %d pass%s left out (%s): %s\n", programName, t.index,
                    printable(t.name).c_str(), t.runsLeftOut, t.runsLeftOut == 1 ? "" : "es", causes.c_str(),
                    printable(seen).c_str());
        }
        // The two frame rates can be quoted only when both halves have one; otherwise the warning
        // says that there was too little to compare.
        if (!t.settled && t.halfFps[0] > 0 && t.halfFps[1] > 0)
            fprintf(stderr, "%s: warning: test %d %s is unsettled: two halves of its workers give %.1f and %.1f fps%s; "
                    "quieten the machine, or give more --workers or --min-seconds\n", programName, t.index,
                    printable(t.name).c_str(), t.halfFps[0], t.halfFps[1], halvesClocks(t).c_str());
        else if (!t.settled)
            fprintf(stderr, "%s: warning: test %d %s is unsettled: too few undisturbed workers to compare two halves; "
                    "quieten the machine, or give more --workers\n", programName, t.index, printable(t.name).c_str());
    }
}
