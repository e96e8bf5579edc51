/*
 * Turns the command line into a RunOptions that the rest of the command can use without checking
 * again. parseRunOptions reads the options one by one, then settles those that depend on each
 * other and builds the test plans; it serves the run and its workers alike. checkRunOutputs is for
 * the run alone and must follow it: it resolves the output paths and the data folder inside the
 * same structure. A mistake ends in usageError, and the code after each such call relies on it not
 * returning.
 */
#include "programs/benchcli/commands/run_options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "bench/schedule.h"
#include "programs/benchcli/files/data_folder.h"
#include "programs/benchcli/files/output_file.h"
#include "programs/benchcli/files/results_file.h"
#include "programs/benchcli/text/arguments.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/text/utf8.h"

// Repeats are dropped and the first place is kept, so "3,0,3" gives 3, 0. No test is thus planned
// twice, even when several --tests lists were joined.
static std::vector<int> parseTestList(const std::string& list) {
    std::vector<int> tests;
    size_t start = 0;
    // The comparison includes the end, so a trailing comma is not overlooked: for "1," the second
    // round starts at 2, the text's size, and hands findTest an empty item.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int t = findTest(item);
        if (t < 0) usageError("run", "unknown test '%s' (see %s list)", printable(item).c_str(), programName);
        if (std::find(tests.begin(), tests.end(), t) == tests.end()) tests.push_back(t);
        // Without this break the last item would be read for ever, as start moves on only past a
        // comma.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return tests;
}

// The tests to run, in the order given (all when none is), each with the frames it draws.
static std::vector<TestPlan> testPlans(const std::string& tests, int32_t maxFrames, double scale) {
    // The table must be set up before the frame budgets are read from it below.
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
        // A limit can only lower the count: with a budget of 300, --frames 500 still draws 300.
        if (maxFrames > 0) frames = std::min(budget, (int)maxFrames);
        // The factor applies to the budget and replaces any limit set above, so parseRunOptions
        // refuses the two together. A budget of 150 at 0.25 is 37.5 and rounds to 38; at 0.001 it
        // rounds to 0 and is raised to one frame.
        if (scale != 1.0) frames = std::max(1, (int)std::lround(budget * scale));
        plans.push_back(TestPlan{k, frames});
    }
    return plans;
}

// A number option's value: the whole text a number within its range, else a usage error.
static double numberOf(const std::string& option, const std::string& v, double low, double high, bool aboveLow,
                       const char* wanted) {
    char* end = nullptr;
    double x = strtod(v.c_str(), &end);
    // The range test is written as a negated acceptance so that "nan", for which each comparison
    // is false, is refused. Text left after the number, as in "0.5x", shows in *end; an empty text
    // leaves nothing there and needs its own test. aboveLow decides the lower bound: 0 is refused
    // for --scale and accepted for --min-seconds.
    if (v.empty() || *end || !((aboveLow ? x > low : x >= low) && x <= high))
        usageError("run", "%s needs %s, not '%s'", option.c_str(), wanted, printable(v).c_str());
    return x;
}

// The options that take a number; false for any other.
static bool takeNumber(RunOptions& o, const std::string& a, const std::string& v) {
    if (a == "--frames") {
        o.maxFrames = parseCount(v);
        if (o.maxFrames < 1)
            usageError("run", "--frames needs a whole number of at least 1, not '%s'", printable(v).c_str());
    } else if (a == "--scale") {
        o.scale = numberOf(a, v, 0, 1, true, "a number above 0 and at most 1");
    } else if (a == "--min-seconds") {
        o.minSeconds = numberOf(a, v, 0, 3600, false, "a number from 0 to 3600");
    } else if (a == "--repeat" || a == "--workers" || a == "--max-workers" || a == "--worker") {
        // The four options share one path, and the conditional at its end picks the field to
        // assign. Its last branch is o.worker, so a further option added to the condition above
        // needs a branch of its own there.
        int32_t n = parseCount(v);
        // Workers are numbered from 0, while a count of runs or workers has to be at least 1.
        int32_t least = a == "--worker" ? 0 : 1, most = a == "--repeat" ? 1000 : 100;
        if (n < least || n > most)
            usageError("run", "%s needs a whole number from %d to %d, not '%s'", a.c_str(), least, most,
                       printable(v).c_str());
        (a == "--repeat" ? o.repeat : a == "--workers" ? o.workers : a == "--max-workers" ? o.maxWorkers : o.worker) = n;
    } else if (a == "--tolerance") {
        // Kept as a fraction: 2 on the command line becomes 0.02.
        o.tolerance = numberOf(a, v, 0, 100, true, "a percentage above 0 and at most 100") / 100;
    } else if (a == "--settle") {
        o.settle = numberOf(a, v, 0, 3600, false, "a number of seconds from 0 to 3600");
    } else {
        return false;
    }
    return true;
}

// The options that take a name or a text; false for any other.
static bool takeText(RunOptions& o, const std::string& a, const std::string& v) {
    // Lists given separately are joined with a comma and parsed later as one: "--tests 1 --tests
    // 4" becomes "1,4".
    if (a == "--tests") o.tests = o.tests.empty() ? v : o.tests + "," + v;
    else if (a == "--progress") o.shownProgress = v;
    else if (a == "--texture-sha256" || a == "--model-sha256") {
        // Capital hex digits are refused because workerMain compares the hashes as plain text.
        bool hex = v.size() == 64 && v.find_first_not_of("0123456789abcdef") == std::string::npos;
        if (!hex) usageError("run", "%s needs 64 hexadecimal digits (a SHA-256), not '%s'", a.c_str(), printable(v).c_str());
        (a == "--texture-sha256" ? o.textureSha256 : o.modelSha256) = v;
    }
    else if (a == "--json") o.json = v;
    else if (a == "--csv") o.csv = v;
    else if (a == "--results-bmp") o.bmp = v;
    else if (a == "--data") o.dataDir = v;
    else if (a == "--cluster") o.cluster = v;
    else if (a == "--label") {
        o.label = v;
        // A label that printable would alter is refused instead of being changed, so the results
        // show exactly what was typed.
        if (o.label.size() > 100 || printable(o.label) != o.label)
            usageError("run", "--label needs 1 to 100 characters of UTF-8 text, none a control character");
    } else {
        return false;
    }
    return true;
}

// This list decides which options reach takeNumber and takeText. An option handled there but
// absent here is reported as unknown; one listed here but handled by neither is accepted and has
// no effect, as the caller ignores takeText's answer. Keep the three in step.
static bool takesValue(const std::string& a) {
    static const char* const valued[] = {"--tests", "--frames", "--scale", "--min-seconds", "--repeat", "--workers",
                                         "--max-workers", "--worker", "--tolerance", "--settle", "--progress",
                                         "--texture-sha256", "--model-sha256",
                                         "--json", "--csv", "--results-bmp", "--data", "--label", "--cluster"};
    return std::find(std::begin(valued), std::end(valued), a) != std::end(valued);
}

// A worker's --progress PLANNED,FINISHED,SECONDS: whole counts up to SHOWN_PASSES_MOST, no
// more finished than planned, finite seconds up to SHOWN_SECONDS_MOST.
static void readShownProgress(RunOptions& o) {
    const std::string& v = o.shownProgress;
    // When there is no first comma the second search is skipped: npos + 1 wraps round to 0 and
    // would search from the start.
    size_t first = v.find(','), second = first == std::string::npos ? first : v.find(',', first + 1);
    bool good = second != std::string::npos;
    if (good) {
        o.shownPlanned = parseCount(v.substr(0, first));
        // For "30,12,95.5" the commas are at 2 and 5, so the middle part starts at 3 and is 5 - 2
        // - 1 = 2 characters long: "12".
        o.shownFinished = parseCount(v.substr(first + 1, second - first - 1));
        std::string seconds = v.substr(second + 1);
        char* end = nullptr;
        o.shownSeconds = strtod(seconds.c_str(), &end);
        good = o.shownPlanned >= 0 && o.shownPlanned <= SHOWN_PASSES_MOST && o.shownFinished >= 0 &&
               o.shownFinished <= o.shownPlanned && !seconds.empty() && !*end && std::isfinite(o.shownSeconds) &&
               o.shownSeconds >= 0 && o.shownSeconds <= SHOWN_SECONDS_MOST;
    }
    // An absent --progress leaves the text empty and fails here too, which makes the option
    // compulsory for a worker.
    if (!good)
        usageError("run", "--worker needs --progress PLANNED,FINISHED,SECONDS (whole numbers up to %d, FINISHED at "
                   "most PLANNED, seconds from 0 to %g), not '%s'", SHOWN_PASSES_MOST, SHOWN_SECONDS_MOST,
                   printable(v).c_str());
}

RunOptions parseRunOptions(int argc, char** argv) {
    RunOptions o;
    std::vector<std::string> given;
    // Counting starts at 0, so argv must hold the options alone, without the program's or the
    // command's name.
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            // Help ends the parsing at once: later arguments go unread and no plans are built, so
            // the caller must look at help before anything else.
            o.help = true;
            return o;
        }
        if (a == "--window") o.window = true;
        else if (a == "--verbose") o.verbose = true;
        else if (a == "--frame-times") o.frameTimes = true;
        else if (a == "--ignore-verify") o.ignoreVerify = true;
        else if (!takesValue(a)) usageError("run", "unknown argument '%s'", printable(a).c_str());
        // Flags end here and are not noted in given, so repeating one is harmless.
        if (!takesValue(a)) continue;
        if (i + 1 >= argc) usageError("run", "%s needs a value", a.c_str());
        // An empty value would read as "all", "none" or "here": it is a mistake.
        if (!argv[i + 1][0]) usageError("run", "%s needs a value, not an empty one", a.c_str());
        // A list adds up; any other option given twice would leave one value unused.
        if (a != "--tests" && std::find(given.begin(), given.end(), a) != given.end())
            usageError("run", "%s is given twice", a.c_str());
        given.push_back(a);
        // The next argument is taken as the value whatever it looks like: "--label --window" sets
        // the label "--window" and opens no window.
        std::string v = argv[++i];
        if (!takeNumber(o, a, v)) takeText(o, a, v);
    }
    // The combinations are checked after the loop, so the order of the options does not matter. A
    // scale of 1 changes nothing and may stand beside --frames.
    if (o.maxFrames > 0 && o.scale != 1.0) usageError("run", "--frames and --scale cannot be used together");
    if (o.worker >= 0) readShownProgress(o);
    if (o.worker >= 0 && !o.cluster.empty()) usageError("run", "--cluster is for the run: its workers inherit its CPUs");
    if (o.worker >= 0 && (o.textureSha256.empty() || o.modelSha256.empty()))
        usageError("run", "--worker needs --texture-sha256 and --model-sha256, the data files the run checked");
    // --workers N runs N workers, more only where --max-workers allows them; without --workers,
    // the default number, up to --max-workers (at most as many as it allows).
    bool workersGiven = std::find(given.begin(), given.end(), "--workers") != given.end();
    // A negative maximum means it was not given. With the help's defaults of 6 and 8: no option
    // gives 6 workers, up to 8; --workers 4 gives 4 and 4; --max-workers 3 alone lowers the start
    // to 3. --workers 4 with --max-workers 2 is refused below.
    if (o.maxWorkers < 0) o.maxWorkers = workersGiven ? o.workers : std::max(o.workers, DEFAULT_MAX_WORKERS);
    else if (!workersGiven) o.workers = std::min(o.workers, o.maxWorkers);
    if (o.maxWorkers < o.workers) usageError("run", "--max-workers cannot be below --workers");
    o.plans = testPlans(o.tests, o.maxFrames, o.scale);
    return o;
}

// The steps build on each other: paths are made absolute first, so the later checks and the final
// writing mean the same file even if the current folder changes.
void checkRunOutputs(RunOptions& o) {
    if (!o.shownProgress.empty()) usageError("run", "--progress is for the run's own workers");
    if (!o.textureSha256.empty() || !o.modelSha256.empty())
        usageError("run", "--texture-sha256 and --model-sha256 are for the run's own workers");
    if (o.frameTimes && o.json.empty()) usageError("run", "--frame-times needs --json, the file that holds them");
    if (isStandardOutput(o.json) && isStandardOutput(o.csv)) usageError("run", "--json and --csv cannot both be '-'");
    // Output paths are taken from where the command was started, before --data moves there.
    auto isFile = [](const std::string& path) { return !path.empty() && !isStandardOutput(path); };
    // path is a reference into o, so the loop that makes the paths absolute changes the options
    // themselves.
    const struct {
        const char* option;
        std::string& path;
        const char* extension;
        bool standardOutput;
    } outputs[] = {{"--json", o.json, ".json", true}, {"--csv", o.csv, ".csv", true},
                   {"--results-bmp", o.bmp, ".bmp", false}};
    for (const auto& output : outputs)
        if (isFile(output.path)) output.path = absolutePath(output.path);
    for (const auto& output : outputs)
        if (!output.path.empty()) checkOutputPath("run", output.option, output.path, output.standardOutput);
    // Two outputs on one file would leave only the last.
    for (size_t i = 0; i < 3; i++)
        for (size_t j = 0; j < i; j++)
            if (isFile(outputs[i].path) && isFile(outputs[j].path) && sameFile(outputs[i].path, outputs[j].path))
                usageError("run", "%s and %s name the same file %s", outputs[j].option, outputs[i].option,
                           printable(outputs[i].path).c_str());
    for (const auto& output : outputs) checkExtension("run", output.option, output.path, output.extension);
    // An output on a data file would replace it: checked once the data's folder is known.
    o.dataDir = dataFolder(o.dataDir);
    // This protects the data files the run is about to load and its workers load again.
    for (const auto& output : outputs)
        if (isFile(output.path)) checkNotDataFile("run", output.option, output.path, o.dataDir);
    if (!o.csv.empty()) checkCsvAppendable(o.csv);
}
