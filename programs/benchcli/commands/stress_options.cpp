/*
 * Turns the words after 'stress' into checked options and a list of tests to draw, then checks
 * where the results are to go. parseStressOptions comes first and fills the StressOptions;
 * checkStressOutputs then works on the same object, making its paths absolute and settling the
 * data folder. A wrong word, value or path ends the command through usageError, so the code after
 * a check relies on what it tested.
 */
#include "programs/benchcli/commands/stress_options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "bench/schedule.h"
#include "programs/benchcli/files/data_folder.h"
#include "programs/benchcli/files/output_file.h"
#include "programs/benchcli/files/results_file.h"
#include "programs/benchcli/files/stress_file.h"
#include "programs/benchcli/text/arguments.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/text/utf8.h"

static std::vector<TestPlan> stressPlans(const std::string& list) {
    // The table has to be set up before findTest and frameBudget are used.
    setupTestTable();
    std::vector<int> tests;
    if (list.empty()) tests.push_back(STRESS_DEFAULT_TEST);
    // The bound is <= so that the empty item after a trailing comma is looked up too: for "6," the
    // second round starts at 2, the size of the list. An empty list skips the loop and keeps the
    // default test.
    for (size_t start = 0; !list.empty() && start <= list.size();) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int t = findTest(item);
        if (t < 0) usageError("stress", "unknown test '%s' (see %s list)", printable(item).c_str(), programName);
        // A repeated test keeps its first place: "6,2,6" gives 6 and 2. Otherwise it would take
        // two shares of the loops.
        if (std::find(tests.begin(), tests.end(), t) == tests.end()) tests.push_back(t);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::vector<TestPlan> plans;
    for (int t : tests) plans.push_back(TestPlan{t, testTable[t].frameBudget});
    return plans;
}

// An option listed here needs its own branch in parseStressOptions: the last branch there stores
// the value of whatever is left in o.dataDir.
static const char* const VALUED[] = {"--test", "--tests", "--minutes", "--loops", "--cluster",
                                     "--json", "--csv", "--data", "--label"};

StressOptions parseStressOptions(int argc, char** argv) {
    StressOptions o;
    std::vector<std::string> given;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        // Returns at once: the words after it are not looked at, and o.plans stays empty.
        if (a == "--help" || a == "-h") {
            o.help = true;
            return o;
        }
        if (a == "--ignore-verify") {
            o.ignoreVerify = true;
            continue;
        }
        if (std::find(std::begin(VALUED), std::end(VALUED), a) == std::end(VALUED))
            usageError("stress", "unknown argument '%s'", printable(a).c_str());
        if (i + 1 >= argc) usageError("stress", "%s needs a value", a.c_str());
        if (!argv[i + 1][0]) usageError("stress", "%s needs a value, not an empty one", a.c_str());
        bool list = a == "--test" || a == "--tests";
        // The test options may be repeated, and their lists are joined with a comma below; --test
        // and --tests mix freely.
        if (!list && std::find(given.begin(), given.end(), a) != given.end())
            usageError("stress", "%s is given twice", a.c_str());
        given.push_back(a);
        // The next word is taken as the value whatever it looks like, so a label may begin with
        // dashes.
        std::string v = argv[++i];
        if (list) {
            o.tests = o.tests.empty() ? v : o.tests + "," + v;
        } else if (a == "--minutes") {
            char* end = nullptr;
            o.minutes = strtod(v.c_str(), &end);
            // Text left over, as in "5x", makes *end non-zero. The range is written as a negated
            // "inside" test so that NaN, which fails both comparisons, is refused as well.
            if (*end || !(o.minutes > 0 && o.minutes <= STRESS_MINUTES_MOST))
                usageError("stress", "--minutes needs a number of minutes above 0 and at most %g, not '%s'",
                           STRESS_MINUTES_MOST, printable(v).c_str());
        } else if (a == "--loops") {
            o.loops = parseCount(v);
            if (o.loops < 1 || o.loops > STRESS_LOOPS_MOST)
                usageError("stress", "--loops needs a whole number from 1 to %d, not '%s'", STRESS_LOOPS_MOST,
                           printable(v).c_str());
        } else if (a == "--label") {
            o.label = v;
            if (o.label.size() > 100 || printable(o.label) != o.label)
                usageError("stress", "--label needs 1 to 100 characters of UTF-8 text, none a control character");
        } else {
            (a == "--cluster" ? o.cluster : a == "--json" ? o.json : a == "--csv" ? o.csv : o.dataDir) = v;
        }
    }
    // Checked after the last word, since --minutes and --loops may come in either order or be left
    // at their defaults. 1 minute in 30 loops makes 2 s.
    double loopSeconds = o.minutes * 60 / o.loops;
    if (loopSeconds < STRESS_LOOP_LEAST_SECONDS)
        usageError("stress", "%g minutes in %d loops make loops of %.3g s, too short to time: a loop needs at "
                   "least %g s (fewer --loops or more --minutes)", o.minutes, o.loops, loopSeconds,
                   STRESS_LOOP_LEAST_SECONDS);
    o.plans = stressPlans(o.tests);
    return o;
}

void checkStressOutputs(StressOptions& o) {
    if (isStandardOutput(o.json) && isStandardOutput(o.csv))
        usageError("stress", "--json and --csv cannot both be '-'");
    auto isFile = [](const std::string& path) { return !path.empty() && !isStandardOutput(path); };
    // The path is a reference, so making it absolute in this table changes o itself.
    const struct {
        const char* option;
        std::string& path;
        const char* extension;
    } outputs[] = {{"--json", o.json, ".json"}, {"--csv", o.csv, ".csv"}};
    for (const auto& output : outputs)
        if (isFile(output.path)) output.path = absolutePath(output.path);
    for (const auto& output : outputs)
        if (!output.path.empty()) checkOutputPath("stress", output.option, output.path, true);
    // Compared once both paths are absolute; two results written to one file would spoil each
    // other.
    if (isFile(o.json) && isFile(o.csv) && sameFile(o.json, o.csv))
        usageError("stress", "--json and --csv name the same file %s", printable(o.csv).c_str());
    for (const auto& output : outputs) checkExtension("stress", output.option, output.path, output.extension);
    // Has to be settled before the outputs are held against the data files in that folder.
    o.dataDir = dataFolder(o.dataDir);
    for (const auto& output : outputs)
        if (isFile(output.path)) checkNotDataFile("stress", output.option, output.path, o.dataDir);
    if (!o.csv.empty()) checkCsvAppendableTo("stress", o.csv, stressCsvHeader());
}
