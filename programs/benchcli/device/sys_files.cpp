/*
 * Reads small kernel files and folders beneath a root that is settled once, on first use, from the
 * environment or by useDeviceRoot. Paths go through devicePath; file contents then come through
 * readBounded, which limits the size and refuses anything but regular files, and folder names
 * through folderEntries. On top of these sit the parsers for whole numbers, lines, numbered names
 * and CPU lists. Failures come back as "", -1 or an empty list, whereas an unusable root ends the
 * program.
 */
#include "programs/benchcli/device/sys_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/text/utf8.h"

static const char* const ROOT_VARIABLE = "BENCH565_DEVICE_ROOT";

// Guards the first setting of 'root': whichever of deviceRoot and useDeviceRoot comes first uses
// it up.
static std::once_flag rootOnce;
static std::string root;

// A root the readers cannot use: "benchcli: BENCH565_DEVICE_ROOT: why" on stderr, status 2, as
// for wrong usage (the value is the caller's mistake, and nothing was done yet).
[[noreturn]] __attribute__((format(printf, 1, 2))) static void refuseRoot(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(stderr, "%s: %s: ", programName, ROOT_VARIABLE);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    exit(2);
}

// The variable's value as the root, or a message and status 2.
static std::string checkedRoot() {
    const char* value = getenv(ROOT_VARIABLE);
    if (!value || !value[0]) return "";
    std::string path = value;
    if (path.size() > PATH_MAX)
        refuseRoot("longer than %d bytes (%zu)", PATH_MAX, path.size());
    // path[0] exists because an empty value has returned already. A relative root would change
    // meaning with the working folder.
    if (path[0] != '/') refuseRoot("'%s' is not an absolute path", printable(path).c_str());
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        refuseRoot("'%s': %s", printable(path).c_str(), strerror(errno));
    if (!S_ISDIR(status.st_mode)) refuseRoot("'%s' is not a folder", printable(path).c_str());
    while (!path.empty() && path.back() == '/') path.pop_back();
    // "/tmp/dev//" becomes "/tmp/dev" and "/" becomes "", so that adding "/sys/..." gives no
    // doubled slash.
    return path;
}

const std::string& deviceRoot() {
    // Threads arriving together wait until the one check is done, then share the same string.
    // Later calls skip straight to the return.
    std::call_once(rootOnce, [] { root = checkedRoot(); });
    return root;
}

void useDeviceRoot(const std::string& folder) {
    // Spending the flag on an empty function stops a later deviceRoot from overwriting 'folder'
    // with the variable's value. If the flag is spent already, this does nothing and the root is
    // simply replaced.
    std::call_once(rootOnce, [] {});  // the variable is not looked at
    root = folder;
}

// Plain joining: 'path' must begin with '/', or its first name would run into the root's last one.
std::string devicePath(const std::string& path) { return deviceRoot() + path; }

// At most 'most' bytes of the regular file at devicePath(path) into 'text'; false when it cannot
// be opened or read, or is no regular file (a pipe, a device: never waited on).
static bool readBounded(const std::string& path, size_t most, std::string& text) {
    text.clear();
    // O_NONBLOCK keeps the open itself from hanging on a pipe without a writer, before the type
    // can be checked; O_NOCTTY keeps a terminal from becoming the controlling one.
    int fd = open(devicePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat status;
    // The type is asked of the open descriptor rather than the path, so it is the type of the very
    // file that is read.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return false;
    }
    char buffer[4096];
    bool ok = true;
    // One read may return less than the whole file, so reading goes on until the end (0), an error
    // or the limit. An interrupted read is repeated, and the min keeps 'text' from growing past
    // 'most'.
    while (text.size() < most) {
        ssize_t n = read(fd, buffer, std::min(sizeof buffer, most - text.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(buffer, (size_t)n);
    }
    close(fd);
    return ok;
}

static void trimEnd(std::string& text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
}

std::string sysText(const std::string& path) {
    std::string text;
    if (!readBounded(path, 256, text)) return "";
    size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    trimEnd(text);
    return validUtf8(text);
}

long long wholeNumber(const std::string& text) {
    // Eighteen digits stay below 2^63, about 9.2 * 10^18, so atoll cannot overflow. A sign is no
    // digit, which turns an error code like "-22" into -1.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    return atoll(text.c_str());
}

long long sysNumber(const std::string& path) { return wholeNumber(sysText(path)); }

std::vector<std::string> sysLines(const std::string& path, size_t mostBytes) {
    std::vector<std::string> lines;
    std::string text;
    if (!readBounded(path, mostBytes, text)) return lines;
    // Reaching the limit means that a last line without a line break may be only partly read. With
    // a limit of 10, "abc" and "defghijk" on two lines yield just "abc", because "defghi" was cut.
    bool cut = text.size() >= mostBytes;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            if (!cut) lines.push_back(validUtf8(text.substr(start)));
            break;
        }
        lines.push_back(validUtf8(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> folderEntries(const std::string& path) {
    std::vector<std::string> names;
    DIR* folder = opendir(devicePath(path).c_str());
    if (!folder) return names;
    while (dirent* entry = readdir(folder)) {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
        names.push_back(entry->d_name);
        // The limit applies before sorting, so in a larger folder the names kept are the first
        // ones readdir delivers.
        if (names.size() >= 4096) break;
    }
    closedir(folder);
    // Byte order, in which "cpu10" comes before "cpu2"; numberedEntries therefore sorts again by
    // number.
    std::sort(names.begin(), names.end());
    return names;
}

// A decimal number from 0 to 65535 at text[i...], its digits passed; -1 if there is none.
static int smallNumber(const std::string& text, size_t& i) {
    size_t start = i;
    long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        // Checked at each digit, so 'value' never exceeds 655359 and cannot overflow however long
        // the run of digits.
        if (value > 65535) return -1;
        i++;
    }
    return i > start ? (int)value : -1;
}

std::vector<int> numberedEntries(const std::string& path, const std::string& prefix) {
    std::vector<int> numbers;
    for (const std::string& name : folderEntries(path)) {
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        size_t i = prefix.size();
        int number = smallNumber(name, i);
        // The number must reach the end of the name: with the prefix "cpu", "cpu3" gives 3, while
        // "cpufreq" and "cpu3x" are left out.
        if (number >= 0 && i == name.size()) numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    // Leading zeros can make two names one number, as "cpu1" and "cpu01" do.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::vector<int> parseCpuList(const std::string& text) {
    // One flag per possible CPU number settles order and repeats together: "4-5,0,5" comes out as
    // 0, 4, 5.
    std::vector<bool> in(65536, false);
    size_t i = 0;
    while (i < text.size() && blank(text[i])) i++;
    if (i == text.size()) return {};
    while (true) {
        int first = smallNumber(text, i), last = first;
        if (first < 0) return {};
        if (i < text.size() && text[i] == '-') {
            i++;
            last = smallNumber(text, i);
            // This also catches a missing or oversized end, since smallNumber's -1 is below any
            // valid 'first'.
            if (last < first) return {};
        }
        for (int c = first; c <= last; c++) in[c] = true;
        // Where the number ended. If skipping blanks moves 'i' beyond it, the blanks themselves
        // separate, as in "4 5"; in "0-3;6" nothing moves and the text is refused. After a comma a
        // number must follow, so "0-3," is refused at the top of the loop.
        size_t blanks = i;
        while (i < text.size() && blank(text[i])) i++;
        if (i == text.size()) break;
        if (text[i] == ',') {
            i++;
            while (i < text.size() && blank(text[i])) i++;
        } else if (i == blanks) {
            return {};  // neither a separator nor the end after a number
        }
    }
    std::vector<int> cpus;
    for (int c = 0; c < 65536; c++)
        if (in[c]) cpus.push_back(c);
    return cpus;
}
