// The JSON file read back, field by field from the table of the format's fields: each field
// checked for its kind and range, and the few rules across fields (the tests' duplicates, the
// interval's order, a worker's flag for each figure) after them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <nlohmann/json.hpp>

#include "bench/schedule.h"
#include "programs/benchcli/files/results_file.h"
#include "programs/benchcli/files/results_format.h"
#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/text/utf8.h"
// Generated into the build tree from formats/results_files.json, the table the report reads too.
#include "programs/benchcli/files/results_files.h"

using nlohmann::json;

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

    // Whether the object holds 'key' (false once a problem is found).
    bool has(const std::string& key) const { return problem->empty() && fields->contains(key); }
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
    // One of the texts of 'allowed', apart by '|'.
    std::string choice(const char* key, const std::string& allowed, bool orNull = false) {
        const json* v = find(key);
        if (!v || (orNull && v->is_null())) return "";
        std::string listed;
        for (size_t start = 0, end; start <= allowed.size(); start = end + 1) {
            end = std::min(allowed.find('|', start), allowed.size());
            std::string a = allowed.substr(start, end - start);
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

// A field's line of the table, as the reader needs it.
struct Field {
    const char* key;      // "machine/cpu", "disturbance/cpu_share"
    const char* kind;
    const char* range;    // "low..high", ">low..high", or choices apart by '|'
    size_t most;          // of an array's entries
    bool must;
    const char* unknown;  // how a value not known is written: "0", "-1", "\"\"", ...
};

// Whether a null stands for a value not known.
static bool nullable(const Field& f) { return same(f.unknown, "0") || same(f.unknown, "-1") || same(f.unknown, "\"\""); }

// The range "low..high" of a number, or ">low..high".
static void numberRange(const Field& f, double& low, double& high, bool& above) {
    above = f.range[0] == '>';
    low = strtod(f.range + above, nullptr);
    high = strtod(strstr(f.range, "..") + 2, nullptr);
}

static void wholeRange(const Field& f, long long& low, long long& high) {
    low = strtoll(f.range, nullptr, 10);
    high = strtoll(strstr(f.range, "..") + 2, nullptr, 10);
}

// A value not known, as the command holds it: "" or the number the table's rule names.
static void setUnknown(std::string& s, const char*) { s.clear(); }
template <class T>
static void setUnknown(T& x, const char* unknown) {
    if constexpr (std::is_arithmetic_v<T>) {
        if (same(unknown, "0") || same(unknown, "-1")) x = (T)atoi(unknown);
    }
}

static void readValue(FieldReader& at, const std::string& key, const Field& f, std::string& s) {
    s = same(f.kind, "choice") ? at.choice(key.c_str(), f.range, nullable(f)) : at.text(key.c_str(), nullable(f));
}

static void readValue(FieldReader& at, const std::string& key, const Field& f, double& x) {
    if (same(f.kind, "fps")) {
        x = at.fps(key.c_str());
        return;
    }
    double low, high;
    bool above;
    numberRange(f, low, high, above);
    x = at.number(key.c_str(), low, high, above);
}

static void readValue(FieldReader& at, const std::string& key, const Field& f, long long& n) {
    long long low, high;
    wholeRange(f, low, high);
    n = at.whole(key.c_str(), low, high, nullable(f));
}

static void readValue(FieldReader& at, const std::string& key, const Field& f, bool& b) {
    b = at.flag(key.c_str()) != same(f.kind, "unflag");
}

// Each entry of an array: 'one' reads the entry 'v' named 'name'.
template <class Entry>
static void readEntries(FieldReader& at, const std::string& key, const Field& f, Entry one) {
    if (const json* values = at.array(key.c_str(), f.most))
        for (size_t k = 0; k < values->size() && at.problem->empty(); k++)
            one((*values)[k], at.where + key + "[" + std::to_string(k) + "]");
}

static void readValue(FieldReader& at, const std::string& key, const Field& f, int& n) {
    if (!same(f.kind, "causes")) {
        long long whole = 0;
        readValue(at, key, f, whole);
        n = (int)whole;
        return;
    }
    readEntries(at, key, f, [&](const json& v, const std::string& name) {
        int bit = v.is_string() ? disturbanceOfName(v.get<std::string>()) : 0;
        if (!bit) at.refuse(name, "a known cause", v);
        n |= bit;
    });
}

static void readValue(FieldReader& at, const std::string& key, const Field& f, std::vector<int>& list) {
    long long low, high;
    wholeRange(f, low, high);
    readEntries(at, key, f, [&](const json& v, const std::string& name) {
        int n = (int)at.whole(v, name, low, high);
        // The tests of a run are each run once.
        if (same(f.kind, "tests") && at.problem->empty() && std::count(list.begin(), list.end(), n))
            *at.problem = "test " + std::to_string(n) + " is twice in \"" + at.where + key + "\"";
        list.push_back(n);
    });
}

static void readValue(FieldReader& at, const std::string& key, const Field& f, std::vector<double>& list) {
    double low = 0, high = 0;
    bool above = false;
    if (!same(f.kind, "fps_list")) numberRange(f, low, high, above);
    readEntries(at, key, f, [&](const json& v, const std::string& name) {
        list.push_back(same(f.kind, "fps_list") ? at.fps(v, name) : at.number(v, name, low, high, above));
    });
}

static void readValue(FieldReader& at, const std::string& key, const Field& f, std::vector<bool>& list) {
    readEntries(at, key, f, [&](const json& v, const std::string& name) {
        if (!v.is_boolean()) at.refuse(name, "true or false", v);
        else list.push_back(v.get<bool>());
    });
}

static void readValue(FieldReader& at, const std::string& key, const Field& f, std::vector<std::string>& list) {
    readEntries(at, key, f, [&](const json& v, const std::string& name) {
        if (!v.is_string()) at.refuse(name, "a string", v);
        else list.push_back(v.get<std::string>());
    });
}

static void readValue(FieldReader& at, const std::string& key, const Field& f, double (&pair)[2]) {
    std::vector<double> list;
    readValue(at, key, f, list);
    for (size_t k = 0; k < 2 && k < list.size(); k++) pair[k] = list[k];
}

// One field of the object 'top' into 'member': a field that may be missing is left as it is
// when it is, and a null read as the value not known.
template <class T>
static void readField(FieldReader top, const Field& f, T& member) {
    std::string key = f.key;
    for (size_t slash; (slash = key.find('/')) != std::string::npos; key = key.substr(slash + 1)) {
        std::string part = key.substr(0, slash);
        if (!f.must && !top.has(part)) return;
        top = top.object(part.c_str());
    }
    if (!f.must && !top.has(key)) return;
    const json* v = top.find(key.c_str());
    if (v && v->is_null() && (!f.must || nullable(f))) setUnknown(member, f.unknown);
    else if (v) readValue(top, key, f, member);
}

// The rules across a test's fields, and the figures that files before format 3 lack.
static void checkTest(FieldReader& t, int version, size_t runsMost, TestResult& result) {
    const std::string where = t.where.substr(0, t.where.size() - 1);
    std::string& problem = *t.problem;
    // Files of version 1 have one figure a test, with no spread; of version 2 no typical figure.
    if (version < 2) result.low = result.high = result.fps;
    if (version == 2) result.typical.median = result.fps;
    if (version >= 2 && problem.empty() && result.runsFps.empty())
        t.refuse(where + ".runs_fps", "an array of 1 to " + std::to_string(runsMost) + " entries", json::array());
    if (version >= 3 && problem.empty() && result.workerUsed.size() != result.workerFps.size())
        problem = "field \"" + where + ".workers_used\" does not match \"" + where + ".workers_fps\"";
    if (version >= 2 && problem.empty() && result.low > result.high)
        problem = "field \"" + where + ".fps_low95\" is above \"" + where + ".fps_high95\"";
    // The lowest and highest run's figures, where the file gives both.
    auto given = [&](const char* key) { return t.fields->contains(key) && !(*t.fields)[key].is_null(); };
    if (problem.empty() && given("fps_min") && given("fps_max") && result.typical.min > result.typical.max)
        problem = "field \"" + where + ".fps_min\" is above \"" + where + ".fps_max\"";
    if (problem.empty() && result.name.empty()) problem = "field \"" + where + ".name\" is empty";
}

// A field that no member holds (one of older files, read and dropped): checked all the same,
// as its kind says. The format's constants and the array of tests are read by their own code.
static void readOther(FieldReader& at, const Field& f) {
    if (same(f.kind, "fixed") || same(f.kind, "objects")) return;
    std::string text;
    double number = 0;
    long long whole = 0;
    bool flag = false;
    int causes = 0;
    std::vector<int> wholes;
    std::vector<double> numbers;
    std::vector<bool> flags;
    std::vector<std::string> texts;
    if (same(f.kind, "text") || same(f.kind, "choice")) readField(at, f, text);
    else if (same(f.kind, "number") || same(f.kind, "fps")) readField(at, f, number);
    else if (same(f.kind, "whole")) readField(at, f, whole);
    else if (same(f.kind, "flag") || same(f.kind, "unflag")) readField(at, f, flag);
    else if (same(f.kind, "causes")) readField(at, f, causes);
    else if (same(f.kind, "wholes") || same(f.kind, "tests")) readField(at, f, wholes);
    else if (same(f.kind, "numbers") || same(f.kind, "fps_list")) readField(at, f, numbers);
    else if (same(f.kind, "flags")) readField(at, f, flags);
    else if (same(f.kind, "texts")) readField(at, f, texts);
}

static TestResult readTest(FieldReader& t, int version) {
    TestResult result;
    size_t runsMost = 0;
#define TEST_FIELD(member, key, kind, range, most, since, until, need, unknown, csv, format) \
    if (fieldIn(version, since, until)) {                                                  \
        readField(t, Field{key, kind, range, most, same(need, "must"), unknown}, result.member); \
        if (same(key, "runs_fps")) runsMost = most;                                         \
    }
#define TEST_OTHER(key, kind, range, most, since, until, need, unknown, csv, format) \
    if (fieldIn(version, since, until)) readOther(t, Field{key, kind, range, most, same(need, "must"), unknown});
#include "programs/benchcli/files/results_fields.inc"
    checkTest(t, version, runsMost, result);
    return result;
}

// The tests of the file, each an object, no two of one index or name.
static void readTests(FieldReader& top, int version, RunResults& r) {
    std::string& problem = *top.problem;
    const json* tests = top.array("tests", TEST_COUNT);
    for (size_t i = 0; tests && i < tests->size() && problem.empty(); i++) {
        std::string where = "tests[" + std::to_string(i) + "]";
        const json& entry = (*tests)[i];
        if (!entry.is_object()) {
            top.refuse(where, "an object", entry);
            break;
        }
        FieldReader t{&entry, where + ".", &problem};
        TestResult result = readTest(t, version);
        for (size_t k = 0; k < r.tests.size() && problem.empty(); k++) {
            std::string both = "tests[" + std::to_string(k) + "] and " + where + " are both ";
            if (r.tests[k].index == result.index) problem = both + "test " + std::to_string(result.index);
            else if (r.tests[k].name == result.name) problem = both + "named " + shown(json(result.name));
        }
        r.tests.push_back(result);
    }
}

// The fields of a file of format 'version' into 'r'; the first problem found, or "".
static std::string readFields(const json& doc, int version, RunResults& r) {
    std::string problem;
    FieldReader top{&doc, "", &problem};
    r.context.scale = 1.0;  // files of version 1 have none
#define RUN_FIELD(member, key, kind, range, most, since, until, need, unknown, csv, format) \
    if (fieldIn(version, since, until))                                                   \
        readField(top, Field{key, kind, range, most, same(need, "must"), unknown}, r.member);
#define RUN_OTHER(key, kind, range, most, since, until, need, unknown, csv, format) \
    if (fieldIn(version, since, until)) readOther(top, Field{key, kind, range, most, same(need, "must"), unknown});
#include "programs/benchcli/files/results_fields.inc"
    readTests(top, version, r);
    return problem;
}

// Whether 'text' nests arrays and objects deeper than 'most', counting every bracket outside
// the strings (a string runs from a quote to the next quote that no backslash escapes, or to
// the end). The report counts them alike, before either parses the text.
static bool nestedDeeper(const std::string& text, long long most) {
    long long depth = 0;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '"') {
            for (i++; i < text.size() && text[i] != '"'; i++)
                if (text[i] == '\\') i++;
        } else if (c == '[' || c == '{') {
            if (++depth > most) return true;
        } else if (c == ']' || c == '}') {
            depth--;
        }
    }
    return false;
}

std::string parseResultsJson(const std::string& name, const std::string& whole, RunResults& r) {
    r = RunResults();
    // A byte order mark before the text is skipped, as a text editor may write one.
    static const std::string BOM = "\xEF\xBB\xBF";
    const std::string text = whole.compare(0, BOM.size(), BOM) == 0 ? whole.substr(BOM.size()) : whole;
    if (nestedDeeper(text, RESULTS_FILE_DEPTH_MOST))
        return name + " is not valid JSON (nested deeper than " + std::to_string(RESULTS_FILE_DEPTH_MOST) + " levels)";
    // Not JSON: its syntax, text that is not UTF-8 (a lone surrogate's escape among it), a
    // number too large for a double, a NUL byte (which the parser would take for the end), a
    // second byte order mark (which it would skip). A key given twice keeps its last value.
    json doc = text.find('\0') != std::string::npos || text.compare(0, BOM.size(), BOM) == 0
                   ? json(json::value_t::discarded)
                   : json::parse(text, nullptr, false);
    if (doc.is_discarded()) return name + " is not valid JSON" + (whole.empty() ? " (it is empty)" : "");
    auto format = doc.is_object() ? doc.find("format") : doc.end();
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != formatName())
        return name + " is not a results file of this benchmark (no \"format\": \"" + formatName() + "\")";
    int version = 1;
    auto v = doc.find("format_version");
    if (v != doc.end()) {
        if (!v->is_number_integer())
            return name + ": field \"format_version\" must be a whole number, not " + shown(*v);
        bool newer = v->is_number_unsigned() ? v->get<uint64_t>() > (uint64_t)formatVersion()
                                             : v->get<int64_t>() > formatVersion();
        if (newer || v->get<int64_t>() < 1)
            return name + " is of format version " + shown(*v) + "; this command reads versions 1 to " +
                   std::to_string(formatVersion()) +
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

