/*
 * Turns the results of a run into JSON and CSV text and reads the JSON form back. Both writers
 * build the complete text in memory and pass it to writeWholeFile. JSON holds one run per file and
 * carries a format name and version, which the reader checks before it touches other fields. CSV
 * gathers many runs in one file, so its header line serves as the format check: a file is extended
 * only if it starts with the header of this build. The header, the row writer and the reader have
 * to be changed together with the fields.
 */
#include "results_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>

#include "cli.h"
#include "output_file.h"

using nlohmann::json;

// Written to each JSON file and demanded again by readResultsJson, so changing it would shut out
// the files already saved.
static const char* const FORMAT_NAME = "bench565-results";
// 2 added the label, operating system, memory, CPU frequency, SDL, mode, options, data files,
// the checkpoint check and "complete"; files of version 1 are still read.
static const int FORMAT_VERSION = 2;

std::string resultsJsonText(const RunResults& r) {
    const RunContext& c = r.context;
    // Values that were not available or not set (0 or an empty string in the context) are stored
    // as null, so that a reader does not take them for measurements. The reader turns the nulls it
    // reads back into 0 or an empty string.
    json doc = {
        {"format", FORMAT_NAME},
        {"format_version", FORMAT_VERSION},
        {"profile", c.profile},
        {"width", c.width},
        {"height", c.height},
        {"label", c.label},
        {"mode", c.mode},
        {"machine",
         {{"cpu", c.cpuModel},
          {"cores", c.cores},
          {"kernel", c.kernel},
          {"os", c.os},
          {"memory_bytes", c.memoryBytes},
          {"cpu_min_khz", c.cpuMinKhz ? json(c.cpuMinKhz) : json()},
          {"cpu_max_khz", c.cpuMaxKhz ? json(c.cpuMaxKhz) : json()},
          {"governor", c.governor.empty() ? json() : json(c.governor)}}},
        {"build", {{"compiler", c.compiler}, {"flags", c.flags}, {"build_type", c.buildType}, {"version", c.version}}},
        {"sdl",
         {{"compiled", c.sdlCompiled},
          {"linked", c.sdlLinked},
          {"video_driver", c.videoDriver.empty() ? json() : json(c.videoDriver)}}},
        {"options",
         {{"tests", c.tests},
          {"frames", c.frames ? json(c.frames) : json()},
          {"scale", c.scale},
          {"min_seconds", c.minSeconds},
          {"repeat", c.repeat},
          {"max_repeat", c.maxRepeat},
          {"max_cv", c.maxCv}}},
        {"data_files", {{"draculf.bin", c.textureSha256}, {"bunnybig.3do", c.modelSha256}}},
        {"verification",
         {{"result", c.verification.empty() ? json() : json(c.verification)},
          {"checkpoints_differing", c.checkpointsDiffering}}},
        {"date", c.date},
        {"complete", r.complete},
    };
    // Made an array explicitly: a default json value is null, and a run stopped before its first
    // test finished would then store null instead of an empty list.
    json tests = json::array();
    for (const TestResult& t : r.tests)
        tests.push_back({{"index", t.index},
                         {"name", t.name},
                         {"first_frame", t.firstFrame},
                         {"frames", t.frames},
                         {"frames_drawn", t.framesDrawn},
                         {"seconds", t.seconds},
                         {"fps", t.fps},
                         {"runs_fps", t.runsFps},
                         {"fps_min", t.fpsMin},
                         {"fps_max", t.fpsMax},
                         {"fps_low95", t.fpsLow},
                         {"fps_high95", t.fpsHigh},
                         {"cv", t.cv},
                         {"noisy", t.noisy},
                         {"median_ms", t.medianMs},
                         {"p95_ms", t.p95Ms},
                         {"max_ms", t.maxMs}});
    // Only runs that asked for them carry the frame times, which make a file many times longer.
    for (size_t i = 0; i < r.tests.size(); i++)
        if (!r.tests[i].frameTimesMs.empty()) {
            // The index works because the entries were pushed in the order of r.tests. The stride
            // tells how many drawn frames lie between two stored times.
            tests[i]["frame_times_ms"] = r.tests[i].frameTimesMs;
            tests[i]["frame_times_stride"] = r.tests[i].frameTimesStride;
        }
    doc["tests"] = tests;
    return doc.dump(2) + "\n";
}

void writeResultsJson(const std::string& path, const RunResults& r) { writeWholeFile(path, resultsJsonText(r)); }

// A CSV field, quoted when it holds a comma, a quote or a line break.
static std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string quoted = "\"";
    // Quotes inside the field are doubled and the whole is wrapped in quotes, so 5" disk, old
    // becomes "5"" disk, old".
    for (char ch : s) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return quoted + "\"";
}

// The names must stay in the order in which resultsCsvRows writes the values. Any change here,
// even of one name, makes checkCsvAppendable refuse the files written before it.
std::string resultsCsvHeader() {
    return "profile,width,height,cpu,cores,kernel,compiler,flags,build_type,version,date,complete,"
           "label,mode,os,memory_bytes,cpu_min_khz,cpu_max_khz,governor,sdl_compiled,sdl_linked,video_driver,"
           "option_frames,option_scale,option_min_seconds,option_repeat,option_max_repeat,option_max_cv,"
           "draculf_sha256,bunnybig_sha256,verification,"
           "test_index,test_name,first_frame,frames,runs,frames_drawn,seconds,fps,fps_min,fps_max,fps_low95,"
           "fps_high95,cv,noisy,median_ms,p95_ms,max_ms\n";
}

// Gives one line per test and repeats the run's context on each, so that a row can be understood
// without its neighbours. With no finished test the result is empty.
std::string resultsCsvRows(const RunResults& r) {
    const RunContext& c = r.context;
    std::ostringstream out;
    char numbers[256];
    for (const TestResult& t : r.tests) {
        // These are the last 15 columns, from first_frame to max_ms. They are formatted apart from
        // the rest to get a fixed number of decimals: three for the fps figures, six for seconds,
        // cv and the frame times.
        snprintf(numbers, sizeof numbers, "%d,%d,%d,%lld,%.6f,%.3f,%.3f,%.3f,%.3f,%.3f,%.6f,%s,%.6f,%.6f,%.6f",
                 t.firstFrame, t.frames, (int)t.runsFps.size(), t.framesDrawn, t.seconds, t.fps, t.fpsMin, t.fpsMax,
                 t.fpsLow, t.fpsHigh, t.cv, t.noisy ? "yes" : "no", t.medianMs, t.p95Ms, t.maxMs);
        // Free text goes through csvField, since a processor name or a set of flags may contain a
        // comma. Unknown numbers appear as plain 0 here, where the JSON file has null.
        out << csvField(c.profile) << ',' << c.width << ',' << c.height << ',' << csvField(c.cpuModel) << ','
            << c.cores << ',' << csvField(c.kernel) << ',' << csvField(c.compiler) << ',' << csvField(c.flags)
            << ',' << csvField(c.buildType) << ',' << csvField(c.version) << ',' << csvField(c.date) << ','
            << (r.complete ? "yes" : "no") << ',' << csvField(c.label) << ',' << c.mode << ',' << csvField(c.os)
            << ',' << c.memoryBytes << ',' << c.cpuMinKhz << ',' << c.cpuMaxKhz << ',' << csvField(c.governor) << ','
            << c.sdlCompiled << ',' << c.sdlLinked << ',' << csvField(c.videoDriver) << ',' << c.frames << ','
            << c.scale << ',' << c.minSeconds << ',' << c.repeat << ',' << c.maxRepeat << ',' << c.maxCv << ','
            << c.textureSha256 << ',' << c.modelSha256 << ','
            << (c.verification.empty() ? "not made" : c.verification) << ',' << t.index << ',' << csvField(t.name) << ',' << numbers << '\n';
    }
    return out.str();
}

// Meant to be called before timing starts, so that a file with other columns stops the command at
// once and not after a long run. Standard output and a missing or empty file pass, because
// writeResultsCsv begins those with a fresh header.
void checkCsvAppendable(const std::string& path) {
    std::string old;
    if (isStandardOutput(path) || !readWholeFile(path, old) || old.empty()) return;
    std::string header = resultsCsvHeader();
    // The header includes its line break, so a file whose first line merely begins with these
    // columns and then goes on with more is refused too.
    if (old.compare(0, header.size(), header) != 0)
        usageError("run", "--csv %s holds other columns than this version writes; give another file",
                   printable(path).c_str());
}

void writeResultsCsv(const std::string& path, const RunResults& r) {
    std::string text;
    // The file is read again here, not kept from the earlier check, so rows that were appended to
    // it while the tests ran are preserved.
    if (isStandardOutput(path) || !readWholeFile(path, text) || text.empty()) text = resultsCsvHeader();
    // Without this, a file whose last line lacks its line break would have the first new row glued
    // to that line. The text cannot be empty here, as it holds at least the header.
    if (text.back() != '\n') text += '\n';
    writeWholeFile(path, text + resultsCsvRows(r));
}

// Checks from the outside in: readable, valid JSON, the right format, a known version, then the
// fields. It restores only part of what resultsJsonText writes; the core count, kernel and build
// flags, for example, are not read back.
RunResults readResultsJson(const std::string& path) {
    std::ifstream in(path);
    if (!in) failure("cannot read %s: %s", printable(path).c_str(), strerror(errno));
    // The last argument turns exceptions off, so bad syntax yields a discarded value that is
    // tested below.
    json doc = json::parse(in, nullptr, false);
    if (doc.is_discarded()) failure("%s is not valid JSON", printable(path).c_str());
    // The object test has to come first, because value() throws when called on anything else.
    if (!doc.is_object() || doc.value("format", "") != FORMAT_NAME)
        failure("%s is not a results file of this benchmark (no \"format\": \"%s\")", printable(path).c_str(),
                FORMAT_NAME);
    RunResults r;
    // A version that is absent or not an integer counts as 1. The upper limit below keeps files of
    // a newer layout from being misread.
    int version = doc.contains("format_version") && doc["format_version"].is_number_integer()
                      ? doc["format_version"].get<int>()
                      : 1;
    if (version < 1 || version > FORMAT_VERSION)
        failure("%s is of format version %d; this command reads versions 1 to %d", printable(path).c_str(), version,
                FORMAT_VERSION);
    // Defaults for what a version 1 file does not have: no frame limit, the full scale and no
    // differing checkpoint.
    r.context.frames = 0;
    r.context.scale = 1.0;
    r.context.checkpointsDiffering = 0;
    // at() throws when a key is missing and get() when the type is wrong. One handler for the
    // whole block turns either into a message with the file's name.
    try {
        r.context.profile = doc.at("profile").get<std::string>();
        r.context.width = doc.at("width").get<int>();
        r.context.height = doc.at("height").get<int>();
        r.context.cpuModel = doc.at("machine").at("cpu").get<std::string>();
        r.context.version = doc.at("build").at("version").get<std::string>();
        r.context.date = doc.at("date").get<std::string>();
        // Reading these from a version 1 file would throw on the missing keys, so they are skipped
        // there.
        if (version >= 2) {
            r.context.label = doc.at("label").get<std::string>();
            r.context.mode = doc.at("mode").get<std::string>();
            const json& sdl = doc.at("sdl");
            r.context.sdlLinked = sdl.at("linked").get<std::string>();
            r.context.videoDriver = sdl.at("video_driver").is_null() ? "" : sdl.at("video_driver").get<std::string>();
            const json& options = doc.at("options");
            r.context.tests = options.at("tests").get<std::vector<int>>();
            r.context.frames = options.at("frames").is_null() ? 0 : options.at("frames").get<int>();
            r.context.scale = options.at("scale").get<double>();
            r.context.minSeconds = options.at("min_seconds").get<double>();
            r.context.repeat = options.at("repeat").get<int>();
            r.context.textureSha256 = doc.at("data_files").at("draculf.bin").get<std::string>();
            r.context.modelSha256 = doc.at("data_files").at("bunnybig.3do").get<std::string>();
            const json& check = doc.at("verification");
            r.context.verification = check.at("result").is_null() ? "" : check.at("result").get<std::string>();
            r.context.checkpointsDiffering = check.at("checkpoints_differing").get<int>();
            r.complete = doc.at("complete").get<bool>();
        }
        for (const json& t : doc.at("tests")) {
            // The braces zero the numbers that are not read below, such as the frame times, so
            // they do not hold random values.
            TestResult result = {};
            result.index = t.at("index").get<int>();
            result.name = t.at("name").get<std::string>();
            result.frames = t.at("frames").get<int>();
            result.fps = t.at("fps").get<double>();
            // Files of version 1 have one figure a test, with no spread.
            result.fpsLow = version >= 2 ? t.at("fps_low95").get<double>() : result.fps;
            result.fpsHigh = version >= 2 ? t.at("fps_high95").get<double>() : result.fps;
            result.cv = version >= 2 ? t.at("cv").get<double>() : 0;
            if (version >= 2) result.runsFps = t.at("runs_fps").get<std::vector<double>>();
            r.tests.push_back(result);
        }
    } catch (const json::exception& e) {
        failure("%s: a field is missing or has the wrong type (%s)", printable(path).c_str(), e.what());
    }
    return r;
}
