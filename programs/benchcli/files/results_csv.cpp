// The CSV file's header and rows, column by column from the table of the format's fields.
#include <cstdio>
#include <sstream>

#include "programs/benchcli/files/results_file.h"
#include "programs/benchcli/files/results_format.h"
#include "programs/benchcli/measure/figures.h"

std::string csvField(const std::string& text) {
    std::string s = text;
    if (!s.empty() && strchr("=+-@\t\r", s[0])) s.insert(0, 1, '\'');
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string quoted = "\"";
    for (char ch : s) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return quoted + "\"";
}

// A cell as the table's "format" column says.
static std::string cell(const std::string& s, const char*, const char* format) {
    return same(format, "made") && s.empty() ? "not made" : csvField(s);
}
static std::string cell(double x, const char*, const char* format) {
    char text[64];
    snprintf(text, sizeof text, format, x);
    return text;
}
// A count where 0 stands for "not known" (or, for --frames, "no limit", null in the JSON file)
// is "known": an empty field, as a spreadsheet reads no value.
static std::string cell(long long n, const char*, const char* format) {
    return same(format, "known") && !n ? std::string() : std::to_string(n);
}
static std::string cell(int n, const char* kind, const char* format) {
    return same(kind, "causes") ? csvField(disturbanceText(n, "; ")) : cell((long long)n, kind, format);
}
static std::string cell(bool b, const char* kind, const char*) { return b != same(kind, "unflag") ? "yes" : "no"; }
static std::string cell(const std::vector<int>& cpus, const char*, const char*) {
    std::string text;
    for (int c : cpus) {
        if (!text.empty()) text += ' ';
        text += std::to_string(c);
    }
    return text;
}
static std::string cell(const std::vector<double>& values, const char*, const char*) {
    return std::to_string(values.size());
}
template <class T>
static std::string cell(const T&, const char*, const char*) {
    return "";  // a kind of field the CSV file has no column for
}

// A real number the JSON file has as null (not known, the table's "unknown" rule) is an empty
// cell, never a number; the other kinds say it in their own way (format "known").
template <class T>
static bool shown(const T&, const char*) {
    return true;
}
static bool shown(double x, const char* unknown) {
    return same(unknown, "-1") ? x >= 0 : same(unknown, "0") ? x > 0 : true;
}

std::string resultsCsvHeader() {
    std::string header;
#define RUN_FIELD(member, key, kind, range, most, since, until, need, unknown, csv, format) \
    if (!until && *csv) header += std::string(header.empty() ? "" : ",") + csv;
#define TEST_FIELD RUN_FIELD
#include "programs/benchcli/files/results_fields.inc"
    return header + "\n";
}

std::string clusterCell(const RunDevice& d) {
    if (d.clusterIndex < 0 || (size_t)d.clusterIndex >= d.clusters.size()) return "all";
    return csvField(std::to_string(d.clusterIndex) + ": " + d.clusters[(size_t)d.clusterIndex]);
}

static std::string runCells(const RunResults& r) {
    std::string cells;
#define RUN_FIELD(member, key, kind, range, most, since, until, need, unknown, csv, format) \
    if (!until && *csv)                                                                    \
        cells += (same(format, "cluster")          ? clusterCell(r.device)                 \
                  : shown(r.member, unknown) ? cell(r.member, kind, format) : "") + ",";
#include "programs/benchcli/files/results_fields.inc"
    return cells;
}

static std::string testCells(const TestResult& t) {
    std::string cells;
#define TEST_FIELD(member, key, kind, range, most, since, until, need, unknown, csv, format) \
    if (!until && *csv)                                                                    \
        cells += std::string(cells.empty() ? "" : ",") + (shown(t.member, unknown) ? cell(t.member, kind, format) : "");
#include "programs/benchcli/files/results_fields.inc"
    return cells;
}

std::string resultsCsvRows(const RunResults& r) {
    std::string run = runCells(r), rows;
    for (const TestResult& t : r.tests) rows += run + testCells(t) + "\n";
    return rows;
}
