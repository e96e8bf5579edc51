/*
 * Keeps a text file of best times per key from run to run and gives back a usual best for a key.
 * readCalibration parses the file through readEntries and picks one of the key's times.
 * keepCalibration makes the folders, takes the lock, reads the file afresh, adds the new time and
 * writes the whole text back. Both expect a key made by calibrationKey, since the reader refuses a
 * file holding a key that printable would change. Failures come back as a text in warning, with 0
 * or false.
 */
#include "programs/benchcli/files/calibration_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/data_file.h"
#include "programs/benchcli/files/output_file.h"
#include "programs/benchcli/text/utf8.h"

static const char* const HEADER = "bench565-calibration 1";
static const size_t LARGEST_FILE = 64 * 1024;  // a line per machine and build: far more than any holds
static const size_t RUNS_KEPT = 10;

std::string calibrationFilePath() {
    const char* state = getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/bench565/calibration";
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/bench565/calibration";
    return "";
}

std::string calibrationKey(const RunContext& c) {
    std::string key = c.cpuModel + " | " + c.compiler + " | " + c.flags;
    // A line break inside the key would split its entry over two lines of the file, so control
    // characters become spaces first.
    for (char& ch : key)
        if ((unsigned char)ch < 0x20 || ch == 0x7f) ch = ' ';
    return printable(key);
}

struct Entry {
    std::vector<double> ms;  // oldest first
    std::string key;
};

// "0.36,0.37" as times in ms, each above 0 and at most 1e6; false if it is not such a list.
static bool parseTimes(const std::string& text, std::vector<double>& times) {
    size_t at = 0;
    for (;;) {
        size_t comma = text.find(',', at);
        std::string one = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* rest = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an old value
        // would refuse a good number.
        errno = 0;
        double ms = one.empty() ? 0 : strtod(one.c_str(), &rest);
        // rest points at the first character not converted: "0.36ms" stops at the "m" and is
        // refused. An empty item, as in "0.36,,0.37", is refused too.
        if (one.empty() || !rest || *rest || errno || !std::isfinite(ms) || ms <= 0 || ms > 1e6) return false;
        times.push_back(ms);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (times.size() > RUNS_KEPT) times.erase(times.begin(), times.end() - (long)RUNS_KEPT);
    return true;
}

// The file's entries; false with the reason in why when it is there but not of this form.
static bool readEntries(const std::string& path, std::vector<Entry>& entries, std::string& why) {
    const char* refused = nullptr;
    int fd = openWithoutWaiting(path.c_str(), 0, refused);
    if (fd < 0) {
        // A file not there yet is a success with no entries, so a first run gets no warning.
        if (!refused && errno == ENOENT) return true;
        why = refused ? std::string("it is ") + refused : std::string(strerror(errno));
        return false;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, (size_t)n);
        // Checked after each block, so a huge file costs at most one buffer of memory beyond the
        // limit.
        if (text.size() > LARGEST_FILE) {
            close(fd);
            why = "it is larger than " + std::to_string(LARGEST_FILE / 1024) + " KiB";
            return false;
        }
    }
    close(fd);
    size_t at = 0;
    for (int line = 1; at < text.size(); line++) {
        size_t end = text.find('\n', at);
        // A last line without its line break may have been cut short, so the whole file is refused
        // rather than a partial key taken.
        if (end == std::string::npos) {
            why = "line " + std::to_string(line) + " has no end";
            return false;
        }
        std::string s = text.substr(at, end - at);
        at = end + 1;
        if (line == 1) {
            if (s != HEADER) {
                why = "its first line is not \"" + std::string(HEADER) + "\"";
                return false;
            }
            continue;
        }
        // The first space ends the times; the key may hold more spaces of its own.
        size_t space = s.find(' ');
        Entry e;
        if (space == std::string::npos || !parseTimes(s.substr(0, space), e.ms) || space + 1 >= s.size() ||
            printable(s.substr(space + 1)) != s.substr(space + 1)) {
            why = "line " + std::to_string(line) + " is not a list of times in ms and a machine";
            return false;
        }
        e.key = s.substr(space + 1);
        entries.push_back(e);
    }
    // An empty text does not enter the loop, so the header check there cannot refuse it.
    if (text.empty()) why = "it is empty";
    return !text.empty();
}

double readCalibration(const std::string& path, const std::string& key, std::string& warning) {
    std::vector<Entry> entries;
    std::string why;
    if (!readEntries(path, entries, why)) {
        warning = "the calibration file " + printable(path) + " is not used: " + why;
        return 0;
    }
    for (Entry& e : entries)
        if (e.key == key) {
            // Not the fastest alone, once there are five: one lucky run does not set it.
            std::sort(e.ms.begin(), e.ms.end());
            // The index is 0 for up to four times, 1 for five to nine and 2 for ten: of 0.35,
            // 0.36, 0.37, 0.37 and 0.40 it gives 0.36. parseTimes leaves at least one time in each
            // entry, so the index is in range.
            return e.ms[e.ms.size() / 5];
        }
    return 0;
}

// Makes the folders above path, as mkdir -p does, each only for its user.
static bool makeFolders(const std::string& path, std::string& why) {
    // The search starts at 1 to pass over the root's slash, and what follows the last slash is the
    // file's own name, which is not made as a folder.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            why = "cannot make " + printable(folder) + ": " + strerror(errno);
            return false;
        }
    }
    return true;
}

bool keepCalibration(const std::string& path, const std::string& key, double ms, std::string& warning) {
    std::string why;
    // Written as !(ms > 0) so that NaN is refused as well. The folders come last, so a refused
    // time makes none, and why is then still empty.
    if (!(ms > 0) || !std::isfinite(ms) || !makeFolders(path, why)) {
        warning = "the calibration file " + printable(path) + " was not kept: " + (why.empty() ? "no time to keep" : why);
        return false;
    }
    int lock = lockFolderOf(path, 5, why);
    if (lock < 0) {
        warning = "the calibration file " + printable(path) + " was not kept: " + why;
        return false;
    }
    std::vector<Entry> entries;
    // What was parsed before a failure is dropped too: the new file then holds this run's line
    // alone.
    if (!readEntries(path, entries, why)) entries.clear();
    bool kept = false;
    for (Entry& e : entries)
        if (e.key == key) {
            kept = true;
            e.ms.push_back(ms);
            if (e.ms.size() > RUNS_KEPT) e.ms.erase(e.ms.begin());
        }
    if (!kept) entries.push_back({{ms}, key});
    std::string text = std::string(HEADER) + "\n";
    for (const Entry& e : entries) {
        for (size_t i = 0; i < e.ms.size(); i++) {
            char number[64];
            snprintf(number, sizeof number, "%s%.6f", i ? "," : "", e.ms[i]);
            text += number;
        }
        text += " " + e.key + "\n";
    }
    int error = 0;
    bool written = writeFileAtomically(path.c_str(), text.data(), text.size(), error);
    if (!written) warning = "the calibration file " + printable(path) + " was not kept: " + strerror(error);
    // Held until the new file is written: let go earlier, another run could read the old entries
    // and write them back without this time.
    close(lock);
    return written;
}
