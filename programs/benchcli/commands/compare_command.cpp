// benchcli compare: how other runs' figures stand to a baseline run's, test by test.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/schedule.h"
#include "programs/benchcli/commands/cli.h"
#include "programs/benchcli/files/results_file.h"
#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/measure/spread.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/text/utf8.h"
// Generated into the build tree from formats/verdict_rules.json, the table the report reads too.
#include "programs/benchcli/commands/verdict_rules.h"

static const char* const COMPARE_HELP =
    "usage: %s compare BASELINE.json OTHER.json... [--force]\n"
    "\n"
    "For every test of the baseline, matched by name in each other file: the ratio of the\n"
    "other run's headline frames per second to the baseline's (above 1: the other is faster),\n"
    "the interval of that ratio from the two runs' 95 %% intervals (their relative widths added\n"
    "in quadrature), and a verdict: faster or slower only when the interval lies wholly above\n"
    "%g or below 1/%g and beyond the spread between the workers of either run (what two\n"
    "runs of one build on one machine can differ by), else within noise; but where the\n"
    "interval lies beyond %g or 1/%g and only the workers' spread keeps it from a verdict,\n"
    "'unsure: the workers of the baseline (or of this run) differ by N %%'. A ratio has an\n"
    "interval, and so a verdict, only when both figures have one: two runs or more, a high\n"
    "end above 0 and two counted workers or more (one counted worker gives none); else\n"
    "'no interval' and why. A test disturbed or unsettled in either run gets no verdict but\n"
    "'unsure' and the reason; so does a test whose two headlines were drawn at measured clocks\n"
    "(the mean of their workers') more than %g %% apart, and every test of two runs whose best\n"
    "measured clocks differ by as much (the machines ran at different clocks) or, for files\n"
    "without a measured clock (before format 6), whose calibration loops differ by more than\n"
    "%g %% (the machine was in another state). The report's verdicts follow the same rule.\n"
    "Then the geometric mean of the ratios.\n"
    "\n"
    "Each other file gets its own verdict. A file whose figures are not comparable with the\n"
    "baseline's (another profile, mode (headless or window), --frames, --scale, data files or\n"
    "cluster of cores (its kind, CPUs or clock range; files before format 6 record none), or a\n"
    "run whose checkpoint pictures differed) is named with the difference and skipped,\n"
    "and the command exits with status 1; --force compares it anyway and marks its table and\n"
    "verdicts. A run stopped before its end is marked incomplete, with its missing tests named.\n";

// The spread between the workers that counted for a test, (highest - lowest) / lowest; 0 for
// files before format 3 and tests of one worker.
static double workersSpread(const TestResult& t) {
    double low = 0, high = 0;
    for (size_t w = 0; w < t.workerFps.size() && w < t.workerUsed.size(); w++)
        if (t.workerUsed[w] && t.workerFps[w] > 0) {
            low = low > 0 ? std::min(low, t.workerFps[w]) : t.workerFps[w];
            high = std::max(high, t.workerFps[w]);
        }
    return low > 0 ? high / low - 1 : 0;
}

// Why the ratio of o's figure to b's has no interval, or "": each figure needs an interval of
// its own, of two runs or more with a high end above 0 and, where the file records its workers
// (format 3 on), of two counted workers or more. Two workers may agree to the nanosecond and
// give an interval of no width: that is an interval still, and the margin stands beyond it.
static std::string noInterval(const TestResult& b, const TestResult& o) {
    auto oneWorker = [](const TestResult& t) {
        return !t.workerUsed.empty() && countedWorkers(t) < 2;
    };
    if (b.runsFps.size() < 2 || o.runsFps.size() < 2) return "no interval (one run)";
    if (!(b.high > 0) || !(o.high > 0)) return "no interval (none measured)";
    if (oneWorker(b) || oneWorker(o)) return "no interval (one counted worker)";
    return "";
}

// The spread that widened the margin beyond VERDICT_SAME_MACHINE_SPREAD, as a verdict:
// "unsure: the workers of the baseline differ by 9.1 %", the larger of the two runs'.
static std::string spreadUnsure(double baseSpread, double otherSpread) {
    char text[96];
    bool base = baseSpread >= otherSpread;
    snprintf(text, sizeof text, "unsure: the workers of %s differ by %.1f %%", base ? "the baseline" : "this run",
             100 * (base ? baseSpread : otherSpread));
    return text;
}

// "3.48 and 3.21 GHz": two clocks, the baseline's first, the unit once where both have it.
static std::string twoClocks(double baseMhz, double otherMhz) {
    std::string first = clockText(baseMhz), second = clockText(otherMhz);
    if (first.substr(first.size() - 4) == second.substr(second.size() - 4)) first.resize(first.size() - 4);
    return first + " and " + second;
}

// "the machines ran at different clocks (3.48 and 3.21 GHz, 7.8 %)" when both clocks were
// measured (the baseline's first) and differ by more than two runs of one machine do, else "".
static std::string clocksApart(double baseMhz, double otherMhz) {
    double low = std::min(baseMhz, otherMhz), high = std::max(baseMhz, otherMhz);
    if (!(low > 0) || !((high - low) / high > VERDICT_SAME_MACHINE_SPREAD)) return "";
    char text[160];
    snprintf(text, sizeof text, "the machines ran at different clocks (%s, %.1f %%)",
             twoClocks(baseMhz, otherMhz).c_str(), 100 * (high - low) / high);
    return text;
}

// A faster or slower verdict holds per clock too: the interval divided by the ratio of the
// clocks the two headlines were drawn at must lie beyond the margin still. Where it does not,
// a part of the difference is the clocks', measured, and the rest is within what two runs of
// one machine differ by: "unsure: the clocks differ (4.52 and 4.46 GHz, 1.4 %); per clock the
// figures differ by 2.2 %". "" where the verdict holds or a clock is unknown.
static std::string perClockUnsure(const std::string& verdict, double low, double high, double margin,
                                  double baseMhz, double otherMhz) {
    if (!(baseMhz > 0) || !(otherMhz > 0) || (verdict != "faster" && verdict != "slower")) return "";
    double clocks = otherMhz / baseMhz;
    if (verdict == "faster" ? low / clocks > 1 + margin : high / clocks < 1 / (1 + margin)) return "";
    double perClock = verdict == "faster" ? low / clocks : high / clocks;
    char text[200];
    snprintf(text, sizeof text, "unsure: the clocks differ (%s, %.1f %%); per clock the figures differ by %.1f %%",
             twoClocks(baseMhz, otherMhz).c_str(),
             100 * (std::max(baseMhz, otherMhz) - std::min(baseMhz, otherMhz)) / std::max(baseMhz, otherMhz),
             100 * std::fabs(perClock - 1));
    return text;
}

// Why a test's verdict is withheld, or "".
static std::string unsureBecause(const TestResult& b, const TestResult& o) {
    auto causes = [](const TestResult& t) { return disturbanceText(t.causes, ", "); };
    if (b.disturbed) return "unsure: disturbed in the baseline (" + causes(b) + ")";
    if (o.disturbed) return "unsure: disturbed in this run (" + causes(o) + ")";
    if (!b.settled) return "unsure: unsettled in the baseline";
    if (!o.settled) return "unsure: unsettled in this run";
    return "";
}

// Whether the file records the clusters of its machine (format 6 on: every machine has one at
// least); files before it are not compared on the cluster.
static bool clusterRecorded(const RunDevice& c) { return !c.clusters.empty(); }

// Two runs on one kind of cluster: its core kind, CPUs and clock range, or both on every CPU
// (not pinned: --cluster all, or no cluster had a CPU the run could use).
static bool sameCluster(const RunDevice& x, const RunDevice& y) {
    if (x.clusterIndex < 0 || y.clusterIndex < 0) return x.clusterIndex < 0 && y.clusterIndex < 0;
    return x.clusterKind == y.clusterKind && x.clusterCpus == y.clusterCpus && x.clusterMinKhz == y.clusterMinKhz &&
           x.clusterMaxKhz == y.clusterMaxKhz;
}

// The cluster as the run named it: "CPUs 4-7, Cortex-A76, 408-2400 MHz".
static std::string clusterShown(const RunDevice& c) {
    if (c.clusterIndex < 0) return "every CPU (not pinned)";
    if ((size_t)c.clusterIndex < c.clusters.size()) return printable(c.clusters[c.clusterIndex]);
    return "cluster " + std::to_string(c.clusterIndex) + " of " + std::to_string(c.clusters.size());
}

// The first difference that makes b's figures not comparable with a's, or "".
static std::string incomparability(const RunResults& a, const RunResults& b) {
    const RunContext &x = a.context, &y = b.context;
    auto shown = [](const std::string& s) { return s.empty() ? std::string("not recorded") : printable(s); };
    if (x.profile != y.profile) return "profile (" + shown(x.profile) + ", " + shown(y.profile) + ")";
    if (x.mode != y.mode) return "mode (" + shown(x.mode) + ", " + shown(y.mode) + ")";
    if (x.frames != y.frames)
        return "--frames (" + (x.frames ? std::to_string(x.frames) : std::string("all")) + ", " +
               (y.frames ? std::to_string(y.frames) : std::string("all")) + ")";
    if (x.scale != y.scale) return "--scale (" + std::to_string(x.scale) + ", " + std::to_string(y.scale) + ")";
    for (const TestResult& s : a.tests)
        for (const TestResult& t : b.tests)
            if (s.name == t.name && s.frames != t.frames)
                return "the frames of test " + printable(s.name) + " (" + std::to_string(s.frames) + ", " +
                       std::to_string(t.frames) + ")";
    if (x.textureSha256 != y.textureSha256) return "draculf.bin (SHA-256 " + shown(x.textureSha256) + ", " + shown(y.textureSha256) + ")";
    if (x.modelSha256 != y.modelSha256) return "bunnybig.3do (SHA-256 " + shown(x.modelSha256) + ", " + shown(y.modelSha256) + ")";
    if (clusterRecorded(a.device) && clusterRecorded(b.device) && !sameCluster(a.device, b.device))
        return "the cluster (" + clusterShown(a.device) + "; " + clusterShown(b.device) + ")";
    return "";
}

static const TestResult* findByName(const RunResults& r, const std::string& name) {
    for (const TestResult& t : r.tests)
        if (t.name == name) return &t;
    return nullptr;
}

static void describe(const char* role, const std::string& file, const RunResults& r) {
    const RunContext& c = r.context;
    printf("%s: %s, %s %s %dx%d, %s, %s, %s%s\n", role, printable(file).c_str(), printable(c.label).c_str(),
           printable(c.profile).c_str(), c.width, c.height, printable(c.cpuModel).c_str(),
           c.mode.empty() ? "mode not recorded" : printable(c.mode).c_str(), printable(c.version).c_str(),
           r.complete ? "" : ", INCOMPLETE");
    if (r.complete) return;
    // The tests the run set out to draw but did not finish, by the options it recorded.
    std::string missing;
    for (int index : c.tests) {
        bool found = false;
        for (const TestResult& t : r.tests) found = found || t.index == index;
        if (found || index < 0 || index >= TEST_COUNT) continue;
        missing += (missing.empty() ? "" : ", ") + std::to_string(index) + " " + TEST_DEFINITIONS[index].entry.name;
    }
    printf("INCOMPLETE: the run was stopped before its end%s%s\n", missing.empty() ? "" : "; tests missing: ",
           missing.c_str());
}

// The cluster and the measured clock of a file that records them (format 6 on).
static void describeClock(const RunDevice& c) {
    if (!clusterRecorded(c) && !(c.clockBestMhz > 0)) return;
    std::string line = clusterRecorded(c) ? "  cluster: " + clusterShown(c) : std::string("  ");
    if (c.clockBestMhz > 0) {
        line += std::string(clusterRecorded(c) ? "; " : "") + "measured clock: best " + clockText(c.clockBestMhz);
        if (c.clockReferenceMhz > 0) line += " (kept best " + clockText(c.clockReferenceMhz) + ")";
    }
    printf("%s\n", line.c_str());
}

// Why file i cannot be compared with the baseline (file 0), every reason, or "".
static std::string whyNotComparable(const std::vector<std::string>& files, const std::vector<RunResults>& runs,
                                    size_t i) {
    std::vector<std::string> reasons;
    if (runs[0].context.verification == "failed")
        reasons.push_back("the baseline " + printable(files[0]) + " is of a run whose checkpoint pictures differed");
    if (runs[i].context.verification == "failed")
        reasons.push_back(printable(files[i]) + " is of a run whose checkpoint pictures differed");
    std::string d = incomparability(runs[0], runs[i]);
    if (!d.empty()) reasons.push_back(printable(files[0]) + " and " + printable(files[i]) + " differ in " + d);
    std::string all;
    for (const std::string& r : reasons) all += (all.empty() ? "" : "; ") + r;
    return all;
}

// The verdict on o's figure against b's, its interval written into 'interval' when there is one.
// The report's comparison.ratio() takes the same steps: the interval, the margin, then the
// reasons for withholding the verdict (the test's own first, then the machine's state).
static std::string verdictOf(const TestResult& b, const TestResult& o, const std::string& apart, char* interval,
                             size_t size) {
    std::string verdict = noInterval(b, o);
    if (verdict.empty()) {
        double low, high;
        ratioInterval(b.fps, b.low, b.high, o.fps, o.low, o.high, low, high);
        snprintf(interval, size, "%.3f..%.3f", low, high);
        double m = VERDICT_SAME_MACHINE_SPREAD, baseSpread = workersSpread(b), otherSpread = workersSpread(o);
        double margin = std::max({m, baseSpread, otherSpread});
        // Beyond what two runs of one machine differ by, but within the spread of a run's own
        // workers: that spread says the machine moved, not that the figures agree.
        if (low > 1 + margin) verdict = "faster";
        else if (high < 1 / (1 + margin)) verdict = "slower";
        else if (low > 1 + m || high < 1 / (1 + m)) verdict = spreadUnsure(baseSpread, otherSpread);
        else verdict = "within noise";
        std::string perClock = perClockUnsure(verdict, low, high, margin, b.headlineClockMhz, o.headlineClockMhz);
        if (!perClock.empty()) verdict = perClock;
    }
    std::string unsure = unsureBecause(b, o);
    // The clocks the two headlines were drawn at (their workers' clocks), then the runs' bests.
    if (unsure.empty() && !clocksApart(b.headlineClockMhz, o.headlineClockMhz).empty())
        unsure = "unsure: " + clocksApart(b.headlineClockMhz, o.headlineClockMhz);
    if (unsure.empty()) unsure = apart;
    return unsure.empty() ? verdict : unsure;
}

// Why the geometric mean over tests of these verdicts is unsure, as the report says it too
// (comparison.mean_unsure): "unsure: disturbed in this run (time-sliced) in 7 of 7 tests", each
// reason once in the order first met, apart by "; "; "" when no verdict under it is withheld.
static std::string meanUnsure(const std::vector<std::pair<int, std::string>>& verdicts) {
    static const std::string UNSURE = "unsure: ";
    std::vector<std::pair<std::string, int>> reasons;
    for (const auto& v : verdicts) {
        if (v.second.compare(0, UNSURE.size(), UNSURE) != 0) continue;
        std::string reason = v.second.substr(UNSURE.size());
        auto found = std::find_if(reasons.begin(), reasons.end(), [&](const auto& r) { return r.first == reason; });
        if (found == reasons.end()) reasons.push_back({reason, 1});
        else found->second++;
    }
    std::string text;
    for (const auto& r : reasons)
        text += (text.empty() ? UNSURE : "; ") + r.first + " in " + std::to_string(r.second) + " of " +
                std::to_string(verdicts.size()) + " tests";
    return text;
}

// The table of one other run against the baseline; 'forced' marks its every verdict.
static void compareOne(const std::string& baseFile, const RunResults& base, const std::string& file,
                       const RunResults& other, bool forced) {
    std::string apart;
    double bs = base.context.sentinelBestMs, os = other.context.sentinelBestMs;
    bool clocks = base.device.clockBestMhz > 0 && other.device.clockBestMhz > 0;
    if (clocks) {
        std::string clocksText = clocksApart(base.device.clockBestMhz, other.device.clockBestMhz);
        if (!clocksText.empty()) {
            apart = "unsure: " + clocksText;
            printf("UNSURE: %s: no verdicts\n", clocksText.c_str());
        }
    } else if (bs > 0 && os > 0 && base.context.cpuModel == other.context.cpuModel &&
               std::max(bs, os) > VERDICT_SENTINEL_APART * std::min(bs, os)) {
        char text[160];
        snprintf(text, sizeof text, "unsure: the calibration loop took %.2fx the baseline's", os / bs);
        apart = text;
        printf("UNSURE: the machine was in another state (calibration loop %.3f ms, baseline %.3f ms): no "
               "verdicts\n", os, bs);
    }
    int flagged = 0;
    for (const TestResult& t : other.tests) flagged += t.disturbed || !t.settled;
    if (flagged) printf("FLAGGED: %d test%s disturbed or unsettled in this run\n", flagged, flagged > 1 ? "s" : "");
    printf("%-20s %12s %12s %8s %17s  %s\n", "test", "base fps", "other fps", "ratio", "95 % interval", "verdict");
    double logSum = 0;
    int common = 0;
    std::vector<std::pair<int, std::string>> verdicts;  // of the tests under the mean, by index
    for (const TestResult& tb : base.tests) {
        const TestResult* to = findByName(other, tb.name);
        if (!to) {
            printf("%d %-18s %12.1f %12s %8s %17s  %s\n", tb.index, printable(tb.name).c_str(), tb.fps, "-", "-", "",
                   "not in this run");
            continue;
        }
        if (!(tb.fps > 0) || !(to->fps > 0)) {
            printf("%d %-18s %12.1f %12.1f %8s %17s  %s\n", tb.index, printable(tb.name).c_str(), tb.fps, to->fps,
                   "-", "", "no figure");
            continue;
        }
        double ratio = to->fps / tb.fps;
        char interval[48] = "";
        std::string verdict = verdictOf(tb, *to, apart, interval, sizeof interval);
        printf("%d %-18s %12.1f %12.1f %8.3f %17s  %s%s\n", tb.index, printable(tb.name).c_str(), tb.fps, to->fps,
               ratio, interval, verdict.c_str(), forced ? " (forced)" : "");
        logSum += std::log(ratio);
        common++;
        verdicts.push_back({tb.index, verdict});
    }
    if (common == 0)
        failure("%s and %s have no test in common with figures above 0", printable(baseFile).c_str(),
                printable(file).c_str());
    size_t all = std::max(base.tests.size(), other.tests.size());
    std::stable_sort(verdicts.begin(), verdicts.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::string unsure = meanUnsure(verdicts);
    std::string over = (size_t)common < all ? "over " + std::to_string(common) + " of " + std::to_string(all) + " tests" : "";
    std::string after = over + (!over.empty() && !unsure.empty() ? "; " : "") + unsure;
    printf("%-20s %12s %12s %8.3f%s%s\n", "geometric mean", "", "", std::exp(logSum / common), after.empty() ? "" : "  ",
           after.c_str());
}

int compareCommand(int argc, char** argv) {
    std::vector<std::string> files;
    bool force = false;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            double m = VERDICT_SAME_MACHINE_SPREAD;
            printf(COMPARE_HELP, programName, 1 + m, 1 + m, 1 + m, 1 + m, m * 100, (VERDICT_SENTINEL_APART - 1) * 100);
            return 0;
        }
        if (a == "--force") {
            force = true;
            continue;
        }
        if (a.size() > 1 && a[0] == '-' && a[1] == '-')
            usageError("compare", "unknown option '%s'", printable(a).c_str());
        if (a.empty()) usageError("compare", "a results file's name cannot be empty");
        files.push_back(a);
    }
    if (files.size() < 2) usageError("compare", "needs two results files or more: the baseline, then the others");
    std::vector<RunResults> runs;
    for (const std::string& f : files) runs.push_back(readResultsJson(f));

    // Each other file gets its own verdict: compared, skipped as not comparable, or, with
    // --force, compared and marked.
    std::vector<std::string> why(runs.size());
    int skipped = 0;
    for (size_t i = 1; i < runs.size(); i++) {
        why[i] = whyNotComparable(files, runs, i);
        if (why[i].empty()) continue;
        if (force)
            fprintf(stderr, "%s compare: %s: compared anyway (--force)\n", programName, why[i].c_str());
        else
            fprintf(stderr, "%s compare: %s: %s skipped\n", programName, why[i].c_str(), printable(files[i]).c_str());
        skipped += force ? 0 : 1;
    }

    describe("baseline", files[0], runs[0]);
    describeClock(runs[0].device);
    for (size_t i = 1; i < runs.size(); i++) {
        printf("\n");
        describe("other", files[i], runs[i]);
        describeClock(runs[i].device);
        if (!why[i].empty() && !force) {
            printf("SKIPPED: not comparable with the baseline: %s\n", why[i].c_str());
            continue;
        }
        if (!why[i].empty()) printf("FORCED: not comparable with the baseline: %s\n", why[i].c_str());
        compareOne(files[0], runs[0], files[i], runs[i], !why[i].empty());
    }
    if (skipped) {
        fflush(stdout);
        failure("%d of %zu files %s not comparable with the baseline and %s skipped; --force compares them anyway",
                skipped, files.size() - 1, skipped == 1 ? "was" : "were", skipped == 1 ? "was" : "were");
    }
    return 0;
}
