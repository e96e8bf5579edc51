// The JSON file's text, field by field from the table of the format's fields.
#include <nlohmann/json.hpp>

#include "programs/benchcli/files/json_fields.h"
#include "programs/benchcli/files/results_file.h"
#include "programs/benchcli/files/results_format.h"
#include "programs/benchcli/measure/figures.h"

using nlohmann::json;

// A value as the file holds it: null where the table's "unknown" rule says it is not known.
static json valueOf(const std::string& s, const char*, const char* unknown) { return knownValue(s, unknown); }
static json valueOf(double x, const char*, const char* unknown) { return knownValue(x, unknown); }
static json valueOf(long long n, const char*, const char* unknown) { return knownValue(n, unknown); }
static json valueOf(int n, const char* kind, const char* unknown) {
    return same(kind, "causes") ? json(disturbanceNames(n)) : knownValue((long long)n, unknown);
}
static json valueOf(bool b, const char* kind, const char*) { return same(kind, "unflag") ? !b : b; }
template <class T>
static json valueOf(const T& values, const char*, const char*) {
    return json(values);
}

static json testJson(const TestResult& t) {
    json test = json::object();
    // Only runs that asked for them carry the frame times, which make a file many times longer.
    bool frameTimes = !t.frameTimesMs.empty();
#define TEST_FIELD(member, key, kind, range, most, since, until, need, unknown, csv, format) \
    if (!until && (frameTimes || !same(unknown, "omit"))) putAt(test, key, valueOf(t.member, kind, unknown));
#include "programs/benchcli/files/results_fields.inc"
    return test;
}

std::string resultsJsonText(const RunResults& r) {
    // Built field by field rather than from nested initializer lists, which take the compiler
    // many times longer; the keys are written sorted either way.
    json doc = json::object();
    doc["format"] = formatName();
    doc["format_version"] = formatVersion();
    doc["headline_figure"] = HEADLINE_FIGURE;
#define RUN_FIELD(member, key, kind, range, most, since, until, need, unknown, csv, format) \
    if (!until) putAt(doc, key, valueOf(r.member, kind, unknown));
#include "programs/benchcli/files/results_fields.inc"
    json tests = json::array();
    for (const TestResult& t : r.tests) tests.push_back(testJson(t));
    doc["tests"] = tests;
    // The strings from the system are made valid UTF-8 where they are read; a byte that is not
    // would be replaced here rather than stop the dump.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
