/*
 * Remembers the lowest calibration time seen for each combination of CPU model, compiler and flags
 * in a small text file: a header line, then one line per entry with the time in ms, a space and
 * the key. Reading and keeping share one strict parser, which refuses the whole file at the first
 * bad line. Trouble goes back to the caller as a warning text. Keeping a time rereads the file
 * under a lock, merges the new time in and writes the file anew only if something changed.
 */
#include "programs/benchcli/calibration_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/atomic_file.h"
#include "platform/data_file.h"
#include "programs/benchcli/output_file.h"
#include "programs/benchcli/utf8.h"

static const char* const HEADER = "bench565-calibration 1";
static const size_t LARGEST_FILE = 64 * 1024;  // a line per machine and build: far more than any holds

// A variable holding a relative path is passed over as if unset; the empty result means that
// neither variable gives an absolute folder.
std::string calibrationFilePath() {
    const char* state = getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/bench565/calibration";
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/bench565/calibration";
    return "";
}

std::string calibrationKey(const RunContext& c) {
    std::string key = c.cpuModel + " | " + c.compiler + " | " + c.flags;
    // A line break in the key would split its entry in two, so control characters become spaces
    // before printable sees them.
    for (char& ch : key)
        if ((unsigned char)ch < 0x20 || ch == 0x7f) ch = ' ';
    return printable(key);
}

struct Entry {
    double ms;
    std::string key;
};

// The file's entries; false with the reason in why when it is there but not of this form.
static bool readEntries(const std::string& path, std::vector<Entry>& entries, bool& found, std::string& why) {
    found = false;
    const char* refused = nullptr;
    int fd = openWithoutWaiting(path.c_str(), 0, refused);
    if (fd < 0) {
        // No file yet is a normal state: success with no entries. errno is consulted only when
        // openWithoutWaiting gave no reason of its own.
        if (!refused && errno == ENOENT) return true;
        why = refused ? std::string("it is ") + refused : std::string(strerror(errno));
        return false;
    }
    found = true;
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
        // Checked after every block, so text outgrows the limit by at most one buffer before
        // reading stops.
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
        // An unfinished last line is refused, since a key cut short could pass for a whole one.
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
        // Split at the first space only, because the key has spaces of its own: "12.5 A | B | C"
        // gives 12.5 and "A | B | C".
        size_t space = s.find(' ');
        char* rest = nullptr;
        errno = 0;
        double ms = space == std::string::npos ? 0 : strtod(s.substr(0, space).c_str(), &rest);
        if (space == std::string::npos || !rest || *rest || errno || !std::isfinite(ms) || ms <= 0 || ms > 1e6 ||
            space + 1 >= s.size() || printable(s.substr(space + 1)) != s.substr(space + 1)) {
            why = "line " + std::to_string(line) + " is not a time in ms and a machine";
            return false;
        }
        entries.push_back({ms, s.substr(space + 1)});
    }
    // A file of no bytes is refused, while one with just the header is valid and has no entries.
    if (text.empty()) why = "it is empty";
    return !text.empty();
}

// Returns 0 when there is no time for key, which no entry can hold; warning is set only when the
// file could not be used, not when the key is merely absent.
double readCalibration(const std::string& path, const std::string& key, std::string& warning) {
    std::vector<Entry> entries;
    bool found;
    std::string why;
    if (!readEntries(path, entries, found, why)) {
        warning = "the calibration file " + printable(path) + " is not used: " + why;
        return 0;
    }
    for (const Entry& e : entries)
        if (e.key == key) return e.ms;
    return 0;
}

// Makes the folders above path, as mkdir -p does, each only for its user.
static bool makeFolders(const std::string& path, std::string& why) {
    // Starting at 1 skips the root's slash, and the last name is never made: "/a/b/calibration"
    // makes "/a", then "/a/b".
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
    // The negated test also catches NaN. Folders are made only for a usable time, so an empty why
    // below means the time was at fault.
    if (!(ms > 0) || !std::isfinite(ms) || !makeFolders(path, why)) {
        warning = "the calibration file " + printable(path) + " was not kept: " + (why.empty() ? "no time to keep" : why);
        return false;
    }
    // Held from before the read until after the write, so that two commands keeping times at once
    // cannot each write back a list lacking the other's entry.
    int lock = lockFolderOf(path, 5, why);
    if (lock < 0) {
        warning = "the calibration file " + printable(path) + " was not kept: " + why;
        return false;
    }
    std::vector<Entry> entries;
    bool found;
    // Entries read before a bad line are dropped too; the file is then rewritten with this one
    // entry.
    if (!readEntries(path, entries, found, why)) entries.clear();
    bool kept = false, changed = false;
    for (Entry& e : entries)
        if (e.key == key) {
            kept = true;
            // With 12.5 kept, 12.1 replaces it, while 12.9 leaves the file untouched and still
            // returns true.
            if (ms < e.ms) e.ms = ms, changed = true;
        }
    if (!kept) entries.push_back({ms, key}), changed = true;
    bool written = true;
    if (changed) {
        std::string text = std::string(HEADER) + "\n";
        char number[64];
        for (const Entry& e : entries) {
            snprintf(number, sizeof number, "%.6f", e.ms);
            text += std::string(number) + " " + e.key + "\n";
        }
        int error = 0;
        written = writeFileAtomically(path.c_str(), text.data(), text.size(), error);
        if (!written) warning = "the calibration file " + printable(path) + " was not kept: " + strerror(error);
    }
    close(lock);
    return written;
}
