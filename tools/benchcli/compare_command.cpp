// benchcli compare: how other runs' figures stand to a baseline run's, test by test.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "results_file.h"
#include "spread.h"

// This is the format string of a printf call whose one argument is the program's name, so each
// literal percent sign has to be doubled.
static const char* const COMPARE_HELP =
    "usage: %s compare BASELINE.json OTHER.json... [--force]\n"
    "\n"
    "For every test of the baseline, matched by name in each other file: the ratio of the\n"
    "other run's headline frames per second to the baseline's (above 1: the other is faster),\n"
    "the interval of that ratio from the two runs' 95 %% intervals (their relative widths added\n"
    "in quadrature), and a verdict: faster or slower only when the interval lies wholly beyond\n"
    "1 +- 3 %% and beyond the spread between the workers of either run (what two runs of one\n"
    "build on one machine can differ by), else within noise. A test disturbed or unsettled in\n"
    "either run, or a pair of runs whose calibration loops differ by more than 10 %% (the\n"
    "machine was in another state), gets no verdict but 'unsure' and the reason. Then the\n"
    "geometric mean of the ratios.\n"
    "\n"
    "Runs whose figures are not comparable are refused with status 1 and the difference named:\n"
    "another profile, mode (headless or window), --frames, --scale or data files, or a run\n"
    "whose checkpoint pictures differed. --force compares them anyway and marks the table.\n";

// Two runs of one build on a quiet machine differ by up to this share; no smaller difference is
// called faster or slower. A machine whose state changes during a run shows it as a spread
// between the run's workers: no difference within that either.
static const double SAME_MACHINE_SPREAD = 0.03;

// The spread between the workers that counted for a test, (highest - lowest) / lowest; 0 for
// files before format 3 and tests of one worker.
static double workersSpread(const TestResult& t) {
    // A low of 0 means that no worker has counted yet. Workers at 100, 104 and 110 fps give 110 /
    // 100 - 1 = 0.10; if the worker at 110 is not marked used, the result is 0.04.
    double low = 0, high = 0;
    // Stops at the shorter list, so a speed without its used flag is ignored. Speeds of 0 are
    // passed over too, which keeps the division below valid.
    for (size_t w = 0; w < t.workersFps.size() && w < t.workersUsed.size(); w++)
        if (t.workersUsed[w] && t.workersFps[w] > 0) {
            low = low > 0 ? std::min(low, t.workersFps[w]) : t.workersFps[w];
            high = std::max(high, t.workersFps[w]);
        }
    return low > 0 ? high / low - 1 : 0;
}

// Calibration loops this much apart in two runs on one kind of CPU: not the same machine state.
static const double SENTINEL_APART = 1.10;

// Why a test's verdict is withheld, or "".
static std::string unsureBecause(const TestResult& b, const TestResult& o) {
    // Joins the recorded causes with commas for the message.
    auto causes = [](const TestResult& t) {
        std::string text;
        for (const std::string& c : t.causes) text += (text.empty() ? "" : ", ") + c;
        return text;
    };
    // Only the first reason is returned: disturbed comes before unsettled, and within each the
    // baseline before the other run.
    if (b.disturbed) return "unsure: disturbed in the baseline (" + causes(b) + ")";
    if (o.disturbed) return "unsure: disturbed in this run (" + causes(o) + ")";
    if (b.unsettled) return "unsure: unsettled in the baseline";
    if (o.unsettled) return "unsure: unsettled in this run";
    return "";
}

// The first difference that makes b's figures not comparable with a's, or "".
static std::string incomparability(const RunResults& a, const RunResults& b) {
    // Run-wide settings are compared first, then the frames of each test, then the data files; the
    // first mismatch ends the search. A value recorded in only one of the files counts as a
    // difference.
    const RunContext &x = a.context, &y = b.context;
    auto shown = [](const std::string& s) { return s.empty() ? std::string("not recorded") : printable(s); };
    if (x.profile != y.profile) return "profile (" + shown(x.profile) + ", " + shown(y.profile) + ")";
    if (x.mode != y.mode) return "mode (" + shown(x.mode) + ", " + shown(y.mode) + ")";
    // A frames value of 0 is shown as "all".
    if (x.frames != y.frames)
        return "--frames (" + (x.frames ? std::to_string(x.frames) : std::string("all")) + ", " +
               (y.frames ? std::to_string(y.frames) : std::string("all")) + ")";
    if (x.scale != y.scale) return "--scale (" + std::to_string(x.scale) + ", " + std::to_string(y.scale) + ")";
    // Compares only tests whose names occur in both runs. A test found in one run alone is no
    // obstacle; the table simply reports or omits it.
    for (const TestResult& s : a.tests)
        for (const TestResult& t : b.tests)
            if (s.name == t.name && s.frames != t.frames)
                return "the frames of test " + printable(s.name) + " (" + std::to_string(s.frames) + ", " +
                       std::to_string(t.frames) + ")";
    if (x.textureSha256 != y.textureSha256) return "draculf.bin (SHA-256 " + shown(x.textureSha256) + ", " + shown(y.textureSha256) + ")";
    if (x.modelSha256 != y.modelSha256) return "bunnybig.3do (SHA-256 " + shown(x.modelSha256) + ", " + shown(y.modelSha256) + ")";
    return "";
}

// Returns the first test of that name, or null. The pointer refers into r.tests, so it is valid
// only as long as that vector is left unchanged.
static const TestResult* findByName(const RunResults& r, const std::string& name) {
    for (const TestResult& t : r.tests)
        if (t.name == name) return &t;
    return nullptr;
}

// Prints one run's heading. Text taken from the results file goes through printable() before it
// reaches the terminal.
static void describe(const char* role, const std::string& file, const RunResults& r) {
    const RunContext& c = r.context;
    printf("%s: %s, %s %s %dx%d, %s, %s, %s%s\n", role, printable(file).c_str(), printable(c.label).c_str(),
           printable(c.profile).c_str(), c.width, c.height, printable(c.cpuModel).c_str(),
           c.mode.empty() ? "mode not recorded" : printable(c.mode).c_str(), printable(c.version).c_str(),
           r.complete ? "" : ", INCOMPLETE");
}

// Works in three steps: parse the arguments, read every file and collect the reasons against
// comparing, then print one table for each run after the first. The first file named is the
// baseline for all the tables.
int compareCommand(int argc, char** argv) {
    std::vector<std::string> files;
    bool force = false;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            printf(COMPARE_HELP, programName);
            return 0;
        }
        if (a == "--force") {
            force = true;
            continue;
        }
        // Only a double dash marks an option; a name with a single leading dash, other than -h, is
        // taken as a file.
        if (a.size() > 1 && a[0] == '-' && a[1] == '-')
            usageError("compare", "unknown option '%s'", printable(a).c_str());
        if (a.empty()) usageError("compare", "a results file's name cannot be empty");
        files.push_back(a);
    }
    if (files.size() < 2) usageError("compare", "needs two results files or more: the baseline, then the others");
    std::vector<RunResults> runs;
    // All files are read before anything is compared. runs and files stay parallel: the same index
    // names a run and its file.
    for (const std::string& f : files) runs.push_back(readResultsJson(f));

    std::vector<std::string> problems;
    // The baseline is checked only for failed verification, and each other run is also compared
    // with it. The other runs are not compared with one another.
    for (size_t i = 0; i < runs.size(); i++) {
        if (runs[i].context.verification == "failed")
            problems.push_back(printable(files[i]) + " is of a run whose checkpoint pictures differed");
        std::string d = i ? incomparability(runs[0], runs[i]) : "";
        if (!d.empty()) problems.push_back(printable(files[0]) + " and " + printable(files[i]) + " differ in " + d);
    }
    // Each problem is printed to stderr before the refusal, so one attempt shows them all. With
    // --force the messages still appear, and the tables are marked.
    for (const std::string& p : problems) fprintf(stderr, "%s compare: %s\n", programName, p.c_str());
    if (!problems.empty() && !force) failure("the figures are not comparable; --force compares them anyway");

    const RunResults& base = runs[0];
    describe("baseline", files[0], base);
    for (size_t i = 1; i < runs.size(); i++) {
        const RunResults& other = runs[i];
        printf("\n");
        describe("other", files[i], other);
        if (!problems.empty()) printf("FORCED: these figures are not comparable (see the messages above)\n");
        std::string apart;
        double bs = base.context.sentinelBestMs, os = other.context.sentinelBestMs;
        // Loop times are compared only when both are recorded and the CPU models match, since
        // different CPUs differ here anyway. Taking the larger against the smaller catches a
        // change in either direction: 10.0 and 11.2 ms are apart because 11.2 > 11.0.
        if (bs > 0 && os > 0 && base.context.cpuModel == other.context.cpuModel &&
            std::max(bs, os) > SENTINEL_APART * std::min(bs, os)) {
            char text[160];
            snprintf(text, sizeof text, "unsure: the calibration loop took %.2fx the baseline's", os / bs);
            apart = text;
            printf("UNSURE: the machine was in another state (calibration loop %.3f ms, baseline %.3f ms): no "
                   "verdicts\n", os, bs);
        }
        int flagged = 0;
        // A test that is both disturbed and unsettled counts once.
        for (const TestResult& t : other.tests) flagged += t.disturbed || t.unsettled;
        if (flagged) printf("FLAGGED: %d test%s disturbed or unsettled in this run\n", flagged, flagged > 1 ? "s" : "");
        printf("%-20s %12s %12s %8s %17s  %s\n", "test", "base fps", "other fps", "ratio", "95 % interval", "verdict");
        double logSum = 0;
        int common = 0;
        // Rows follow the baseline's order; a test that only the other run has gets no row.
        for (const TestResult& tb : base.tests) {
            const TestResult* to = findByName(other, tb.name);
            if (!to) {
                printf("%d %-18s %12.1f %12s %8s %17s  %s\n", tb.index, printable(tb.name).c_str(), tb.fps, "-", "-",
                       "", "not in this run");
                continue;
            }
            // Written as a negated comparison so that a NaN also counts as no figure. The ratio
            // below divides by the baseline's figure and its logarithm is taken, so both have to
            // be above 0.
            if (!(tb.fps > 0) || !(to->fps > 0)) {
                printf("%d %-18s %12.1f %12.1f %8s %17s  %s\n", tb.index, printable(tb.name).c_str(), tb.fps,
                       to->fps, "-", "", "no figure");
                continue;
            }
            double ratio = to->fps / tb.fps;
            char interval[48] = "";
            std::string verdict = "no interval (one run)";
            // At least one of the two intervals must have a width; otherwise there is nothing to
            // derive a ratio interval from.
            bool spread = tb.fpsHigh > tb.fpsLow || to->fpsHigh > to->fpsLow;
            if (tb.runsFps.size() >= 2 && to->runsFps.size() >= 2 && tb.fpsHigh > 0 && spread) {
                double low, high;
                ratioInterval(tb.fps, tb.fpsLow, tb.fpsHigh, to->fps, to->fpsLow, to->fpsHigh, low, high);
                snprintf(interval, sizeof interval, "%.3f..%.3f", low, high);
                // The widest of the three spreads sets the bar, so a run whose own workers
                // disagree by 8 % cannot yield a verdict on a 5 % difference.
                double margin = std::max({SAME_MACHINE_SPREAD, workersSpread(tb), workersSpread(*to)});
                // The whole interval has to clear the margin. At 3 %, 1.04..1.08 is faster and
                // 1.02..1.08 is within noise; slower needs a high end below 1 / 1.03 = 0.971, the
                // same margin seen from the other side.
                verdict = low > 1 + margin ? "faster" : high < 1 / (1 + margin) ? "slower" : "within noise";
            }
            std::string unsure = unsureBecause(tb, *to);
            // The test's own reason takes precedence over the one that applies to the whole run;
            // either replaces the verdict worked out above.
            if (unsure.empty()) unsure = apart;
            if (!unsure.empty()) verdict = unsure;
            printf("%d %-18s %12.1f %12.1f %8.3f %17s  %s%s\n", tb.index, printable(tb.name).c_str(), tb.fps, to->fps,
                   ratio, interval, verdict.c_str(), problems.empty() ? "" : " (forced)");
            // Every row with a ratio enters the mean, including those marked unsure or forced.
            logSum += std::log(ratio);
            common++;
        }
        // Also keeps the mean below from dividing by 0.
        if (common == 0)
            failure("%s and %s have no test in common with figures above 0", printable(files[0]).c_str(),
                    printable(files[i]).c_str());
        // Averaging logarithms treats gains and losses alike: ratios of 2 and 0.5 give 1.000,
        // where a plain average would give 1.25.
        printf("%-20s %12s %12s %8.3f\n", "geometric mean", "", "", std::exp(logSum / common));
    }
    // The verdicts do not affect the status: a comparison that finds the other run slower also
    // ends with 0.
    return 0;
}
