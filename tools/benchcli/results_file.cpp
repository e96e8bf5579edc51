#include "results_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>

#include "cli.h"
#include "output_file.h"

using nlohmann::json;

static const char* const FORMAT_NAME = "bench565-results";
static const int FORMAT_VERSION = 1;

std::string resultsJsonText(const RunResults& r) {
    const RunContext& c = r.context;
    json doc = {
        {"format", FORMAT_NAME},
        {"format_version", FORMAT_VERSION},
        {"profile", c.profile},
        {"width", c.width},
        {"height", c.height},
        {"machine", {{"cpu", c.cpuModel}, {"cores", c.cores}, {"kernel", c.kernel}}},
        {"build", {{"compiler", c.compiler}, {"flags", c.flags}, {"build_type", c.buildType}, {"version", c.version}}},
        {"date", c.date},
        {"complete", r.complete},
    };
    json tests = json::array();
    for (const TestResult& t : r.tests)
        tests.push_back({{"index", t.index},
                         {"name", t.name},
                         {"first_frame", t.firstFrame},
                         {"frames", t.frames},
                         {"seconds", t.seconds},
                         {"fps", t.fps},
                         {"median_ms", t.medianMs},
                         {"p95_ms", t.p95Ms},
                         {"max_ms", t.maxMs}});
    doc["tests"] = tests;
    return doc.dump(2) + "\n";
}

void writeResultsJson(const std::string& path, const RunResults& r) { writeWholeFile(path, resultsJsonText(r)); }

// A CSV field, quoted when it holds a comma, a quote or a line break.
static std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string quoted = "\"";
    for (char ch : s) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return quoted + "\"";
}

std::string resultsCsvHeader() {
    return "profile,width,height,cpu,cores,kernel,compiler,flags,build_type,version,date,complete,"
           "test_index,test_name,first_frame,frames,seconds,fps,median_ms,p95_ms,max_ms\n";
}

std::string resultsCsvRows(const RunResults& r) {
    const RunContext& c = r.context;
    std::ostringstream out;
    char numbers[256];
    for (const TestResult& t : r.tests) {
        snprintf(numbers, sizeof numbers, "%d,%d,%.6f,%.3f,%.6f,%.6f,%.6f", t.firstFrame, t.frames, t.seconds,
                 t.fps, t.medianMs, t.p95Ms, t.maxMs);
        out << csvField(c.profile) << ',' << c.width << ',' << c.height << ',' << csvField(c.cpuModel) << ','
            << c.cores << ',' << csvField(c.kernel) << ',' << csvField(c.compiler) << ',' << csvField(c.flags)
            << ',' << csvField(c.buildType) << ',' << csvField(c.version) << ',' << csvField(c.date) << ','
            << (r.complete ? "yes" : "no") << ',' << t.index << ',' << csvField(t.name) << ',' << numbers << '\n';
    }
    return out.str();
}

void checkCsvAppendable(const std::string& path) {
    std::string old;
    if (isStandardOutput(path) || !readWholeFile(path, old) || old.empty()) return;
    std::string header = resultsCsvHeader();
    if (old.compare(0, header.size(), header) != 0)
        usageError("run", "--csv %s holds other columns than this version writes; give another file",
                   printable(path).c_str());
}

void writeResultsCsv(const std::string& path, const RunResults& r) {
    std::string text;
    if (isStandardOutput(path) || !readWholeFile(path, text) || text.empty()) text = resultsCsvHeader();
    if (text.back() != '\n') text += '\n';
    writeWholeFile(path, text + resultsCsvRows(r));
}

RunResults readResultsJson(const std::string& path) {
    std::ifstream in(path);
    if (!in) failure("cannot read %s: %s", path.c_str(), strerror(errno));
    json doc = json::parse(in, nullptr, false);
    if (doc.is_discarded()) failure("%s is not valid JSON", path.c_str());
    if (!doc.is_object() || doc.value("format", "") != FORMAT_NAME)
        failure("%s is not a results file of this benchmark (no \"format\": \"%s\")", path.c_str(), FORMAT_NAME);
    RunResults r;
    try {
        r.context.profile = doc.at("profile").get<std::string>();
        r.context.width = doc.at("width").get<int>();
        r.context.height = doc.at("height").get<int>();
        r.context.cpuModel = doc.at("machine").at("cpu").get<std::string>();
        r.context.version = doc.at("build").at("version").get<std::string>();
        r.context.date = doc.at("date").get<std::string>();
        for (const json& t : doc.at("tests")) {
            TestResult result = {};
            result.index = t.at("index").get<int>();
            result.name = t.at("name").get<std::string>();
            result.frames = t.at("frames").get<int>();
            result.fps = t.at("fps").get<double>();
            r.tests.push_back(result);
        }
    } catch (const json::exception& e) {
        failure("%s: a field is missing or has the wrong type (%s)", path.c_str(), e.what());
    }
    return r;
}
