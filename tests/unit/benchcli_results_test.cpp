// The companion command's results files: what run writes is read back as written, and a file
// that is not one gives one message naming the file and the problem, never an exception.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>

#include "bench/schedule.h"
#include "programs/benchcli/files/results_file.h"

namespace {

using nlohmann::json;

// A run of two tests, its figures worked as run would record them.
RunResults sampleRun() {
    // Starting point for nearly every test below: they write this run as JSON and then read, edit
    // or damage that text. Changing a figure here can therefore change the expected messages
    // further down, for example the 3300 that must lie above this run's upper bound.
    RunResults r;
    RunContext& c = r.context;
    // Every context field starts from its default, so the ones not set below, such as the governor
    // and the video driver, have a definite value when the writer reads them.
    c = RunContext();
    c.profile = "handheld";
    c.width = 320;
    c.height = 240;
    c.cpuModel = "Test CPU 2";
    c.cores = 2;
    c.kernel = "Linux 6.1.0 armv7l";
    c.compiler = "GNU 12.2.0";
    c.flags = "-O2";
    c.buildType = "Release";
    c.version = "v1-2-gabc";
    c.date = "2026-01-01T00:00:00Z";
    c.label = "board 7";
    c.os = "Debian GNU/Linux 12";
    // 1 << 30 is 1073741824 and still fits an int; a shift by 31 would overflow before the value
    // is widened.
    c.memoryBytes = 1 << 30;
    c.sdlCompiled = c.sdlLinked = "1.2.15";
    c.mode = "headless";
    c.tests = {0, 2};
    // 0 means no frame count was given. The reader accepts only null or 1 and above for
    // options.frames, so the writer must turn 0 into null, and null is read back as 0.
    c.frames = 0;
    c.scale = 1.0;
    c.minSeconds = 0.5;
    c.repeat = 3;
    c.workers = 4;
    c.maxWorkers = 8;
    c.tolerance = 0.02;
    c.settleSeconds = 0;
    c.affinity = {0, 1};
    c.loadStart = 0.5;
    c.loadEnd = 0.25;
    c.busyEnd = {1};
    c.settledSeconds = 0;
    r.device.clusterIndex = 1;
    r.device.clusterCpus = {4, 5, 6, 7};
    r.device.clusterKind = "Cortex-A76";
    r.device.clusterMinKhz = 408000;
    r.device.clusterMaxKhz = 2400000;
    r.device.clusterCapacity = 1024;
    r.device.clusters = {"CPUs 0-3, Cortex-A55, 408-1800 MHz", "CPUs 4-7, Cortex-A76, 408-2400 MHz"};
    r.device.workerCpus = {"5", "4-5", "6", "7"};
    r.device.clockBestMhz = 2390.5;
    r.device.clockLowMhz = 2371.25;
    r.device.clockHighMhz = 2398.75;
    // 64 characters, the length of a SHA-256 sum in hexadecimal. The two sums use different
    // letters so that swapping them on the way through the file would show.
    c.textureSha256 = std::string(64, 'a');
    c.modelSha256 = std::string(64, 'b');
    c.verification = "passed";
    c.checkpointsDiffering = 0;
    // A file without this field is read as complete, as the version 1 test shows, so only false
    // proves that the value itself travelled through the file.
    r.complete = false;
    TestResult blit = {};
    blit.index = 0;
    blit.name = "Blitting Test";
    blit.frames = 3000;
    // 9000 frames in 3 s give the 3000 fps below, which is also the mean of the three runs.
    blit.framesDrawn = 9000;
    blit.seconds = 3;
    blit.runsFps = {3000, 2900, 3100};
    blit.fps = 3000;
    blit.typical.min = 2900;
    blit.typical.max = 3100;
    // The 95 % interval around 3000: the runs 3000, 2900 and 3100 have a standard deviation of
    // 100, so a standard error of 100 / sqrt(3) = 57.7, and Student's t for three values, 4.30,
    // makes that about 248 either way. The cv is 100 / 3000 = 0.0333.
    blit.low = 2751.5;
    blit.high = 3248.5;
    blit.typical.cv = 0.0333;
    blit.settled = false;
    // Unlike fps, which is 3000, so that a reader mixing up the two figures is caught. The version
    // 2 test relies on this difference too.
    blit.typical.median = 2950;
    // Worker 3 is the slow one and is marked as not used: the other three average (3000 + 3010 +
    // 2990) / 3 = 3000, the test's fps. Both lists need one entry per worker, since the reader
    // refuses lengths that do not match.
    blit.workerFps = {3000, 3010, 2990, 2700};
    blit.workerUsed = {true, true, true, false};
    // One frame at 3000 fps lasts 1000 / 3000 = 0.333 ms.
    blit.medianMs = blit.p95Ms = blit.maxMs = 0.333;
    blit.clockLowMhz = 2371.25;
    blit.clockHighMhz = 2398.75;
    blit.workersClockMhz = {2390.5, 2389.25, 2391, 2300.5};
    // The mean clock of the three workers used: (2390.5 + 2389.25 + 2391) / 3 = 2390.25. Worker 3
    // at 2300.5 is (2391 - 2300.5) / 2391 = 3.8 % below the best, as the text in seen says.
    blit.headlineClockMhz = 2390.25;
    blit.seen = {"worker 3: clock 2300 MHz, 3.8 % below the test's best 2391 MHz: left out"};
    // A copy, so whatever is not set again below, such as the worker rates and clocks, stays equal
    // to the first test's. Index and name must change: the reader refuses two tests that share
    // either.
    TestResult roto = blit;
    roto.index = 2;
    roto.name = "Rotozoomer";
    roto.firstFrame = 6000;
    roto.frames = 2000;
    roto.runsFps = {50, 50, 50};
    // Three equal runs have no spread, so the interval shrinks to the one value and the cv is 0.
    // The reader must accept low equal to high.
    roto.fps = roto.typical.min = roto.typical.max = roto.low = roto.high = 50;
    roto.typical.cv = 0;
    roto.settled = true;
    roto.disturbed = true;
    // Causes are bits joined with |, and the file holds them as an array of texts. Two at once
    // check that the whole set survives, not just one of them.
    roto.causes = TIME_SLICED | CLOCK_DROP;
    roto.seen = {"worker 0 pass 1: on its CPU 50 % of the time", "worker 1 pass 1: clock 2000 MHz, 16.3 % below "
                 "the run's best 2390 MHz"};
    roto.cpuShare = 0.5;
    r.tests = {blit, roto};
    return r;
}

// A run with every field of the files given a value of its own, known or (with known false)
// not known where a field may be: the files it gives are kept under tests/unit/results_files/,
// written before the writers were driven by formats/results_fields.tsv, so that any change of
// key, nesting, null or number format shows.
RunResults everyFieldRun(bool known) {
    // Begins with the sample, so fields not touched here keep its values in both variants. A
    // change to sampleRun() therefore also changes what the kept files are compared with.
    RunResults r = sampleRun();
    RunContext& c = r.context;
    // A value that is not known has a marker of its own: 0 for clocks and the frame count, an
    // empty string for texts, and -1 where 0 is a real value, as for the load, the cluster's index
    // or the throttle events.
    c.cpuMinKhz = known ? 600000 : 0;
    c.cpuMaxKhz = known ? 1800000 : 0;
    c.governor = known ? "schedutil" : "";
    c.videoDriver = known ? "x11" : "";
    c.frames = known ? 77 : 0;
    c.settleSeconds = 12.5;
    c.busyStart = {0};
    c.loadStart = known ? 1.25 : -1;
    c.loadEnd = known ? 2.75 : -1;
    c.settledSeconds = 3.5;
    c.conditionWarning = known ? "load 3.5 at the start" : "";
    r.device.clockReferenceMhz = known ? 2395.5 : 0;
    r.device.clusterIndex = known ? 1 : -1;
    r.device.clusterMinKhz = known ? 408000 : 0;
    r.device.clusterMaxKhz = known ? 2400000 : 0;
    r.device.clusterCapacity = known ? 1024 : -1;
    r.device.clockLowMhz = known ? 2371.25 : 0;
    r.device.clockHighMhz = known ? 2398.75 : 0;
    r.device.clockBestMhz = known ? 2390.5 : 0;
    r.device.zonesStart = {"bigcore0-thermal 52.6", "gpu-thermal unknown"};
    r.device.zonesEnd = {"bigcore0-thermal 71.4", "gpu-thermal unknown"};
    r.device.firmware = {"under-voltage since boot"};
    c.verification = known ? "failed" : "";
    c.checkpointsDiffering = known ? 2 : 0;
    // One kept file has true here and the other false, so both spellings are compared.
    r.complete = known;
    // Only the first test is varied; the second stays as sampleRun() made it. The reference holds
    // because nothing is added to r.tests afterwards.
    TestResult& t = r.tests[0];
    t.firstFrame = 12;
    t.halfFps[0] = 2999.5;
    t.halfFps[1] = 3001.25;
    t.typical.low = 2900.5;
    t.typical.high = 3050.75;
    t.switchesPerSecond = 12.375;
    t.slowFrameShare = 0.0625;
    t.clockLowMhz = known ? 2371.25 : 0;
    t.clockHighMhz = known ? 2398.75 : 0;
    t.headlineClockMhz = known ? 2390.25 : 0;
    t.runsLeftOut = 2;
    t.cyclesPerFrame = known ? 123456.5 : -1;
    t.khzLow = known ? 800000 : 0;
    t.khzHigh = known ? 1200000 : 0;
    t.temperatureC = known ? 61.5 : -1;
    t.throttleEvents = known ? 3 : -1;
    // These three are 5/16, 7/16 and 17/16, exact in binary, so their decimal text does not depend
    // on rounding.
    t.medianMs = 0.3125;
    t.p95Ms = 0.4375;
    t.maxMs = 1.0625;
    // Filled only in the known variant; in the other one these lists stay empty, which covers how
    // the writer puts an empty list.
    if (known) {
        t.frameTimesMs = {0.3125, 0.25, 1.0625};
        t.frameTimesStride = 3;
        // The same workers, 1 and 3, as the two messages below name.
        t.failedWorkers = {1, 3};
        r.workerFailures = {"worker 1 failed in its pass 1 of 2 (test 0 Blitting Test): exited with status 1",
                            "worker 3 failed in its pass 2 of 2 (test 2 Rotozoomer): gave no result within its "
                            "deadline of 10.3 s: killed"};
    }
    return r;
}

// Binary mode keeps line endings as they are, which a comparison byte for byte needs. A file that
// cannot be opened gives an empty string rather than an exception, so a kept file that is not
// there shows up as a mismatch.
std::string textOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares against stored text instead of reading back, because a writer and a reader changed in
// the same wrong way would still agree with each other.
TEST(BenchcliResults, TheFilesAreThoseOfFormatSixByteForByte) {
    const std::string folder = std::string(BENCH_SOURCE_DIR) + "/tests/unit/results_files/";
    for (bool known : {true, false}) {
        SCOPED_TRACE(known ? "known" : "not known");
        RunResults r = everyFieldRun(known);
        std::string name = known ? "known" : "unknown";
        // The local name json hides the alias for nlohmann::json until the end of the loop body.
        // The header is put before the rows here because the two come from separate functions,
        // while the kept CSV file holds both.
        std::string json = resultsJsonText(r), csv = resultsCsvHeader() + resultsCsvRows(r);
        EXPECT_EQ(json, textOf(folder + name + ".json"));
        EXPECT_EQ(csv, textOf(folder + name + ".csv"));
    }
}

// The table of the format's fields, as its lines: each a list of its cells.
std::vector<std::vector<std::string>> fieldTable() {
    std::istringstream in(textOf(std::string(BENCH_SOURCE_DIR) + "/formats/results_fields.tsv"));
    std::vector<std::vector<std::string>> lines;
    bool names = true;  // the first line not a comment names the columns
    for (std::string line; std::getline(in, line);) {
        // The order of the conditions matters: std::exchange runs only for a line that is neither
        // empty nor a comment. The first such line gets true and is skipped as the column names;
        // from then on the flag is false and lines are kept.
        if (line.empty() || line[0] == '#' || std::exchange(names, false)) continue;
        // Starting with one empty cell makes n tabs give n + 1 cells, so empty cells, also at the
        // end of a line, keep their place and the column numbers used by the tests stay right.
        std::vector<std::string> cells(1);
        for (char ch : line) {
            if (ch == '\t') cells.emplace_back();
            else cells.back().push_back(ch);
        }
        lines.push_back(cells);
    }
    return lines;
}

// Every key of 'doc' that holds no object (an object's keys: "machine/cpu"; a test's:
// "tests[]/...") into 'keys'.
void leafKeys(const json& doc, const std::string& where, std::set<std::string>& keys) {
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        std::string key = where + it.key();
        // Only the tests at the top level are opened up: options has a tests key too, a plain
        // array of numbers, which must be recorded as the single key "options/tests".
        if (it.key() == "tests" && where.empty()) {
            keys.insert(key);
            // All tests share one prefix, so the set ends up with the union of their keys, and a
            // key found in a single test is enough for it to count as written.
            for (const json& t : *it) leafKeys(t, "tests[]/", keys);
        } else if (it->is_object()) {
            // The object's own key is not recorded, only what lies inside it, so an empty object
            // would leave no trace in the set.
            leafKeys(*it, key + "/", keys);
        } else {
            keys.insert(key);
        }
    }
}

// The table is the one description of the files: the writer writes every field the table has
// for format 4 and no other, and the CSV file's columns are the table's, in its order.
TEST(BenchcliResults, TheTableDescribesEveryFieldWritten) {
    std::set<std::string> inTable, written;
    std::string columns;
    for (const std::vector<std::string>& line : fieldTable()) {
        // Must stop the test on failure, not just report it: the cells up to number 9 are indexed
        // below without a further check.
        ASSERT_EQ(line.size(), 11u) << line[0];
        if (line[6] != "-") continue;  // no longer written
        EXPECT_TRUE(inTable.insert(line[0]).second) << line[0] << " twice";
        // Cell 9 is the CSV column's name, or "-" for a field that the CSV file does not have.
        // Because the names are joined in table order, moving a line of the table moves the
        // expected column.
        if (line[9] != "-") columns += (columns.empty() ? "" : ",") + line[9];
    }
    // The known variant is used because it also fills the frame times, failed workers and failure
    // messages.
    leafKeys(json::parse(resultsJsonText(everyFieldRun(true))), "", written);
    // Comparing whole sets catches both directions: a key written without a line in the table, and
    // a line whose key is not written.
    EXPECT_EQ(written, inTable);
    EXPECT_EQ(resultsCsvHeader(), columns + "\n");
}

// A table key's JSON pointer into a file (a test's field in its first test), and its name in
// messages: "tests[]/disturbance/cpu_share" is /tests/0/disturbance/cpu_share,
// "tests[0].disturbance.cpu_share".
void placeOf(std::string key, std::string& pointer, std::string& name) {
    pointer = name = "";
    // rfind with position 0 can match only at the start, so this asks whether the key begins with
    // the prefix. The prefix is 8 characters long, hence the substr(8) below.
    if (key.rfind("tests[]/", 0) == 0) {
        pointer = "/tests/0";
        name = "tests[0].";
        key = key.substr(8);
    }
    // The pointer has to be built before the loop turns the slashes into dots. It could not be
    // made from the name afterwards, since a key may hold a dot itself: data_files/draculf.bin is
    // /data_files/draculf.bin as a pointer but data_files.draculf.bin in messages.
    pointer += "/" + key;
    for (char& ch : key) ch = ch == '/' ? '.' : ch;
    name += key;
}

// The reader is driven by the table: each field written for format 4 given a value of the
// wrong kind, one out of its range, or removed where a file must have it, is refused with a
// message naming it.
TEST(BenchcliResults, TheReaderRefusesWhatTheTableDoesNotAllow) {
    const std::string good = resultsJsonText(everyFieldRun(true));
    // Changes one place in a fresh copy of the good file and returns the reader's message. A null
    // value stands for removing the field, which is not the same as the JSON text "null", a value
    // that some fields allow.
    auto refusal = [&](const std::string& pointer, const char* value) {
        json doc = json::parse(good);
        json::json_pointer where(pointer);
        if (value) doc[where] = json::parse(value);
        else doc[where.parent_pointer()].erase(where.back());
        RunResults r;
        return parseResultsJson("r.json", doc.dump(), r);
    };
    for (const std::vector<std::string>& line : fieldTable()) {
        const std::string &kind = line[2], &range = line[3];
        // Besides fields no longer written, this leaves out the kinds "fixed" and "objects", which
        // do not answer with the common "must be" message tested below.
        if (line[6] != "-" || kind == "fixed" || kind == "objects") continue;
        std::string pointer, name;
        placeOf(line[0], pointer, name);
        SCOPED_TRACE(line[0]);
        // An object is the wrong kind for every field left after the skip. Only the start of the
        // message is compared, as what follows "must be" depends on the kind and range.
        EXPECT_EQ(refusal(pointer, R"({"x": 1})").rfind("r.json: field \"" + name + "\" must be ", 0), 0u);
        if (line[7] == "must") {
            EXPECT_EQ(refusal(pointer, nullptr), "r.json: field \"" + name + "\" is missing");
        }
        // Only ranges written with ".." have two ends to step over, for example "1..65535", where
        // the text after the dots is the highest value.
        if ((kind == "whole" || kind == "number") && range.find("..") != std::string::npos) {
            // Above the highest (a whole number of 64 bits: 2^63), and far below the lowest.
            std::string high = range.substr(range.find("..") + 2);
            // For a whole number one more is enough: 65535 gives 65536. The 64-bit limit is
            // handled as text because adding 1 would overflow long long. Other numbers are doubled
            // plus 1, so 1e6 gives 2000001, which is above any highest value that is not negative.
            std::string above = high == "9223372036854775807" ? "9223372036854775808"
                                : kind == "whole"            ? std::to_string(std::stoll(high) + 1)
                                                             : json(std::stod(high) * 2 + 1).dump();
            for (const std::string& value : {above, std::string("-1e30")})
                EXPECT_EQ(refusal(pointer, value.c_str()).rfind("r.json: field \"" + name + "\" must be a", 0), 0u)
                    << value;
        }
    }
}

// What the reader promises of every file it accepts.
void expectSane(const RunResults& r) {
    // Called for files the reader accepted, also damaged ones, so it may check only what holds for
    // each accepted file and not the sample's own figures.
    EXPECT_TRUE(r.context.width >= 1 && r.context.width <= 65535);
    EXPECT_TRUE(r.context.height >= 1 && r.context.height <= 65535);
    std::set<int> indices;
    std::set<std::string> names;
    // A rate is 0 or lies from 1e-6 to 1e9. A NaN fails all three comparisons and so counts as not
    // sane.
    auto rate = [](double fps) { return fps == 0 || (fps >= 1e-6 && fps <= 1e9); };
    for (const TestResult& t : r.tests) {
        EXPECT_TRUE(t.index >= 0 && t.index < TEST_COUNT) << t.index;
        // insert().second is false if the value was already there, so one call both records the
        // index and finds a duplicate.
        EXPECT_TRUE(indices.insert(t.index).second) << "test " << t.index << " twice";
        EXPECT_TRUE(!t.name.empty() && names.insert(t.name).second) << t.name;
        EXPECT_GE(t.frames, 1);
        // The lower bound is left out on purpose: an interval around a small rate with a wide
        // spread can reach below zero, and the reader allows fps_low95 down to -1e9.
        EXPECT_TRUE(rate(t.fps) && rate(t.high)) << t.fps << " " << t.high;
        EXPECT_LE(t.low, t.high);
        for (double f : t.runsFps) EXPECT_TRUE(rate(f)) << f;
    }
}

TEST(BenchcliResults, WhatRunWritesIsReadBack) {
    RunResults written = sampleRun(), read;
    // An empty message means the file was read. Without that the comparisons below would say
    // nothing, so the test stops here.
    ASSERT_EQ(parseResultsJson("r.json", resultsJsonText(written), read), "");
    const RunContext &a = written.context, &b = read.context;
    EXPECT_EQ(b.profile, a.profile);
    EXPECT_EQ(b.width, a.width);
    EXPECT_EQ(b.height, a.height);
    EXPECT_EQ(b.cpuModel, a.cpuModel);
    EXPECT_EQ(b.version, a.version);
    EXPECT_EQ(b.date, a.date);
    EXPECT_EQ(b.label, a.label);
    EXPECT_EQ(b.mode, a.mode);
    EXPECT_EQ(b.sdlLinked, a.sdlLinked);
    // sampleRun() sets no video driver: the file holds null for it and the reader gives back an
    // empty string.
    EXPECT_EQ(b.videoDriver, "");
    EXPECT_EQ(b.tests, a.tests);
    EXPECT_EQ(b.frames, 0);
    EXPECT_EQ(b.scale, 1.0);
    EXPECT_EQ(b.minSeconds, 0.5);
    EXPECT_EQ(b.repeat, 3);
    EXPECT_EQ(b.textureSha256, a.textureSha256);
    EXPECT_EQ(b.modelSha256, a.modelSha256);
    EXPECT_EQ(b.verification, "passed");
    // Files of the present format do not carry the calibration loop's best, so it must stay at 0,
    // the marker for not known. The version 5 test below covers the files that have it.
    EXPECT_EQ(b.sentinelBestMs, 0);
    const RunDevice &x = written.device, &y = read.device;
    EXPECT_EQ(y.clusterIndex, x.clusterIndex);
    EXPECT_EQ(y.clusterCpus, x.clusterCpus);
    EXPECT_EQ(y.clusterKind, x.clusterKind);
    EXPECT_EQ(y.clusterMinKhz, x.clusterMinKhz);
    EXPECT_EQ(y.clusterMaxKhz, x.clusterMaxKhz);
    EXPECT_EQ(y.clusterCapacity, x.clusterCapacity);
    EXPECT_EQ(y.clusters, x.clusters);
    EXPECT_EQ(y.workerCpus, x.workerCpus);
    EXPECT_EQ(y.clockBestMhz, x.clockBestMhz);
    EXPECT_EQ(y.clockReferenceMhz, 0);
    EXPECT_EQ(y.clockLowMhz, x.clockLowMhz);
    EXPECT_EQ(y.clockHighMhz, x.clockHighMhz);
    EXPECT_FALSE(read.complete);
    // Checked before the loop, which indexes both entries.
    ASSERT_EQ(read.tests.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        const TestResult &s = written.tests[i], &t = read.tests[i];
        EXPECT_EQ(t.index, s.index);
        EXPECT_EQ(t.name, s.name);
        EXPECT_EQ(t.frames, s.frames);
        // Exact equality of doubles is intended: the writer must give enough digits for the same
        // value to come back, also for 0.0333, which binary cannot hold exactly.
        EXPECT_EQ(t.fps, s.fps);
        EXPECT_EQ(t.low, s.low);
        EXPECT_EQ(t.high, s.high);
        EXPECT_EQ(t.typical.cv, s.typical.cv);
        EXPECT_EQ(t.runsFps, s.runsFps);
        EXPECT_EQ(t.typical.median, s.typical.median);
        EXPECT_EQ(t.settled, s.settled);
        EXPECT_EQ(t.disturbed, s.disturbed);
        EXPECT_EQ(t.causes, s.causes);
        EXPECT_EQ(t.cpuShare, s.cpuShare);
        EXPECT_EQ(t.workerFps, s.workerFps);
        EXPECT_EQ(t.workerUsed, s.workerUsed);
        EXPECT_EQ(t.clockLowMhz, s.clockLowMhz);
        EXPECT_EQ(t.clockHighMhz, s.clockHighMhz);
        EXPECT_EQ(t.workersClockMhz, s.workersClockMhz);
        EXPECT_EQ(t.seen, s.seen);
    }
    expectSane(read);
    // Not known: null in the file, read back as not known.
    RunResults unknown = everyFieldRun(false), back;
    ASSERT_EQ(parseResultsJson("r.json", resultsJsonText(unknown), back), "");
    // Not known must come back as the marker each field uses in memory: -1 for the index and
    // capacity, where 0 is valid, and 0 for the clocks.
    EXPECT_EQ(back.device.clusterIndex, -1);
    EXPECT_EQ(back.device.clusterCapacity, -1);
    EXPECT_EQ(back.device.clusterMaxKhz, 0);
    EXPECT_EQ(back.device.clockReferenceMhz, 0);
    EXPECT_EQ(back.device.clockBestMhz, 0);
    EXPECT_EQ(back.device.zonesEnd, unknown.device.zonesEnd);
    EXPECT_EQ(back.device.firmware, unknown.device.firmware);
    EXPECT_EQ(back.tests[0].clockLowMhz, 0);
}

TEST(BenchcliResults, FilesOfVersionFiveAreRead) {
    // The calibration loop's best and kept best, each test's slowdown; no cluster, no clock.
    json doc = json::parse(resultsJsonText(sampleRun()));
    // Built by editing today's output rather than from a stored file: the version is lowered, the
    // keys version 5 did not have are removed, and those it had are added. A new field in the
    // format may need removing here as well.
    doc["format_version"] = 5;
    for (const char* key : {"cluster", "clusters", "worker_cpus", "clock", "heat"}) doc.erase(key);
    doc["sentinel_best_ms"] = 0.4;
    doc["sentinel_reference_ms"] = nullptr;
    for (json& t : doc["tests"]) {
        for (const char* key : {"clock_low_mhz", "clock_high_mhz", "workers_clock_mhz", "seen"}) t.erase(key);
        t["disturbance"]["sentinel_slowdown"] = 1.25;
        // A braced list of strings becomes a JSON array, here with one entry, and it replaces the
        // causes the sample had. That is why exactly SLOW_CORE is expected below.
        t["causes"] = {"slow core"};
    }
    RunResults r;
    ASSERT_EQ(parseResultsJson("old.json", doc.dump(), r), "");
    EXPECT_EQ(r.context.sentinelBestMs, 0.4);
    EXPECT_EQ(r.context.sentinelReferenceMs, 0);
    EXPECT_EQ(r.device.clockBestMhz, 0);
    EXPECT_EQ(r.device.clusterIndex, -1);
    ASSERT_EQ(r.tests.size(), 2u);
    EXPECT_EQ(r.tests[0].sentinelSlowdown, 1.25);
    EXPECT_EQ(r.tests[0].causes, SLOW_CORE);
    // Its fields as its version has them: the calibration loop must be there, five causes at
    // the most.
    json missing = doc;
    missing.erase("sentinel_best_ms");
    EXPECT_EQ(parseResultsJson("old.json", missing.dump(), r), "old.json: field \"sentinel_best_ms\" is missing");
    json six = doc;
    // All six causes at once. Version 5 allows five, so this list is refused there, while the same
    // list is accepted in format 6 further down.
    six["tests"][0]["causes"] = {"time-sliced", "slow core", "frequency drop", "throttled", "slow machine",
                                 "clock drop"};
    // Compared by its start only, because the message goes on to quote the value refused.
    EXPECT_EQ(parseResultsJson("old.json", six.dump(), r).rfind(
                  "old.json: field \"tests[0].causes\" must be an array of at most 5 entries", 0),
              0u);
    // A file of format 6 with every cause there is.
    json all = json::parse(resultsJsonText(sampleRun()));
    all["tests"][0]["causes"] = six["tests"][0]["causes"];
    ASSERT_EQ(parseResultsJson("new.json", all.dump(), r), "");
    // Each text of the file must map to its own bit; equality with all six joined shows that none
    // is dropped.
    EXPECT_EQ(r.tests[0].causes, TIME_SLICED | SLOW_CORE | FREQUENCY_DROP | THROTTLED | SLOW_MACHINE | CLOCK_DROP);
}

TEST(BenchcliResults, FilesOfVersionTwoAreRead) {
    // The median of the runs was the only figure; a test could be noisy.
    json doc = json::parse(resultsJsonText(sampleRun()));
    doc["format_version"] = 2;
    for (const char* key : {"headline_figure", "conditions", "sentinel_best_ms"}) doc.erase(key);
    for (json& t : doc["tests"]) {
        for (const char* key : {"typical_fps", "unsettled", "disturbed", "causes", "disturbance"}) t.erase(key);
        // True for the first test (index 0) and false for the second (index 2), so the flag is
        // seen to be read for each test.
        t["noisy"] = t["index"] == 0;
    }
    RunResults r;
    ASSERT_EQ(parseResultsJson("old.json", doc.dump(), r), "");
    ASSERT_EQ(r.tests.size(), 2u);
    EXPECT_TRUE(r.tests[0].noisy);
    EXPECT_FALSE(r.tests[1].noisy);
    // With typical_fps gone the median is taken from fps, 3000. The sample's own median of 2950
    // would mean that the wrong figure was used.
    EXPECT_EQ(r.tests[0].typical.median, 3000);
    EXPECT_FALSE(r.tests[1].disturbed);
    EXPECT_EQ(r.context.sentinelBestMs, 0);
}

// Version 1 files have no format_version, and its absence is what marks them.
TEST(BenchcliResults, FilesOfVersionOneAreRead) {
    // No spread, no mode: one figure a test, its own interval.
    const char* text = R"({"format": "bench565-results", "profile": "handheld", "width": 320, "height": 240,
        "machine": {"cpu": "A cpu"}, "build": {"version": "v1"}, "date": "2026-01-01T00:00:00Z", "mode": 7,
        "tests": [{"index": 6, "name": "3D Bunny", "frames": 10, "fps": 4.0}]})";
    RunResults r;
    // The mode of 7 would be refused in a newer file. Here it must be ignored, because fields are
    // judged by what the file's own version has, and the mode stays empty.
    ASSERT_EQ(parseResultsJson("old.json", text, r), "");
    EXPECT_EQ(r.context.mode, "");
    EXPECT_TRUE(r.complete);
    ASSERT_EQ(r.tests.size(), 1u);
    EXPECT_EQ(r.tests[0].index, 6);
    // With no interval in the file both bounds take the fps itself, so low <= high holds for old
    // files too.
    EXPECT_EQ(r.tests[0].low, 4.0);
    EXPECT_EQ(r.tests[0].high, 4.0);
    EXPECT_TRUE(r.tests[0].runsFps.empty());
}

// One field of the sample file changed (or removed, for a null value): the message.
TEST(BenchcliResults, EveryBadFieldIsNamed) {
    struct Case {
        const char* pointer;
        const char* value;  // JSON text; null removes the field
        std::string message;
    };
    // The start of each message, the file's name, is added when comparing; these pieces hold only
    // what follows it, and those shared by several cases are written once.
    const std::string notOurs = " is not a results file of this benchmark (no \"format\": \"bench565-results\")";
    const std::string versions = "; this command reads versions 1 to 6";
    const std::string newer = versions + " (it was written by a newer version of the command)";
    // A rate of 0 is allowed but a tiny one is not, which is why 1e-300 appears among the refused
    // values.
    const std::string rate = " must be 0 or a number from 1e-06 to 1e+09, not ";
    // Many values sit just beyond a limit or would pass if cut to 32 bits: 4294967616 is 2^32 +
    // 320 and would become a width of 320, and 4294967296 would become test 0. Others are fine
    // alone but clash with the sample, such as index 2, which the second test has, or a low of
    // 3300 above the high of 3248.5. Long values are cut short with "..." in the message.
    const Case cases[] = {
        {"/format", "3", notOurs},
        {"/format", "null", notOurs},
        {"/format", R"(["bench565-results"])", notOurs},
        {"/format", R"("bench565")", notOurs},
        {"/format", nullptr, notOurs},
        {"/format_version", "7", (" is of format version 7" + newer)},
        // 2^32 + 2: read as a 32-bit int it would pass for version 2.
        {"/format_version", "4294967298", (" is of format version 4294967298" + newer)},
        {"/format_version", "18446744073709551615", (" is of format version 18446744073709551615" + newer)},
        {"/format_version", "0", (" is of format version 0" + versions)},
        {"/format_version", "-4294967294", (" is of format version -4294967294" + versions)},
        {"/format_version", "2.5", ": field \"format_version\" must be a whole number, not 2.5"},
        {"/format_version", R"("2")", ": field \"format_version\" must be a whole number, not \"2\""},
        {"/format_version", "null", ": field \"format_version\" must be a whole number, not null"},
        {"/profile", "7", ": field \"profile\" must be a string, not 7"},
        {"/profile", nullptr, ": field \"profile\" is missing"},
        {"/width", "1e300", ": field \"width\" must be a whole number from 1 to 65535, not 1e+300"},
        {"/width", "-320", ": field \"width\" must be a whole number from 1 to 65535, not -320"},
        {"/width", "0", ": field \"width\" must be a whole number from 1 to 65535, not 0"},
        {"/width", "4294967616", ": field \"width\" must be a whole number from 1 to 65535, not 4294967616"},
        {"/height", "240.5", ": field \"height\" must be a whole number from 1 to 65535, not 240.5"},
        {"/machine", "[]", ": field \"machine\" must be an object, not []"},
        {"/machine/cpu", "null", ": field \"machine.cpu\" must be a string, not null"},
        {"/build/version", nullptr, ": field \"build.version\" is missing"},
        {"/date", "{}", ": field \"date\" must be a string, not {}"},
        {"/mode", R"("fast")", ": field \"mode\" must be \"headless\" or \"window\", not \"fast\""},
        {"/sdl/video_driver", "3", ": field \"sdl.video_driver\" must be a string or null, not 3"},
        {"/options/tests", "[0, 0]", ": test 0 is twice in \"options.tests\""},
        {"/options/tests", "[7]", ": field \"options.tests[0]\" must be a whole number from 0 to 6, not 7"},
        {"/options/tests", "{}", ": field \"options.tests\" must be an array of at most 7 entries, not {}"},
        {"/options/frames", "0",
         ": field \"options.frames\" must be a whole number from 1 to 2147483647 or null, not 0"},
        {"/options/frames", "2147483648",
         ": field \"options.frames\" must be a whole number from 1 to 2147483647 or null, not 2147483648"},
        {"/options/scale", "0", ": field \"options.scale\" must be a number above 0 and at most 1, not 0"},
        {"/options/scale", "1.5", ": field \"options.scale\" must be a number above 0 and at most 1, not 1.5"},
        {"/options/min_seconds", "-1", ": field \"options.min_seconds\" must be a number from 0 to 3600, not -1"},
        {"/options/repeat", "1001", ": field \"options.repeat\" must be a whole number from 1 to 1000, not 1001"},
        {"/data_files/draculf.bin", "false", ": field \"data_files.draculf.bin\" must be a string, not false"},
        {"/verification/result", R"("maybe")",
         ": field \"verification.result\" must be \"passed\" or \"failed\" or null, not \"maybe\""},
        {"/verification/checkpoints_differing", "-1",
         ": field \"verification.checkpoints_differing\" must be a whole number from 0 to 100000, not -1"},
        {"/complete", R"("yes")", ": field \"complete\" must be true or false, not \"yes\""},
        {"/tests", "{}", ": field \"tests\" must be an array of at most 7 entries, not {}"},
        {"/tests", "[0, 0, 0, 0, 0, 0, 0, 0]",
         ": field \"tests\" must be an array of at most 7 entries, not [0,0,0,0,0,0,0,0]"},
        {"/tests/0", "3", ": field \"tests[0]\" must be an object, not 3"},
        {"/tests/0/index", "4294967296",
         ": field \"tests[0].index\" must be a whole number from 0 to 6, not 4294967296"},
        {"/tests/0/index", "-1", ": field \"tests[0].index\" must be a whole number from 0 to 6, not -1"},
        {"/tests/0/index", "2", ": tests[0] and tests[1] are both test 2"},
        {"/tests/1/name", R"("Blitting Test")", ": tests[0] and tests[1] are both named \"Blitting Test\""},
        {"/tests/0/name", R"("")", ": field \"tests[0].name\" is empty"},
        {"/tests/0/frames", "0", ": field \"tests[0].frames\" must be a whole number from 1 to 2147483647, not 0"},
        {"/tests/0/fps", "-1", (": field \"tests[0].fps\"" + rate + "-1")},
        {"/tests/0/fps", "1e300", (": field \"tests[0].fps\"" + rate + "1e+300")},
        {"/tests/0/fps", "1e-300", (": field \"tests[0].fps\"" + rate + "1e-300")},
        {"/tests/0/fps", "null", (": field \"tests[0].fps\"" + rate + "null")},
        {"/tests/0/fps", R"("fast")", (": field \"tests[0].fps\"" + rate + "\"fast\"")},
        {"/tests/0/runs_fps", "[]", ": field \"tests[0].runs_fps\" must be an array of 1 to 100000 entries, not []"},
        {"/tests/0/runs_fps/1", "-5", (": field \"tests[0].runs_fps[1]\"" + rate + "-5")},
        {"/tests/0/fps_low95", "1e10",
         ": field \"tests[0].fps_low95\" must be a number from -1e+09 to 1e+09, not 10000000000.0"},
        {"/tests/0/fps_low95", "3300", ": field \"tests[0].fps_low95\" is above \"tests[0].fps_high95\""},
        {"/tests/0/cv", "-0.1", ": field \"tests[0].cv\" must be a number from 0 to 1000, not -0.1"},
        {"/tests/1/fps_high95", nullptr, ": field \"tests[1].fps_high95\" is missing"},
        {"/tests/0/typical_fps", "-2", (": field \"tests[0].typical_fps\"" + rate + "-2")},
        {"/tests/0/unsettled", "1", ": field \"tests[0].unsettled\" must be true or false, not 1"},
        {"/tests/1/disturbed", nullptr, ": field \"tests[1].disturbed\" is missing"},
        {"/tests/1/causes/0", R"("cosmic rays")", ": field \"tests[1].causes[0]\" must be a known cause, not \"cosmic rays\""},
        {"/tests/1/causes", R"(["a", "b", "c", "d", "e", "f", "g"])",
         ": field \"tests[1].causes\" must be an array of at most 6 entries, not [\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\"]"},
        {"/tests/0/workers_fps/3", "-1", (": field \"tests[0].workers_fps[3]\"" + rate + "-1")},
        {"/tests/0/workers_used/1", "0", ": field \"tests[0].workers_used[1]\" must be true or false, not 0"},
        {"/tests/0/workers_used", "[true]", ": field \"tests[0].workers_used\" does not match \"tests[0].workers_fps\""},
        {"/tests/0/disturbance/cpu_share", "-0.5",
         ": field \"tests[0].disturbance.cpu_share\" must be a number from 0 to 100, not -0.5"},
        {"/clock/best_mhz", R"("fast")", ": field \"clock.best_mhz\" must be a number from 0 to 1e+06, not \"fast\""},
        {"/clock", "3", ": field \"clock\" must be an object, not 3"},
        {"/cluster/index", "65536", ": field \"cluster.index\" must be a whole number from 0 to 65535 or null, not 65536"},
        {"/cluster/cpus", nullptr, ": field \"cluster.cpus\" is missing"},
        {"/worker_cpus/1", "5", ": field \"worker_cpus[1]\" must be a string, not 5"},
        {"/heat/firmware", R"(["a","b","c","d","e","f","g","h","i","j","k","l","m","n","o","p","q"])",
         ": field \"heat.firmware\" must be an array of at most 16 entries, not [\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",..."},
        {"/tests/0/workers_clock_mhz/0", "-1",
         ": field \"tests[0].workers_clock_mhz[0]\" must be a number from 0 to 1e+06, not -1"},
        {"/tests/0/seen/0", "null", ": field \"tests[0].seen[0]\" must be a string, not null"},
        {"/tests/0/clock_low_mhz", "1e7", ": field \"tests[0].clock_low_mhz\" must be a number from 0 to 1e+06, not 10000000.0"},
        // Text from the file is shown with its control characters escaped.
        {"/format_version", "\"\\u001b[2J\"",
         ": field \"format_version\" must be a whole number, not \"\\u001b[2J\""},
        {"/profile", "[\"\u009b31m\"]", ": field \"profile\" must be a string, not [\"\\xc2\\x9b31m\"]"},
    };
    for (const Case& c : cases) {
        // Parsed anew for each case, so that one change cannot hide or cause the message of the
        // next.
        json doc = json::parse(resultsJsonText(sampleRun()));
        json::json_pointer where(c.pointer);
        // The null pointer removes the key through its parent, since an element cannot erase
        // itself; the text "null" instead stores a JSON null and gives a different message.
        if (c.value)
            doc[where] = json::parse(c.value);
        else
            doc[where.parent_pointer()].erase(where.back());
        RunResults r;
        EXPECT_EQ(parseResultsJson("r.json", doc.dump(), r), std::string("r.json") + c.message)
            << c.pointer << " = " << (c.value ? c.value : "(removed)");
        // A refused file must leave no tests behind, even when the bad field is in the second test
        // and the first was fine, so that a caller cannot take half a file for a result.
        EXPECT_TRUE(r.tests.empty());
    }
}

TEST(BenchcliResults, TextThatIsNoResultsFile) {
    struct Case {
        // A std::string and not a plain C string, because one case contains a zero byte: 30
        // characters of valid JSON and the zero as the 31st, which must not be taken for the end
        // of the text.
        std::string text;
        std::string message;
    };
    const std::string notOurs = " is not a results file of this benchmark (no \"format\": \"bench565-results\")";
    // Deep enough that a parser or destructor working by recursion could run out of stack, so the
    // refusal has to come from the count of levels.
    const std::string nested(100000, '[');
    // The nesting is counted before the text is parsed (formats/results_files.json: 64 levels).
    const std::string tooDeep = " is not valid JSON (nested deeper than 64 levels)";
    // The UTF-8 byte order mark. One at the start is skipped, while a second one, or one with
    // nothing after it, makes the text invalid.
    const std::string bom = "\xEF\xBB\xBF";
    // The cases at 64 and 65 brackets fix the limit on both sides: 64 levels get as far as the
    // check for the format, 65 do not. The 100 brackets inside a string must not count, and the
    // escaped quote after them must not be taken for the end of that string.
    const Case cases[] = {
        {"", " is not valid JSON (it is empty)"},
        {"{", " is not valid JSON"},
        {"{\"format\": \"bench565-results\",}", " is not valid JSON"},
        {"{\"format\": \"bench565-results\", \"width\": NaN}", " is not valid JSON"},
        {"{\"format\": \"bench565-results\", \"width\": 1e400}", " is not valid JSON"},
        {"{\"format\": \"bench565-results\", \"cpu\": \"\xff\"}", " is not valid JSON"},
        {nested, tooDeep},
        {nested + std::string(100000, ']'), tooDeep},
        {std::string(64, '[') + std::string(64, ']'), notOurs},
        {std::string(65, '[') + std::string(65, ']'), tooDeep},
        {"[\"" + std::string(100, '[') + "\\\"\"]", notOurs},
        {bom + "{\"format\": \"bench565-results\"}", ": field \"profile\" is missing"},
        {bom + bom + "{\"format\": \"bench565-results\"}", " is not valid JSON"},
        {bom, " is not valid JSON"},
        {std::string("{\"format\": \"bench565-results\"}\0", 31), " is not valid JSON"},
        {"{\"format\": \"bench565-results\", \"label\": \"\\ud800\"}", " is not valid JSON"},
        {"[]", notOurs},
        {"\"bench565-results\"", notOurs},
        {"{\"format\": \"bench565-results\"}", ": field \"profile\" is missing"},
    };
    for (const Case& c : cases) {
        RunResults r;
        // Only the first 60 characters are shown on failure, since some texts are 200000
        // characters long.
        EXPECT_EQ(parseResultsJson("r.json", c.text, r), std::string("r.json") + c.message) << c.text.substr(0, 60);
    }
}

// Hostile variations of a good file: every prefix, bytes overwritten here and there, every
// number replaced by extreme ones. Each is refused with a message naming the file, or read
// into figures within the ranges the reader promises; none may throw.
TEST(BenchcliResults, DamagedFilesAreRefusedOrSane) {
    const std::string good = resultsJsonText(sampleRun());
    int refused = 0, read = 0;
    // Either outcome is fine for a single text. What is checked is that an accepted file is sane,
    // and that a refusal starts with the file's name and stays on one line, even though it may
    // quote bytes from the file.
    auto check = [&](const std::string& text) {
        RunResults r;
        std::string message = parseResultsJson("r.json", text, r);
        if (message.empty()) {
            expectSane(r);
            read++;
        } else {
            EXPECT_EQ(message.compare(0, 6, "r.json"), 0) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            refused++;
        }
    };
    // Starts with the empty text and stops one byte short of the whole file.
    for (size_t n = 0; n < good.size(); n++) check(good.substr(0, n));
    const char bytes[] = {'\0', '"', '{', '}', '[', ']', ',', ':', '-', '9', '0', 'e', '.', '\\', '\xff', '\x1b'};
    // A fixed seed gives the same damaged texts on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int k = 0; k < 3000; k++) {
        std::string text = good;
        // One, two or three bytes in turn: k = 0 changes one, k = 1 two, k = 2 three, and k = 3
        // one again.
        for (int changes = 0; changes < 1 + k % 3; changes++) {
            // Unsigned arithmetic wraps modulo 2^32, which is defined behaviour and is what this
            // kind of generator needs.
            seed = seed * 1664525u + 1013904223u;
            // The lowest bits of such a generator repeat after a few steps, so they are not used.
            // The 16 entries of bytes take bits 4 to 7 and the position takes bits 8 and up, so
            // the two choices do not share bits.
            text[(seed >> 8) % text.size()] = bytes[(seed >> 4) % sizeof bytes];
        }
        check(text);
    }
    // Values around the limits of the integer and floating types: 2^31, 2^32, the lowest signed
    // and highest unsigned 64-bit numbers, 2^64, which fits neither, and 1e-320, below the normal
    // range of a double.
    const char* numbers[] = {"-1", "0", "1e308", "-1e308", "1e-320", "0.5", "2147483648", "4294967296",
                             "-9223372036854775808", "18446744073709551615", "18446744073709551616"};
    for (size_t at = 0; at < good.size(); at++) {
        // A digit or minus after a space begins a number in the written text. The test of at > 0
        // must come before good[at - 1], and the cast is needed because isdigit is undefined for
        // negative char values. Digits after a space inside a string match as well, such as the 7
        // of "board 7"; replacing up to the next separator then also removes the closing quote.
        bool starts = (isdigit((unsigned char)good[at]) || good[at] == '-') && at > 0 && good[at - 1] == ' ';
        if (!starts) continue;
        // Each match needs one of these characters somewhere after it: with none found, end would
        // be npos and the substr(end) below would throw.
        size_t end = good.find_first_of(",\n]", at);
        for (const char* number : numbers) check(good.substr(0, at) + number + good.substr(end));
    }
    // Both outcomes must have occurred; if every text were refused, the checks on accepted files
    // would never have run.
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
}

TEST(BenchcliResults, BytesOutsideUtf8FromTheSystemDoNotStopTheFile) {
    RunResults r = sampleRun();
    // The escape \xfe ends at the space. Directly before the C it would take that letter as
    // another hexadecimal digit.
    r.context.cpuModel = "Bad \xff\xfe CPU";
    r.context.label = "caf\xc3";  // a sequence cut short
    std::string text;
    // By default nlohmann's dump() throws on bytes that are not UTF-8, so the writer has to
    // replace them for a run's results not to be lost over an odd CPU name.
    ASSERT_NO_THROW(text = resultsJsonText(r));
    RunResults back;
    ASSERT_EQ(parseResultsJson("r.json", text, back), "");
    // EF BF BD is U+FFFD, the replacement character: one for each of the two stray bytes here, and
    // a single one for the sequence cut short in the label.
    EXPECT_EQ(back.context.cpuModel, "Bad \xEF\xBF\xBD\xEF\xBF\xBD CPU");
    EXPECT_EQ(back.context.label, "caf\xEF\xBF\xBD");
}

}  // namespace
