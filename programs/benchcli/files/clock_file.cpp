#include "programs/benchcli/files/clock_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/data_file.h"
#include "programs/benchcli/device/load.h"
#include "programs/benchcli/files/output_file.h"
#include "programs/benchcli/text/utf8.h"

static const char* const HEADER = "bench565-clock 1";
// The file is kept within this (a line per machine, cluster and build: some hundreds of them), its lines
// kept longest ago dropped first.
static const size_t KEPT_LIMIT = 64 * 1024;
// A larger file is not read: it is none this command wrote (a file grown past the kept limit
// by hand, or by another program, is read, its oldest lines dropped).
static const size_t READ_LIMIT = 1024 * 1024;
static const size_t RUNS_KEPT = 10;
// How many of a file's faults a warning names; the others are counted.
static const size_t FAULTS_NAMED = 3;

std::string clockFilePath() {
    const char* state = getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/bench565/clock";
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/bench565/clock";
    return "";
}

std::string clockKey(const RunContext& c, const RunDevice& d) {
    std::string key = c.cpuModel + " | " + d.clusterKind + " CPUs " + cpuListText(d.clusterCpus) + " | " +
                      c.compiler + " | " + c.flags;
    for (char& ch : key)
        if ((unsigned char)ch < 0x20 || ch == 0x7f) ch = ' ';
    return printable(key);
}

// The one rule for a kept clock, read or written: one the chain can have given.
static bool acceptedMhz(double mhz) { return std::isfinite(mhz) && mhz >= CLOCK_LEAST_MHZ && mhz <= CLOCK_MOST_MHZ; }

// Why mhz is not accepted, for a warning.
static std::string refusal(double mhz) {
    char text[96];
    if (std::isfinite(mhz) && mhz > CLOCK_MOST_MHZ)
        snprintf(text, sizeof text, "faster than any core runs (%g MHz at the most)", CLOCK_MOST_MHZ);
    else
        snprintf(text, sizeof text, "not a clock from %g to %g MHz", CLOCK_LEAST_MHZ, CLOCK_MOST_MHZ);
    return text;
}

// A clock as the file holds it, which reads back as itself: "" for one not accepted.
static std::string writtenMhz(double mhz) {
    char text[64];
    snprintf(text, sizeof text, "%.3f", mhz);
    return acceptedMhz(strtod(text, nullptr)) ? std::string(text) : std::string();
}

struct Entry {
    std::vector<double> mhz;  // oldest first
    std::string key;
};

// What reading found wrong with parts of the file (each part dropped alone).
struct Faults {
    std::vector<std::string> named;
    size_t count = 0;
    void add(const std::string& fault) {
        if (named.size() < FAULTS_NAMED) named.push_back(fault);
        count++;
    }
};

// "2390.5,2401" as numbers, each with its text; false if it is not such a list.
static bool parseNumbers(const std::string& text, std::vector<std::pair<std::string, double>>& numbers) {
    size_t at = 0;
    for (;;) {
        size_t comma = text.find(',', at);
        std::string one = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* rest = nullptr;
        double value = one.empty() ? 0 : strtod(one.c_str(), &rest);
        if (one.empty() || !rest || *rest) return false;
        numbers.push_back({one, value});
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

// One line after the header: "MHZ,MHZ,... KEY". Its entry, with the clocks accepted (the last
// RUNS_KEPT of them), each other clock named in faults; none for a line not of the form (named
// in faults), or of the key of an earlier line, or with no clock left.
static void parseLine(const std::string& s, int line, std::vector<Entry>& entries, std::set<std::string>& keys,
                      Faults& faults) {
    const std::string number = std::to_string(line);
    size_t space = s.find(' ');
    std::vector<std::pair<std::string, double>> numbers;
    if (space == std::string::npos || space + 1 >= s.size() || printable(s.substr(space + 1)) != s.substr(space + 1) ||
        !parseNumbers(s.substr(0, space), numbers)) {
        faults.add("line " + number + " is dropped: not a list of clocks in MHz and a machine");
        return;
    }
    Entry e = {{}, s.substr(space + 1)};
    if (!keys.insert(e.key).second) {
        faults.add("line " + number + " is dropped: its machine, cluster and build are on an earlier line");
        return;
    }
    for (const auto& [text, mhz] : numbers) {
        if (acceptedMhz(mhz)) e.mhz.push_back(mhz);
        else faults.add(printable(text.substr(0, 24)) + " MHz on line " + number + " is not used: " + refusal(mhz));
    }
    if (e.mhz.size() > RUNS_KEPT) e.mhz.erase(e.mhz.begin(), e.mhz.end() - (long)RUNS_KEPT);
    if (!e.mhz.empty()) entries.push_back(e);
}

// The file's entries, each line read alone: a line not of the form is dropped and named in
// faults, and so is a clock not accepted. False with the reason in why when the file cannot be
// read or is not one of these (its first line); none when it is not there.
static bool readEntries(const std::string& path, std::vector<Entry>& entries, std::string& why, Faults& faults) {
    const char* refused = nullptr;
    int fd = openWithoutWaiting(path.c_str(), 0, refused);
    if (fd < 0) {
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
        if (text.size() > READ_LIMIT) {
            close(fd);
            why = "it is larger than " + std::to_string(READ_LIMIT >> 20) + " MiB";
            return false;
        }
    }
    close(fd);
    if (text.empty()) {
        why = "it is empty";
        return false;
    }
    // Said first: what happens to the file as a whole.
    if (text.size() > KEPT_LIMIT)
        faults.add("it is larger than " + std::to_string(KEPT_LIMIT >> 10) + " KiB: its oldest lines are dropped");
    std::set<std::string> keys;
    size_t at = 0;
    for (int line = 1; at < text.size(); line++) {
        size_t end = text.find('\n', at);
        std::string s = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line == 1) {
            if (s != HEADER) {
                why = "its first line is not \"" + std::string(HEADER) + "\"";
                return false;
            }
        } else if (end == std::string::npos) {
            faults.add("line " + std::to_string(line) + " is dropped: it has no end");
        } else {
            parseLine(s, line, entries, keys, faults);
        }
    }
    return true;
}

// The file's text for entries: the header and a line per entry, each clock one its reader
// accepts. Within KEPT_LIMIT: the first lines (kept longest ago) are dropped as needed, never
// the last one (this run's).
static std::string fileText(const std::vector<Entry>& entries) {
    std::vector<std::string> lines;
    for (const Entry& e : entries) {
        std::string clocks;
        for (double mhz : e.mhz) {
            std::string one = writtenMhz(mhz);
            if (!one.empty()) clocks += (clocks.empty() ? "" : ",") + one;
        }
        if (!clocks.empty()) lines.push_back(clocks + " " + e.key + "\n");
    }
    size_t size = strlen(HEADER) + 1, first = lines.size();
    while (first > 0 && (first == lines.size() || size + lines[first - 1].size() <= KEPT_LIMIT))
        size += lines[--first].size();
    std::string text = std::string(HEADER) + "\n";
    for (size_t i = first; i < lines.size(); i++) text += lines[i];
    return text;
}

double readKeptClock(const std::string& path, const std::string& key, std::string& warning) {
    std::vector<Entry> entries;
    std::string why;
    Faults faults;
    if (!readEntries(path, entries, why, faults)) {
        warning = "the clock file " + printable(path) + " is not used: " + why;
        return 0;
    }
    if (faults.count) {
        warning = "the clock file " + printable(path) + ": ";
        for (size_t i = 0; i < faults.named.size(); i++) warning += (i ? "; " : "") + faults.named[i];
        if (faults.count > faults.named.size())
            warning += "; and " + std::to_string(faults.count - faults.named.size()) + " more";
        warning += "; the rest of it is used";
    }
    for (Entry& e : entries)
        if (e.key == key) {
            // Not the highest alone, once there are five: one lucky run does not set it.
            std::sort(e.mhz.begin(), e.mhz.end(), [](double a, double b) { return a > b; });
            return e.mhz[e.mhz.size() / 5];
        }
    return 0;
}

// Makes the folders above path, as mkdir -p does, each only for its user.
static bool makeFolders(const std::string& path, std::string& why) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            why = "cannot make " + printable(folder) + ": " + strerror(errno);
            return false;
        }
    }
    return true;
}

bool keepClock(const std::string& path, const std::string& key, double mhz, std::string& warning) {
    std::string why;
    if (!acceptedMhz(mhz)) {
        char number[32];
        snprintf(number, sizeof number, "%g", mhz);
        why = "this run's best, " + std::string(number) + " MHz, is " + refusal(mhz);
    }
    if (!why.empty() || !makeFolders(path, why)) {
        warning = "the clock file " + printable(path) + " was not kept: " + why;
        return false;
    }
    int lock = lockFolderOf(path, 5, why);
    if (lock < 0) {
        warning = "the clock file " + printable(path) + " was not kept: " + why;
        return false;
    }
    // What reading it found wrong was said before the run; here it is only left out.
    std::vector<Entry> entries;
    Faults faults;
    if (!readEntries(path, entries, why, faults)) entries.clear();
    // This run's line moves to the end: the lines are in the order they were last kept.
    Entry mine = {{}, key};
    for (size_t i = 0; i < entries.size(); i++)
        if (entries[i].key == key) {
            mine = entries[i];
            entries.erase(entries.begin() + (long)i);
            break;
        }
    mine.mhz.push_back(mhz);
    if (mine.mhz.size() > RUNS_KEPT) mine.mhz.erase(mine.mhz.begin());
    entries.push_back(mine);
    std::string text = fileText(entries);
    int error = 0;
    bool written = writeFileAtomically(path.c_str(), text.data(), text.size(), error);
    if (!written) warning = "the clock file " + printable(path) + " was not kept: " + strerror(error);
    close(lock);
    return written;
}
