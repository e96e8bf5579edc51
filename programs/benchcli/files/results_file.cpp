#include "programs/benchcli/files/results_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <nlohmann/json.hpp>

#include "bench/schedule.h"
#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/files/output_file.h"
#include "programs/benchcli/text/utf8.h"

using nlohmann::json;

static const char* const FORMAT_NAME = "bench565-results";
// 2 added the label, operating system, memory, CPU frequency, SDL, mode, options, data files,
// the checkpoint check and "complete"; 3 made "fps" the headline figure of undisturbed passes
// over worker processes, with the typical figure, the disturbance measured and the run
// conditions beside it; 4 took the headline from the fastest half of the workers, added the
// calibration loop's kept best ("sentinel_reference_ms") and the cause "slow machine". Files
// of versions 1 to 3 are still read.
static const int FORMAT_VERSION = 4;

const char* const HEADLINE_FIGURE =
    "per worker, per frame number the fastest time over its undisturbed passes, summed; the mean over the fastest "
    "half of the workers";

// A measurement that may be missing as JSON: null where it is.
static json orNull(double x, bool known) { return known ? json(x) : json(); }

// Larger files are refused unread: a results file of seven tests is a few kilobytes, and a CSV
// file of rows from thousands of runs a few megabytes.
static const size_t RESULTS_FILE_LIMIT = 16 << 20;
static const size_t CSV_FILE_LIMIT = 64 << 20;

std::string resultsJsonText(const RunResults& r) {
    // Built field by field rather than from nested initializer lists, which take the compiler
    // many times longer; the keys are written sorted either way.
    const RunContext& c = r.context;
    json doc = json::object();
    doc["format"] = FORMAT_NAME;
    doc["format_version"] = FORMAT_VERSION;
    doc["profile"] = c.profile;
    doc["width"] = c.width;
    doc["height"] = c.height;
    doc["label"] = c.label;
    doc["mode"] = c.mode;
    json& machine = doc["machine"];
    machine["cpu"] = c.cpuModel;
    machine["cores"] = c.cores;
    machine["kernel"] = c.kernel;
    machine["os"] = c.os;
    machine["memory_bytes"] = c.memoryBytes;
    machine["cpu_min_khz"] = c.cpuMinKhz ? json(c.cpuMinKhz) : json();
    machine["cpu_max_khz"] = c.cpuMaxKhz ? json(c.cpuMaxKhz) : json();
    machine["governor"] = c.governor.empty() ? json() : json(c.governor);
    json& build = doc["build"];
    build["compiler"] = c.compiler;
    build["flags"] = c.flags;
    build["build_type"] = c.buildType;
    build["version"] = c.version;
    json& sdl = doc["sdl"];
    sdl["compiled"] = c.sdlCompiled;
    sdl["linked"] = c.sdlLinked;
    sdl["video_driver"] = c.videoDriver.empty() ? json() : json(c.videoDriver);
    json& options = doc["options"];
    options["tests"] = c.tests;
    options["frames"] = c.frames ? json(c.frames) : json();
    options["scale"] = c.scale;
    options["min_seconds"] = c.minSeconds;
    options["repeat"] = c.repeat;
    options["workers"] = c.workers;
    options["max_workers"] = c.maxWorkers;
    options["tolerance"] = c.tolerance;
    options["settle_seconds"] = c.settleSeconds;
    json& dataFiles = doc["data_files"];
    dataFiles["draculf.bin"] = c.textureSha256;
    dataFiles["bunnybig.3do"] = c.modelSha256;
    json& verification = doc["verification"];
    verification["result"] = c.verification.empty() ? json() : json(c.verification);
    verification["checkpoints_differing"] = c.checkpointsDiffering;
    doc["date"] = c.date;
    doc["complete"] = r.complete;
    doc["headline_figure"] = HEADLINE_FIGURE;
    json& conditions = doc["conditions"];
    conditions["affinity"] = c.affinity;
    conditions["load_start"] = orNull(c.loadStart, c.loadStart >= 0);
    conditions["load_end"] = orNull(c.loadEnd, c.loadEnd >= 0);
    conditions["busy_cpus_start"] = c.busyStart;
    conditions["busy_cpus_end"] = c.busyEnd;
    conditions["settled_seconds"] = c.settledSeconds;
    conditions["warning"] = c.conditionWarning.empty() ? json() : json(c.conditionWarning);
    doc["sentinel_best_ms"] = c.sentinelBestMs;
    doc["sentinel_reference_ms"] = orNull(c.sentinelReferenceMs, c.sentinelReferenceMs > 0);
    json tests = json::array();
    for (const TestResult& t : r.tests) {
        json test = json::object();
        test["index"] = t.index;
        test["name"] = t.name;
        test["first_frame"] = t.firstFrame;
        test["frames"] = t.frames;
        test["frames_drawn"] = t.framesDrawn;
        test["seconds"] = t.seconds;
        test["fps"] = t.fps;
        test["fps_low95"] = t.fpsLow;
        test["fps_high95"] = t.fpsHigh;
        test["workers_fps"] = t.workersFps;
        test["workers_used"] = t.workersUsed;
        test["halves_fps"] = json::array();
        test["halves_fps"].push_back(t.halvesFps[0]);
        test["halves_fps"].push_back(t.halvesFps[1]);
        test["unsettled"] = t.unsettled;
        test["typical_fps"] = t.typicalFps;
        test["typical_low95"] = t.typicalLow;
        test["typical_high95"] = t.typicalHigh;
        test["runs_fps"] = t.runsFps;
        test["fps_min"] = t.fpsMin;
        test["fps_max"] = t.fpsMax;
        test["cv"] = t.cv;
        test["median_ms"] = t.medianMs;
        test["p95_ms"] = t.p95Ms;
        test["max_ms"] = t.maxMs;
        test["disturbed"] = t.disturbed;
        test["causes"] = t.causes;
        json& disturbance = test["disturbance"];
        disturbance["cpu_share"] = t.cpuShare;
        disturbance["involuntary_switches_per_second"] = t.switchesPerSecond;
        disturbance["slow_frame_share"] = t.slowFrameShare;
        disturbance["sentinel_slowdown"] = t.sentinelSlowdown;
        disturbance["runs_left_out"] = t.runsLeftOut;
        disturbance["cycles_per_frame"] = orNull(t.cyclesPerFrame, t.cyclesPerFrame >= 0);
        disturbance["khz_low"] = t.khzLow ? json(t.khzLow) : json();
        disturbance["khz_high"] = t.khzHigh ? json(t.khzHigh) : json();
        disturbance["temperature_c"] = orNull(t.temperatureC, t.temperatureC >= 0);
        disturbance["throttle_events"] = t.throttleEvents >= 0 ? json(t.throttleEvents) : json();
        tests.push_back(std::move(test));
    }
    // Only runs that asked for them carry the frame times, which make a file many times longer.
    for (size_t i = 0; i < r.tests.size(); i++)
        if (!r.tests[i].frameTimesMs.empty()) {
            tests[i]["frame_times_ms"] = r.tests[i].frameTimesMs;
            tests[i]["frame_times_stride"] = r.tests[i].frameTimesStride;
        }
    doc["tests"] = tests;
    // The strings from the system are made valid UTF-8 where they are read; a byte that is not
    // would be replaced here rather than stop the dump.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void writeResultsJson(const std::string& path, const RunResults& r) { writeWholeFile(path, resultsJsonText(r)); }

// A CSV field of text, quoted when it holds a comma, a quote or a line break. Text that a
// spreadsheet would take for a formula (a first character = + - @, a tab or a carriage
// return: a label "=1+1", the flags "-O3 ...") gets a leading apostrophe, as the report's
// CSV files have it.
static std::string csvField(const std::string& text) {
    std::string s = text;
    if (!s.empty() && strchr("=+-@\t\r", s[0])) s.insert(0, 1, '\'');
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string quoted = "\"";
    for (char ch : s) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return quoted + "\"";
}

std::string resultsCsvHeader() {
    return "profile,width,height,cpu,cores,kernel,compiler,flags,build_type,version,date,complete,"
           "label,mode,os,memory_bytes,cpu_min_khz,cpu_max_khz,governor,sdl_compiled,sdl_linked,video_driver,"
           "option_frames,option_scale,option_min_seconds,option_repeat,option_workers,option_max_workers,"
           "option_tolerance,option_settle_seconds,draculf_sha256,bunnybig_sha256,verification,"
           "affinity,load_start,load_end,busy_cpus_start,busy_cpus_end,sentinel_best_ms,"
           "test_index,test_name,first_frame,frames,runs,frames_drawn,seconds,fps,fps_low95,fps_high95,"
           "typical_fps,fps_min,fps_max,cv,unsettled,disturbed,causes,cpu_share,involuntary_switches_per_second,"
           "slow_frame_share,sentinel_slowdown,median_ms,p95_ms,max_ms\n";
}

static std::string cpuList(const std::vector<int>& cpus) {
    std::string text;
    for (int c : cpus) {
        if (!text.empty()) text += ' ';
        text += std::to_string(c);
    }
    return text;
}

// A count where 0 stands for "not known" (or, for --frames, "no limit", null in the JSON file):
// an empty field, as a spreadsheet reads no value.
static std::string known(long long n) { return n ? std::to_string(n) : std::string(); }

std::string resultsCsvRows(const RunResults& r) {
    const RunContext& c = r.context;
    std::ostringstream out;
    char numbers[512], conditions[128];
    snprintf(conditions, sizeof conditions, "%.2f,%.2f", c.loadStart, c.loadEnd);
    for (const TestResult& t : r.tests) {
        std::string causes;
        for (const std::string& k : t.causes) causes += (causes.empty() ? "" : "; ") + k;
        snprintf(numbers, sizeof numbers,
                 "%d,%d,%d,%lld,%.6f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.6f,%s,%s,%s,%.4f,%.2f,%.4f,%.4f,%.6f,%.6f,%.6f",
                 t.firstFrame, t.frames, (int)t.runsFps.size(), t.framesDrawn, t.seconds, t.fps, t.fpsLow, t.fpsHigh,
                 t.typicalFps, t.fpsMin, t.fpsMax, t.cv, t.unsettled ? "yes" : "no", t.disturbed ? "yes" : "no",
                 csvField(causes).c_str(), t.cpuShare, t.switchesPerSecond, t.slowFrameShare, t.sentinelSlowdown,
                 t.medianMs, t.p95Ms, t.maxMs);
        out << csvField(c.profile) << ',' << c.width << ',' << c.height << ',' << csvField(c.cpuModel) << ','
            << c.cores << ',' << csvField(c.kernel) << ',' << csvField(c.compiler) << ',' << csvField(c.flags)
            << ',' << csvField(c.buildType) << ',' << csvField(c.version) << ',' << csvField(c.date) << ','
            << (r.complete ? "yes" : "no") << ',' << csvField(c.label) << ',' << csvField(c.mode) << ',' << csvField(c.os)
            << ',' << known(c.memoryBytes) << ',' << known(c.cpuMinKhz) << ',' << known(c.cpuMaxKhz) << ','
            << csvField(c.governor) << ',' << csvField(c.sdlCompiled) << ',' << csvField(c.sdlLinked) << ','
            << csvField(c.videoDriver) << ',' << known(c.frames) << ','
            << c.scale << ',' << c.minSeconds << ',' << c.repeat << ',' << c.workers << ',' << c.maxWorkers << ','
            << c.tolerance << ',' << c.settleSeconds << ',' << csvField(c.textureSha256) << ','
            << csvField(c.modelSha256) << ',' << (c.verification.empty() ? "not made" : csvField(c.verification))
            << ',' << cpuList(c.affinity) << ',' << conditions << ',' << cpuList(c.busyStart) << ','
            << cpuList(c.busyEnd) << ',' << c.sentinelBestMs << ',' << t.index << ',' << csvField(t.name) << ','
            << numbers << '\n';
    }
    return out.str();
}

// The rows already in the CSV file at 'path', to append to: only a regular file's. A symlink, a
// FIFO or any other kind of file at the name is replaced by the new file, never read or written
// through. False with the reason when a regular file is there and cannot be read.
static bool existingRows(const std::string& path, std::string& text, std::string& why) {
    text.clear();
    if (isStandardOutput(path)) return true;
    struct stat s;
    if (lstat(path.c_str(), &s) != 0) {
        why = strerror(errno);
        return errno == ENOENT;
    }
    return !S_ISREG(s.st_mode) || readWholeFile(path, text, why, CSV_FILE_LIMIT);
}

static bool hasThisHeader(const std::string& text) {
    std::string header = resultsCsvHeader();
    return text.empty() || text.compare(0, header.size(), header) == 0;
}

// How long an append waits for another command appending to a file in the same folder: an
// append takes milliseconds, so only a program that holds the lock for its own reasons waits
// this long.
static const double CSV_LOCK_WAIT_SECONDS = 30;

void checkCsvAppendable(const std::string& path) {
    std::string old, why;
    if (!isStandardOutput(path)) {
        // A folder that cannot be locked is refused now, not after the run.
        int lock = lockFolderOf(path, CSV_LOCK_WAIT_SECONDS, why);
        if (lock < 0) usageError("run", "--csv %s: %s", printable(path).c_str(), why.c_str());
        close(lock);
    }
    if (!existingRows(path, old, why))
        usageError("run", "--csv %s: cannot read the rows to append to: %s", printable(path).c_str(), why.c_str());
    if (!hasThisHeader(old))
        usageError("run", "--csv %s holds other columns than this version writes; give another file",
                   printable(path).c_str());
}

void writeResultsCsv(const std::string& path, const RunResults& r) {
    std::string text, why;
    // The lock covers the reading, the writing and the rename: another run appending to the
    // file at once reads it after this one's rename, with these rows.
    int lock = isStandardOutput(path) ? -1 : lockFolderOf(path, CSV_LOCK_WAIT_SECONDS, why);
    if (!isStandardOutput(path) && lock < 0)
        failure("%s: %s; the rows are not appended", printable(path).c_str(), why.c_str());
    if (!existingRows(path, text, why))
        failure("cannot read %s to append to: %s", printable(path).c_str(), why.c_str());
    if (!hasThisHeader(text)) failure("%s now holds other columns; the rows are not appended", printable(path).c_str());
    if (text.empty()) text = resultsCsvHeader();
    if (text.back() != '\n') text += '\n';
    writeWholeFile(path, text + resultsCsvRows(r));
    if (lock >= 0) close(lock);
}

// A message shows at most this much of a value, and of its nesting.
static const size_t SHOWN_LENGTH = 40;
static const int SHOWN_DEPTH = 8;

// A value that holds no other as JSON text, a string cut to SHOWN_LENGTH characters first.
static std::string shortText(const json& value) {
    if (value.is_string() && value.get_ref<const std::string&>().size() > SHOWN_LENGTH)
        return shortText(json(value.get_ref<const std::string&>().substr(0, SHOWN_LENGTH)));
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Appends the start of value's JSON text to 'out', stopping once 'out' is longer than
// SHOWN_LENGTH; a value nested deeper than SHOWN_DEPTH is shown as "...". However deep or long
// the value, this walks a bounded part of it.
static void appendShown(const json& value, int depth, std::string& out) {
    if (out.size() > SHOWN_LENGTH) return;
    if (!value.is_array() && !value.is_object()) {
        out += shortText(value);
        return;
    }
    bool array = value.is_array();
    out += array ? '[' : '{';
    bool first = true;
    if (depth >= SHOWN_DEPTH && !value.empty()) out += "...";
    for (auto it = value.begin(); depth < SHOWN_DEPTH && it != value.end() && out.size() <= SHOWN_LENGTH; ++it) {
        if (!first) out += ',';
        first = false;
        if (!array) out += shortText(json(it.key())) + ":";
        appendShown(*it, depth + 1, out);
    }
    out += array ? ']' : '}';
}

// A JSON value as a message shows it: its text, shortened.
static std::string shown(const json& value) {
    std::string text;
    appendShown(value, 0, text);
    return printable(text.size() > SHOWN_LENGTH ? text.substr(0, SHOWN_LENGTH - 3) + "..." : text);
}

static std::string numberText(double x) {
    char text[32];
    snprintf(text, sizeof text, "%g", x);
    return text;
}

// The figures a file may hold: a frame rate is 0 (nothing measured) or between one frame in
// eleven days and one a nanosecond, so that a ratio of two stays a finite number.
static const double FPS_LEAST = 1e-6, FPS_MOST = 1e9;
static const long long INT32_MOST = INT32_MAX;

// Reads the fields of one JSON object of a results file, checking each one's kind and range.
// The first problem found is kept in *problem, shared with the readers of nested objects;
// after it every read returns a default, so that a file is read through and judged once.
struct FieldReader {
    const json* fields;   // a JSON object
    std::string where;    // its place, for messages: "", "machine.", "tests[2]."
    std::string* problem;

    const json* find(const char* key) {
        if (!problem->empty()) return nullptr;
        auto it = fields->find(key);
        if (it != fields->end()) return &*it;
        *problem = "field \"" + where + key + "\" is missing";
        return nullptr;
    }
    void refuse(const std::string& name, const std::string& wanted, const json& value) {
        *problem = "field \"" + name + "\" must be " + wanted + ", not " + shown(value);
    }

    FieldReader object(const char* key) {
        static const json NONE = json::object();
        const json* v = find(key);
        if (v && !v->is_object()) refuse(where + key, "an object", *v);
        return FieldReader{v && v->is_object() ? v : &NONE, where + key + ".", problem};
    }
    const json* array(const char* key, size_t most) {
        const json* v = find(key);
        if (!v) return nullptr;
        if (!v->is_array() || v->size() > most) {
            refuse(where + key, "an array of at most " + std::to_string(most) + " entries", *v);
            return nullptr;
        }
        return v;
    }
    std::string text(const char* key, bool orNull = false) {
        const json* v = find(key);
        if (!v || (orNull && v->is_null())) return "";
        if (!v->is_string()) {
            refuse(where + key, orNull ? "a string or null" : "a string", *v);
            return "";
        }
        return v->get<std::string>();
    }
    std::string choice(const char* key, std::initializer_list<const char*> allowed, bool orNull = false) {
        const json* v = find(key);
        if (!v || (orNull && v->is_null())) return "";
        std::string listed;
        for (const char* a : allowed) {
            if (v->is_string() && v->get<std::string>() == a) return a;
            listed += std::string(listed.empty() ? "" : " or ") + "\"" + a + "\"";
        }
        refuse(where + key, listed + (orNull ? " or null" : ""), *v);
        return "";
    }
    bool flag(const char* key) {
        const json* v = find(key);
        if (v && !v->is_boolean()) refuse(where + key, "true or false", *v);
        return v && v->is_boolean() && v->get<bool>();
    }
    // A whole number from low to high; null reads as 0 where allowed.
    long long whole(const json& v, const std::string& name, long long low, long long high, bool orNull = false) {
        if (!problem->empty() || (orNull && v.is_null())) return 0;
        bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= (uint64_t)high && (long long)v.get<uint64_t>() >= low
                    : v.is_number_integer() ? v.get<int64_t>() >= low && v.get<int64_t>() <= high
                                            : false;
        if (fits) return v.get<int64_t>();
        refuse(name, "a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                         (orNull ? " or null" : ""), v);
        return 0;
    }
    long long whole(const char* key, long long low, long long high, bool orNull = false) {
        const json* v = find(key);
        return v ? whole(*v, where + key, low, high, orNull) : 0;
    }
    // A number from low to high (above low where 'aboveLow').
    double number(const json& v, const std::string& name, double low, double high, bool aboveLow = false) {
        if (!problem->empty()) return 0;
        double x = v.is_number() ? v.get<double>() : NAN;
        if (std::isfinite(x) && (aboveLow ? x > low : x >= low) && x <= high) return x;
        refuse(name, "a number " + std::string(aboveLow ? "above " : "from ") + numberText(low) +
                         (aboveLow ? " and at most " : " to ") + numberText(high), v);
        return 0;
    }
    double number(const char* key, double low, double high, bool aboveLow = false) {
        const json* v = find(key);
        return v ? number(*v, where + key, low, high, aboveLow) : 0;
    }
    double fps(const json& v, const std::string& name) {
        if (!problem->empty()) return 0;
        if (v.is_number() && v.get<double>() == 0) return 0;
        if (v.is_number() && v.get<double>() >= FPS_LEAST && v.get<double>() <= FPS_MOST) return v.get<double>();
        refuse(name, "0 or a number from " + numberText(FPS_LEAST) + " to " + numberText(FPS_MOST), v);
        return 0;
    }
    double fps(const char* key) {
        const json* v = find(key);
        return v ? fps(*v, where + key) : 0;
    }
};

// The fields of a file of format 'version' into 'r'; the first problem found, or "".
static std::string readFields(const json& doc, int version, RunResults& r) {
    std::string problem;
    FieldReader top{&doc, "", &problem};
    RunContext& c = r.context;
    c.frames = 0;
    c.scale = 1.0;
    c.checkpointsDiffering = 0;
    c.profile = top.text("profile");
    c.width = (int)top.whole("width", 1, 65535);
    c.height = (int)top.whole("height", 1, 65535);
    c.cpuModel = top.object("machine").text("cpu");
    c.version = top.object("build").text("version");
    c.date = top.text("date");
    if (version >= 2) {
        c.label = top.text("label");
        c.mode = top.choice("mode", {"headless", "window"});
        FieldReader sdl = top.object("sdl");
        c.sdlLinked = sdl.text("linked");
        c.videoDriver = sdl.text("video_driver", true);
        FieldReader options = top.object("options");
        if (const json* tests = options.array("tests", TEST_COUNT)) {
            for (size_t i = 0; i < tests->size() && problem.empty(); i++) {
                std::string where = "options.tests[" + std::to_string(i) + "]";
                int t = (int)options.whole((*tests)[i], where, 0, TEST_COUNT - 1);
                for (int earlier : c.tests)
                    if (problem.empty() && earlier == t)
                        problem = "test " + std::to_string(t) + " is twice in \"options.tests\"";
                c.tests.push_back(t);
            }
        }
        c.frames = (int)options.whole("frames", 1, INT32_MOST, true);
        c.scale = options.number("scale", 0, 1, true);
        c.minSeconds = options.number("min_seconds", 0, 3600);
        c.repeat = (int)options.whole("repeat", 1, 1000);
        FieldReader data = top.object("data_files");
        c.textureSha256 = data.text("draculf.bin");
        c.modelSha256 = data.text("bunnybig.3do");
        FieldReader check = top.object("verification");
        c.verification = check.choice("result", {"passed", "failed"}, true);
        c.checkpointsDiffering = (int)check.whole("checkpoints_differing", 0, 100000);
        r.complete = top.flag("complete");
    }
    if (version >= 3) c.sentinelBestMs = top.number("sentinel_best_ms", 0, 1e6);
    const json* tests = top.array("tests", TEST_COUNT);
    for (size_t i = 0; tests && i < tests->size() && problem.empty(); i++) {
        std::string where = "tests[" + std::to_string(i) + "]";
        const json& entry = (*tests)[i];
        if (!entry.is_object()) {
            top.refuse(where, "an object", entry);
            break;
        }
        FieldReader t{&entry, where + ".", &problem};
        TestResult result = {};
        result.index = (int)t.whole("index", 0, TEST_COUNT - 1);
        result.name = t.text("name");
        result.frames = (int)t.whole("frames", 1, INT32_MOST);
        result.fps = t.fps("fps");
        // Files of version 1 have one figure a test, with no spread.
        result.fpsLow = result.fpsHigh = result.fps;
        if (version >= 2) {
            result.fpsLow = t.number("fps_low95", -FPS_MOST, FPS_MOST);
            result.fpsHigh = t.fps("fps_high95");
            result.cv = t.number("cv", 0, 1000);
            if (const json* runs = t.array("runs_fps", version >= 3 ? 100000 : 1000)) {
                for (size_t k = 0; k < runs->size(); k++)
                    result.runsFps.push_back(t.fps((*runs)[k], where + ".runs_fps[" + std::to_string(k) + "]"));
                if (runs->empty()) t.refuse(where + ".runs_fps", "an array of 1 to 1000 entries", *runs);
            }
            result.typicalFps = result.fps;
            if (version == 2) result.noisy = t.flag("noisy");
            if (version >= 3) {
                result.typicalFps = t.fps("typical_fps");
                result.unsettled = t.flag("unsettled");
                result.disturbed = t.flag("disturbed");
                if (const json* causes = t.array("causes", disturbanceNames(~0).size()))
                    for (size_t k = 0; k < causes->size() && problem.empty(); k++) {
                        FieldReader one{&*causes, where + ".causes", &problem};
                        const json& v = (*causes)[k];
                        bool known = false;
                        for (const std::string& name : disturbanceNames(~0))
                            known = known || (v.is_string() && v.get<std::string>() == name);
                        if (known) result.causes.push_back(v.get<std::string>());
                        else one.refuse(where + ".causes[" + std::to_string(k) + "]", "a known cause", v);
                    }
                if (const json* workers = t.array("workers_fps", 100))
                    for (size_t k = 0; k < workers->size(); k++)
                        result.workersFps.push_back(
                            t.fps((*workers)[k], where + ".workers_fps[" + std::to_string(k) + "]"));
                if (const json* used = t.array("workers_used", 100))
                    for (size_t k = 0; k < used->size() && problem.empty(); k++) {
                        if (!(*used)[k].is_boolean())
                            t.refuse(where + ".workers_used[" + std::to_string(k) + "]", "true or false", (*used)[k]);
                        else
                            result.workersUsed.push_back((*used)[k].get<bool>());
                    }
                if (problem.empty() && result.workersUsed.size() != result.workersFps.size())
                    problem = "field \"" + where + ".workers_used\" does not match \"" + where + ".workers_fps\"";
                FieldReader d = t.object("disturbance");
                result.cpuShare = d.number("cpu_share", 0, 100);
                result.sentinelSlowdown = d.number("sentinel_slowdown", 0, 1e6);
            }
            if (problem.empty() && result.fpsLow > result.fpsHigh)
                problem = "field \"" + where + ".fps_low95\" is above \"" + where + ".fps_high95\"";
        }
        if (problem.empty() && result.name.empty()) problem = "field \"" + where + ".name\" is empty";
        for (size_t k = 0; k < r.tests.size() && problem.empty(); k++) {
            std::string both = "tests[" + std::to_string(k) + "] and " + where + " are both ";
            if (r.tests[k].index == result.index) problem = both + "test " + std::to_string(result.index);
            else if (r.tests[k].name == result.name) problem = both + "named " + shown(json(result.name));
        }
        r.tests.push_back(result);
    }
    return problem;
}

std::string parseResultsJson(const std::string& name, const std::string& text, RunResults& r) {
    r = RunResults();
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) return name + " is not valid JSON" + (text.empty() ? " (it is empty)" : "");
    auto format = doc.is_object() ? doc.find("format") : doc.end();
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != FORMAT_NAME)
        return name + " is not a results file of this benchmark (no \"format\": \"" + FORMAT_NAME + "\")";
    int version = 1;
    auto v = doc.find("format_version");
    if (v != doc.end()) {
        if (!v->is_number_integer())
            return name + ": field \"format_version\" must be a whole number, not " + shown(*v);
        bool newer = v->is_number_unsigned() ? v->get<uint64_t>() > (uint64_t)FORMAT_VERSION
                                             : v->get<int64_t>() > FORMAT_VERSION;
        if (newer || v->get<int64_t>() < 1)
            return name + " is of format version " + shown(*v) + "; this command reads versions 1 to " +
                   std::to_string(FORMAT_VERSION) +
                   (newer ? " (it was written by a newer version of the command)" : "");
        version = (int)v->get<int64_t>();
    }
    std::string problem = readFields(doc, version, r);
    if (!problem.empty()) {
        r = RunResults();
        return name + ": " + problem;
    }
    return "";
}

RunResults readResultsJson(const std::string& path) {
    std::string text, why;
    // A pipe is read too, for compare <(...).
    if (!readWholeFile(path, text, why, RESULTS_FILE_LIMIT, true))
        failure("cannot read %s: %s", printable(path).c_str(), why.c_str());
    RunResults r;
    std::string problem = parseResultsJson(printable(path), text, r);
    if (!problem.empty()) failure("%s", problem.c_str());
    return r;
}
