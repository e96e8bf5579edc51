// The stress results' CSV file: a row per loop, column by column from the table of the
// format's fields: the run's columns, the least stable test's, then the loop's.
#include <cstdio>

#include "programs/benchcli/files/results_file.h"
#include "programs/benchcli/files/results_format.h"
#include "programs/benchcli/files/stress_file.h"

// Whether a value is known by the table's "unknown" rule: one not known is an empty cell.
static bool known(double x, const char* unknown) {
    return same(unknown, "-1") ? x >= 0 : same(unknown, "0") ? x != 0 : true;
}
static bool known(long long n, const char* unknown) { return known((double)n, unknown); }
static bool known(int n, const char* unknown) { return known((double)n, unknown); }
static bool known(const std::string& s, const char* unknown) { return !(same(unknown, "\"\"") && s.empty()); }
template <class T>
static bool known(const T&, const char*) {
    return true;
}

static std::string formatted(const char* format, double x) {
    char text[64];
    snprintf(text, sizeof text, format, x);
    return text;
}

// A cell as the table's "format" column says.
static std::string cell(const std::string& s, const char*) { return csvField(s); }
static std::string cell(double x, const char* format) { return formatted(format, x); }
static std::string cell(long long n, const char*) { return std::to_string(n); }
static std::string cell(int n, const char*) { return std::to_string(n); }
static std::string cell(bool b, const char*) { return b ? "yes" : "no"; }
static std::string cell(const std::vector<std::string>& texts, const char*) {
    std::string joined;
    for (const std::string& t : texts) joined += (joined.empty() ? "" : "; ") + t;
    return csvField(joined);
}
// "list": whole numbers apart by spaces; "%.3f list": numbers in that format.
template <class T>
static std::string cell(const std::vector<T>& values, const char* format) {
    std::string text, each(format);
    each = each.substr(0, each.find(' '));
    for (const T& v : values) {
        if (!text.empty()) text += ' ';
        text += each == "list" ? std::to_string((long long)v) : formatted(each.c_str(), (double)v);
    }
    return text;
}

template <class T>
static std::string shown(const T& value, const char* unknown, const char* format) {
    return known(value, unknown) ? cell(value, format) : "";
}

std::string stressCsvHeader() {
    std::string header;
#define RUN_FIELD(member, key, kind, range, most, since, until, need, unknown, csv, format) \
    if (*csv) header += std::string(header.empty() ? "" : ",") + csv;
#define TEST_FIELD RUN_FIELD
#define LOOP_FIELD RUN_FIELD
#include "programs/benchcli/files/stress_fields.inc"
    return header + "\n";
}

// The test the verdict is of: the least stable.
static const StressTest* judgedTest(const StressResults& r) {
    const StressTest* judged = nullptr;
    for (const StressTest& t : r.tests)
        if (!judged || t.judged.stability < judged->judged.stability) judged = &t;
    return judged;
}

std::string stressCsvRows(const StressResults& r) {
    std::string run;
#define RUN_FIELD(member, key, kind, range, most, since, until, need, unknown, csv, format) \
    if (*csv) run += (same(format, "cluster") ? clusterCell(r.device) : shown(r.member, unknown, format)) + ",";
#include "programs/benchcli/files/stress_fields.inc"
    const StressTest* t = judgedTest(r);
#define TEST_FIELD(member, key, kind, range, most, since, until, need, unknown, csv, format) \
    if (*csv) run += (t ? shown(t->member, unknown, format) : std::string()) + ",";
#include "programs/benchcli/files/stress_fields.inc"
    std::string rows;
    for (const StressLoop& l : r.loops) {
        std::string cells;
#define LOOP_FIELD(member, key, kind, range, most, since, until, need, unknown, csv, format) \
    if (*csv) cells += std::string(cells.empty() ? "" : ",") + shown(l.member, unknown, format);
#include "programs/benchcli/files/stress_fields.inc"
        rows += run + cells + "\n";
    }
    return rows;
}

void writeStressCsv(const std::string& path, const StressResults& r) {
    appendCsvRows(path, stressCsvHeader(), stressCsvRows(r));
}
