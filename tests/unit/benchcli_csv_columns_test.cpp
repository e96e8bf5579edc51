// The companion command's CSV file against its JSON file: every column, from one table, holds
// the value of the JSON field it is named after, so that two columns swapped or one filled from
// the wrong field fail here. Every value of the run is different from every other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "programs/benchcli/files/results_file.h"

namespace {

using nlohmann::json;

// Builds one row whose values follow from index and base, so that two rows differ and cells within
// a row can be told apart. With index 1 and base 3000, fps is 3000.5, the typical minimum 3000.25,
// the median 3000.125 and the low bound 3000.375. The fractions are eighths, which a double holds
// exactly. A new field needs a value that no other column shows, or
// TheSampleGivesEveryColumnItsOwnValue fails.
TestResult sampleTest(int index, const char* name, double base) {
    TestResult t = {};
    t.index = index;
    t.name = name;
    t.firstFrame = 6000 + index;
    t.frames = 2000 + index;
    t.framesDrawn = 12000 + index;
    t.seconds = 3.5 + index;
    // The column shows the length of this array, not its contents: 2 runs for index 1 and 5 for
    // index 4.
    t.runsFps = std::vector<double>((size_t)index + 1, base);  // as many runs as index + 1
    t.fps = base + 0.5;
    t.typical.min = base + 0.25;
    t.typical.max = base + 0.75;
    t.low = base + 0.375;
    t.high = base + 0.625;
    t.typical.median = base + 0.125;
    t.typical.cv = 0.012 + index / 1000.0;
    // Index 1 gives unsettled and not disturbed, index 4 settled and disturbed. The two flags are
    // opposed in both rows, so swapping their columns fails.
    t.settled = index % 2 == 0;  // unsettled in odd rows
    t.disturbed = index % 2 == 0;
    t.causes = TIME_SLICED | SLOW_CORE;
    t.cpuShare = 0.8125;
    t.switchesPerSecond = 12.25 + index;
    t.slowFrameShare = 0.0625 + index / 100.0;
    t.clockLowMhz = 2370.5 + index;
    t.clockHighMhz = 2398.5 + index;
    t.workersClockMhz = {2380.5, 2390.5};
    t.headlineClockMhz = 2385.5 + index;
    t.seen = {"worker 1 pass 2: kernel clock 1200 MHz, 50 % of the 2400 MHz it showed"};
    // Two workers, so that the separator between the numbers is tested too: index 1 must show "41
    // 51".
    t.failedWorkers = {40 + index, 50 + index};
    t.medianMs = 0.125 + index;
    t.p95Ms = 0.25 + index;
    t.maxMs = 1.5 + index;
    return t;
}

// The one run that the tests here start from. It has two tests, so the CSV gets two rows that
// share the context and device cells and differ in the cells of the test. The tests that need
// another value change their own copy.
RunResults distinctRun() {
    RunResults r;
    RunContext& c = r.context;
    // c is a reference, so this resets r.context itself, and the assignments below write straight
    // into r.
    c = RunContext();
    c.profile = "handheld";
    c.width = 321;
    c.height = 241;
    c.cpuModel = "cpu model X";
    c.cores = 12;
    c.kernel = "Linux 6.1 test";
    c.compiler = "GNU 12.2";
    c.flags = "-O3 -flto";  // a leading minus: the cell is guarded
    c.buildType = "Release";
    c.version = "v9-1-gabc";
    c.date = "2026-02-03T04:05:06Z";
    c.label = "board label";
    c.mode = "window";
    c.os = "Debian test";
    c.memoryBytes = 123456789;
    c.cpuMinKhz = 600000;
    c.cpuMaxKhz = 1800000;
    c.governor = "schedutil";
    c.sdlCompiled = "1.2.14";
    c.sdlLinked = "1.2.15";
    c.videoDriver = "x11";
    c.tests = {1, 4};
    c.frames = 77;
    c.scale = 0.625;
    c.minSeconds = 0.875;
    c.repeat = 6;
    c.workers = 13;
    c.maxWorkers = 17;
    c.tolerance = 0.0225;
    c.settleSeconds = 12.5;
    // The three CPU lists share numbers but still give three different cells: "3 9" here, "9" for
    // the busy CPUs at the start and "3 9 10" at the end.
    c.affinity = {3, 9};
    c.loadStart = 1.25;
    c.loadEnd = 2.75;
    c.busyStart = {9};
    c.busyEnd = {3, 9, 10};
    // Counts from 0 into the clusters of the next line, so the cell must be "1: CPUs 4-7,
    // Cortex-A76, 408-2400 MHz".
    r.device.clusterIndex = 1;
    r.device.clusters = {"CPUs 0-3, Cortex-A55, 408-1800 MHz", "CPUs 4-7, Cortex-A76, 408-2400 MHz"};
    r.device.clusterCpus = {4, 5, 6, 7};
    r.device.clusterKind = "Cortex-A76";
    r.device.clockBestMhz = 2390.5;
    r.device.clockReferenceMhz = 2401.5;
    r.device.clockLowMhz = 2360.5;
    r.device.clockHighMhz = 2410.5;
    // Two different letters, so that the hashes of the two data files can't be exchanged
    // unnoticed.
    c.textureSha256 = std::string(64, 'a');
    c.modelSha256 = std::string(64, 'b');
    c.verification = "failed";
    c.checkpointsDiffering = 2;
    r.complete = false;
    r.tests = {sampleTest(1, "Plasma", 3000), sampleTest(4, "Rotozoomer Far", 7000)};
    return r;
}

// One CSV line split into its cells (quoted cells unquoted).
std::vector<std::string> cells(const std::string& line) {
    // Starts with one cell, since a line has one more cell than it has separating commas. An empty
    // line is therefore one empty cell, and a comma at the end adds an empty last one.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        char ch = line[i];
        // A doubled quote within a quoted cell stands for one quote. This has to be tested before
        // the plain quote, which would end the cell, and the extra i++ skips the second of the
        // pair. The line "a ""b"", c",d gives the cells a "b", c and d.
        if (quoted && ch == '"' && i + 1 < line.size() && line[i + 1] == '"') out.back() += '"', i++;
        else if (ch == '"') quoted = !quoted;
        else if (ch == ',' && !quoted) out.emplace_back();
        else out.back() += ch;
    }
    return out;
}

// Takes only lines ended by a line break: "a\nb" gives just "a". A last CSV row without its line
// break is thus missing from the result, and the row count shows it. Quotes are not looked at, so
// no text of the sample may hold a line break.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

// How a column shows its field: as text (guarded against formulas), a number, yes/no, the
// length of an array, a number or null (an empty cell), a text or null ("not made"), numbers
// apart by spaces, texts apart by "; ", the cluster (its index and its entry of "clusters").
enum Kind { TEXT, NUMBER, YES_NO, COUNT, NUMBER_OR_NULL, TEXT_OR_NULL, NUMBERS, TEXTS, CLUSTER };

struct Column {
    const char* name;
    const char* field;  // a JSON pointer; "@" at its start: into the row's test
    Kind kind;
};

// Entry i describes CSV column i: the tests use one index for the header, the row and this table.
// A column added, removed or moved in the CSV needs the same change at the same place here.
const Column COLUMNS[] = {
    {"profile", "/profile", TEXT},
    {"width", "/width", NUMBER},
    {"height", "/height", NUMBER},
    {"cpu", "/machine/cpu", TEXT},
    {"cores", "/machine/cores", NUMBER},
    {"kernel", "/machine/kernel", TEXT},
    {"compiler", "/build/compiler", TEXT},
    {"flags", "/build/flags", TEXT},
    {"build_type", "/build/build_type", TEXT},
    {"version", "/build/version", TEXT},
    {"date", "/date", TEXT},
    {"complete", "/complete", YES_NO},
    {"label", "/label", TEXT},
    {"mode", "/mode", TEXT},
    {"os", "/machine/os", TEXT},
    {"memory_bytes", "/machine/memory_bytes", NUMBER_OR_NULL},
    {"cpu_min_khz", "/machine/cpu_min_khz", NUMBER_OR_NULL},
    {"cpu_max_khz", "/machine/cpu_max_khz", NUMBER_OR_NULL},
    {"governor", "/machine/governor", TEXT},
    {"sdl_compiled", "/sdl/compiled", TEXT},
    {"sdl_linked", "/sdl/linked", TEXT},
    {"video_driver", "/sdl/video_driver", TEXT},
    {"option_frames", "/options/frames", NUMBER_OR_NULL},
    {"option_scale", "/options/scale", NUMBER},
    {"option_min_seconds", "/options/min_seconds", NUMBER},
    {"option_repeat", "/options/repeat", NUMBER},
    {"option_workers", "/options/workers", NUMBER},
    {"option_max_workers", "/options/max_workers", NUMBER},
    {"option_tolerance", "/options/tolerance", NUMBER},
    {"option_settle_seconds", "/options/settle_seconds", NUMBER},
    {"draculf_sha256", "/data_files/draculf.bin", TEXT},
    {"bunnybig_sha256", "/data_files/bunnybig.3do", TEXT},
    {"verification", "/verification/result", TEXT_OR_NULL},
    {"affinity", "/conditions/affinity", NUMBERS},
    {"load_start", "/conditions/load_start", NUMBER},
    {"load_end", "/conditions/load_end", NUMBER},
    {"busy_cpus_start", "/conditions/busy_cpus_start", NUMBERS},
    {"busy_cpus_end", "/conditions/busy_cpus_end", NUMBERS},
    {"cluster", "/cluster/index", CLUSTER},
    {"clock_best_mhz", "/clock/best_mhz", NUMBER},
    {"clock_reference_mhz", "/clock/reference_mhz", NUMBER},
    {"test_index", "@/index", NUMBER},
    {"test_name", "@/name", TEXT},
    {"first_frame", "@/first_frame", NUMBER},
    {"frames", "@/frames", NUMBER},
    {"runs", "@/runs_fps", COUNT},
    {"frames_drawn", "@/frames_drawn", NUMBER},
    {"seconds", "@/seconds", NUMBER},
    {"fps", "@/fps", NUMBER},
    {"fps_low95", "@/fps_low95", NUMBER},
    {"fps_high95", "@/fps_high95", NUMBER},
    {"typical_fps", "@/typical_fps", NUMBER},
    {"fps_min", "@/fps_min", NUMBER},
    {"fps_max", "@/fps_max", NUMBER},
    {"cv", "@/cv", NUMBER},
    {"unsettled", "@/unsettled", YES_NO},
    {"disturbed", "@/disturbed", YES_NO},
    {"causes", "@/causes", TEXTS},
    {"cpu_share", "@/disturbance/cpu_share", NUMBER},
    {"involuntary_switches_per_second", "@/disturbance/involuntary_switches_per_second", NUMBER},
    {"slow_frame_share", "@/disturbance/slow_frame_share", NUMBER},
    {"median_ms", "@/median_ms", NUMBER},
    {"p95_ms", "@/p95_ms", NUMBER},
    {"max_ms", "@/max_ms", NUMBER},
    {"failed_workers", "@/failed_workers", NUMBERS},
    {"clock_low_mhz", "@/clock_low_mhz", NUMBER},
    {"clock_high_mhz", "@/clock_high_mhz", NUMBER},
    {"headline_clock_mhz", "@/headline_clock_mhz", NUMBER},
};

// The cell a column should hold for this JSON value of the file 'doc'.
void expectCell(const Column& column, const json& doc, const json& value, const std::string& cell) {
    // Adds the column's name and its cell to the message of a failure below, as the checks are
    // shared by all kinds.
    SCOPED_TRACE(std::string(column.name) + " = '" + cell + "'");
    switch (column.kind) {
    case CLUSTER:
        // The sum belongs wholly to the second branch of the choice, so the index is read only
        // when it isn't null. Index 1 gives "1: " and then the second entry of "clusters".
        EXPECT_EQ(cell, value.is_null() ? "all" : std::to_string(value.get<int>()) + ": " +
                                                      doc["clusters"][value.get<size_t>()].get<std::string>());
        return;
    case TEXT_OR_NULL:
        if (value.is_null()) {
            EXPECT_EQ(cell, "not made");
            return;
        }
        // A value that isn't null is checked as plain text, with the same guard against formulas.
        [[fallthrough]];
    case TEXT: {
        std::string text = value.get<std::string>();
        // Only the first character decides: "-O3 -flto" must appear as "'-O3 -flto", while "a,=b"
        // stays as it is.
        bool formula = !text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos;
        EXPECT_EQ(cell, formula ? "'" + text : text);
        return;
    }
    case NUMBER_OR_NULL:
        if (value.is_null()) {
            EXPECT_EQ(cell, "");
            return;
        }
        [[fallthrough]];
    case NUMBER: {
        char* end = nullptr;
        double x = strtod(cell.c_str(), &end);
        // The number has to fill the whole cell, so "12 MHz" fails. The test for an empty cell is
        // needed because strtod stops at once there, with end already on the closing zero.
        EXPECT_TRUE(!cell.empty() && *end == 0);
        // Allows for the rounding of the printed decimals. The relative part lets 123456789 bytes
        // be off by about 0.12, so a difference of 1 still fails; the fixed 1e-6 keeps some room
        // for values near 0.
        EXPECT_NEAR(x, value.get<double>(), 1e-9 * std::fabs(value.get<double>()) + 1e-6);
        return;
    }
    case YES_NO: EXPECT_EQ(cell, value.get<bool>() ? "yes" : "no"); return;
    case COUNT: EXPECT_EQ(cell, std::to_string(value.size())); return;
    case NUMBERS:
    case TEXTS: {
        // The separator goes before each entry but the first, so an empty array must give an empty
        // cell.
        std::string joined;
        for (const json& v : value) {
            if (!joined.empty()) joined += column.kind == NUMBERS ? " " : "; ";
            joined += column.kind == NUMBERS ? std::to_string(v.get<int>()) : v.get<std::string>();
        }
        EXPECT_EQ(cell, joined);
        return;
    }
    }
}

// Writes one run in both formats and takes the parsed JSON as the reference for each cell of the
// CSV. The counts are checked with ASSERT, because the loops after them index the table, the
// header and the rows by the same numbers.
TEST(BenchcliCsvColumns, EveryColumnHoldsItsJsonField) {
    RunResults run = distinctRun();
    json doc = json::parse(resultsJsonText(run));
    std::vector<std::string> header = cells(lines(resultsCsvHeader()).at(0));
    ASSERT_EQ(header.size(), sizeof COLUMNS / sizeof COLUMNS[0]) << "a column without an entry in the table";
    for (size_t i = 0; i < header.size(); i++) EXPECT_EQ(header[i], COLUMNS[i].name) << i;
    std::vector<std::string> rows = lines(resultsCsvRows(run));
    ASSERT_EQ(rows.size(), run.tests.size());
    for (size_t k = 0; k < rows.size(); k++) {
        std::vector<std::string> row = cells(rows[k]);
        ASSERT_EQ(row.size(), header.size()) << rows[k];
        for (size_t i = 0; i < row.size(); i++) {
            std::string field = COLUMNS[i].field;
            // k is the row's place in the file, not the test's own index: in the second row
            // "@/fps" becomes "/tests/1/fps", though that test has index 4.
            if (field[0] == '@') field = "/tests/" + std::to_string(k) + field.substr(1);
            // at() throws for a path that doesn't exist, so a misspelled field fails the test. The
            // [] operator would add a null to this doc instead.
            expectCell(COLUMNS[i], doc, doc.at(json::json_pointer(field)), row[i]);
        }
    }
}

// The table is worth only as much as the values differ: no two columns may show one cell
// (but yes/no columns, of which there are three; they differ from row to row).
TEST(BenchcliCsvColumns, TheSampleGivesEveryColumnItsOwnValue) {
    std::vector<std::string> rows = lines(resultsCsvRows(distinctRun()));
    for (size_t k = 0; k < rows.size(); k++) {
        std::vector<std::string> row = cells(rows[k]);
        for (size_t i = 0; i < row.size(); i++)
            for (size_t j = i + 1; j < row.size(); j++) {
                // Passes over a pair only if both are yes/no columns; a yes/no cell is still
                // compared with the other kinds. Complete, unsettled and disturbed read no, yes,
                // no in the first row and no, no, yes in the second, so no two of them agree in
                // both.
                if (COLUMNS[i].kind != YES_NO || COLUMNS[j].kind != YES_NO) {
                    EXPECT_NE(row[i], row[j]) << COLUMNS[i].name << " and " << COLUMNS[j].name;
                }
            }
    }
}

// A run on every CPU: its cluster "all".
TEST(BenchcliCsvColumns, ARunOnEveryCpuHasTheClusterAll) {
    RunResults run = distinctRun();
    // -1 stands for no single cluster: the JSON index becomes null and the cell "all", although
    // the list of clusters is still filled.
    run.device.clusterIndex = -1;
    std::vector<std::string> header = cells(lines(resultsCsvHeader()).at(0));
    std::vector<std::string> row = cells(lines(resultsCsvRows(run)).at(0));
    for (size_t i = 0; i < header.size(); i++) {
        if (header[i] == "cluster") {
            EXPECT_EQ(row[i], "all");
        }
    }
    EXPECT_TRUE(json::parse(resultsJsonText(run))["cluster"]["index"].is_null());
}

// Text that a spreadsheet would take for a formula gets a leading apostrophe, wherever it is.
TEST(BenchcliCsvColumns, FormulaLikeTextIsGuarded) {
    RunResults run = distinctRun();
    const char* cases[][2] = {{"=1+1", "'=1+1"}, {"+cmd", "'+cmd"}, {"-2", "'-2"}, {"@sum", "'@sum"},
                              {"\tx", "'\tx"}, {"plain = 1", "plain = 1"}, {"a,=b", "a,=b"}};
    for (auto& c : cases) {
        // Three texts of the context and, on the next line, one of the first test, so the guard is
        // checked for both sources of text. Each round overwrites the same four fields.
        run.context.label = run.context.cpuModel = run.context.os = c[0];
        run.tests[0].name = c[0];
        std::vector<std::string> row = cells(lines(resultsCsvRows(run)).at(0));
        for (const char* column : {"label", "cpu", "os", "test_name"})
            for (size_t i = 0; i < row.size(); i++) {
                if (std::string(COLUMNS[i].name) == column) {
                    EXPECT_EQ(row[i], c[1]) << column << " " << c[0];
                }
            }
    }
}

}  // namespace
