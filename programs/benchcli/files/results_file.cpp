#include "programs/benchcli/files/results_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/files/output_file.h"
#include "programs/benchcli/files/stress_file.h"
#include "programs/benchcli/text/utf8.h"
// Generated into the build tree from formats/results_files.json, the table the report reads too.
#include "programs/benchcli/files/results_files.h"

// Larger files are refused unread: a results file's limit is the table's, read by the report
// too; a CSV file of rows from thousands of runs is a few megabytes.
static const size_t RESULTS_FILE_LIMIT = (size_t)RESULTS_FILE_SIZE_MOST;
static const size_t CSV_FILE_LIMIT = 64 << 20;

void writeResultsJson(const std::string& path, const RunResults& r) { writeWholeFile(path, resultsJsonText(r)); }

// The JSON text is written by results_json.cpp, the CSV rows by results_csv.cpp and the JSON
// text read by results_reader.cpp, each from the table of the fields (formats/results_fields.tsv).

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

static bool hasHeader(const std::string& text, const std::string& header) {
    return text.empty() || text.compare(0, header.size(), header) == 0;
}

// How long an append waits for another command appending to a file in the same folder: an
// append takes milliseconds, so only a program that holds the lock for its own reasons waits
// this long.
static const double CSV_LOCK_WAIT_SECONDS = 30;

void checkCsvAppendable(const std::string& path) { checkCsvAppendableTo("run", path, resultsCsvHeader()); }

void checkCsvAppendableTo(const char* command, const std::string& path, const std::string& header) {
    std::string old, why;
    if (!isStandardOutput(path)) {
        // A folder that cannot be locked is refused now, not after the run.
        int lock = lockFolderOf(path, CSV_LOCK_WAIT_SECONDS, why);
        if (lock < 0) usageError(command, "--csv %s: %s", printable(path).c_str(), why.c_str());
        close(lock);
    }
    if (!existingRows(path, old, why))
        usageError(command, "--csv %s: cannot read the rows to append to: %s", printable(path).c_str(), why.c_str());
    if (!hasHeader(old, header))
        usageError(command, "--csv %s holds other columns than this version writes; give another file",
                   printable(path).c_str());
}

void writeResultsCsv(const std::string& path, const RunResults& r) {
    appendCsvRows(path, resultsCsvHeader(), resultsCsvRows(r));
}

void appendCsvRows(const std::string& path, const std::string& header, const std::string& rows) {
    std::string text, why;
    // The lock covers the reading, the writing and the rename: another run appending to the
    // file at once reads it after this one's rename, with these rows.
    int lock = isStandardOutput(path) ? -1 : lockFolderOf(path, CSV_LOCK_WAIT_SECONDS, why);
    if (!isStandardOutput(path) && lock < 0)
        failure("%s: %s; the rows are not appended", printable(path).c_str(), why.c_str());
    if (!existingRows(path, text, why))
        failure("cannot read %s to append to: %s", printable(path).c_str(), why.c_str());
    if (!hasHeader(text, header)) failure("%s now holds other columns; the rows are not appended", printable(path).c_str());
    if (text.empty()) text = header;
    if (text.back() != '\n') text += '\n';
    writeWholeFile(path, text + rows);
    if (lock >= 0) close(lock);
}

RunResults readResultsJson(const std::string& path) {
    std::string text, why;
    // A pipe is read too, for compare <(...).
    if (!readWholeFile(path, text, why, RESULTS_FILE_LIMIT, true))
        failure("cannot read %s: %s", printable(path).c_str(), why.c_str());
    // A stress run's file is a results file of another kind: given to compare, a mistake of usage.
    if (isStressResultsText(text))
        usageError("compare", "%s is a stress results file; compare takes run results (run --json)",
                   printable(path).c_str());
    RunResults r;
    std::string problem = parseResultsJson(printable(path), text, r);
    if (!problem.empty()) failure("%s", problem.c_str());
    return r;
}
