// The stress results' JSON file, field by field from the table of the format's fields.
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "programs/benchcli/files/json_fields.h"
#include "programs/benchcli/files/output_file.h"
#include "programs/benchcli/files/results_format.h"
#include "programs/benchcli/files/stress_file.h"

using nlohmann::json;

// The range of the table's line of that key among the fields without a member.
static const char* fixedRange(const char* wanted) {
    const char* found = "";
#define RUN_OTHER(key, kind, range, ...) \
    if (same(key, wanted)) found = range;
#include "programs/benchcli/files/stress_fields.inc"
    return found;
}

const char* stressFormatName() {
    static const char* const name = fixedRange("format");
    return name;
}

int stressFormatVersion() {
    static const int newest = atoi(strstr(fixedRange("format_version"), "..") + 2);
    return newest;
}

// A value as the file holds it: null where the table's "unknown" rule says it is not known.
static json valueOf(const std::string& s, const char* unknown) { return knownValue(s, unknown); }
static json valueOf(double x, const char* unknown) { return knownValue(x, unknown); }
static json valueOf(long long n, const char* unknown) { return knownValue(n, unknown); }
static json valueOf(int n, const char* unknown) { return knownValue((long long)n, unknown); }
static json valueOf(bool b, const char*) { return b; }
template <class T>
static json valueOf(const std::vector<T>& values, const char*) {
    return json(values);
}

std::string stressJsonText(const StressResults& r) {
    json doc = json::object();
    doc["format"] = stressFormatName();
    doc["format_version"] = stressFormatVersion();
#define RUN_FIELD(member, key, kind, range, most, since, until, need, unknown, csv, format) \
    putAt(doc, key, valueOf(r.member, unknown));
#include "programs/benchcli/files/stress_fields.inc"
    json tests = json::array();
    for (const StressTest& t : r.tests) {
        json test = json::object();
#define TEST_FIELD(member, key, kind, range, most, since, until, need, unknown, csv, format) \
    putAt(test, key, valueOf(t.member, unknown));
#include "programs/benchcli/files/stress_fields.inc"
        tests.push_back(test);
    }
    doc["tests"] = tests;
    json loops = json::array();
    for (const StressLoop& l : r.loops) {
        json loop = json::object();
#define LOOP_FIELD(member, key, kind, range, most, since, until, need, unknown, csv, format) \
    putAt(loop, key, valueOf(l.member, unknown));
#include "programs/benchcli/files/stress_fields.inc"
        loops.push_back(loop);
    }
    doc["loops"] = loops;
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void writeStressJson(const std::string& path, const StressResults& r) { writeWholeFile(path, stressJsonText(r)); }

bool isStressResultsText(const std::string& text) {
    // A byte order mark is skipped, as the readers of results files skip one.
    static const std::string BOM = "\xEF\xBB\xBF";
    size_t from = text.compare(0, BOM.size(), BOM) == 0 ? BOM.size() : 0;
    json doc = json::parse(text.begin() + (long)from, text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    auto format = doc.find("format");
    return format != doc.end() && format->is_string() && format->get<std::string>() == stressFormatName();
}
