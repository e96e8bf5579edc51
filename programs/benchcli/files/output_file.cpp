/*
 * Checks output names, reads and writes whole files, and locks folders. checkOutputPath and
 * checkExtension stop the command on a bad name, while readWholeFile and lockFolderOf hand the
 * reason back in 'why' and leave the decision to the caller. A caller that rewrites a file from
 * its old content takes the lock first, then reads and writes, and closes the descriptor last,
 * since the lock ends with it.
 */
#include "programs/benchcli/files/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/atomic_file.h"
#include "platform/data_file.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/text/utf8.h"

bool isStandardOutput(const std::string& path) { return path == "-"; }

// Works on the text alone: "a.csv" gives ".", "/a.csv" gives "/" and "out/a.csv" gives "out".
static std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void checkOutputPath(const char* command, const char* option, const std::string& path, bool allowStandardOutput) {
    if (isStandardOutput(path)) {
        if (!allowStandardOutput) usageError(command, "%s cannot write to standard output", option);
        return;
    }
    if (path.empty() || path.back() == '/') usageError(command, "%s needs a file name", option);
    struct stat s;
    if (stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode))
        usageError(command, "%s %s: is a directory", option, printable(path).c_str());
    std::string dir = directoryOf(path);
    if (stat(dir.c_str(), &s) != 0 || !S_ISDIR(s.st_mode))
        usageError(command, "%s %s: no directory %s", option, printable(path).c_str(), printable(dir).c_str());
    // The folder's permissions count, not the file's: a new file is made there and renamed over
    // the name.
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        usageError(command, "%s %s: cannot write in %s: %s", option, printable(path).c_str(),
                   printable(dir).c_str(), strerror(errno));
}

void checkExtension(const char* command, const char* option, const std::string& path, const char* extension) {
    if (path.empty() || isStandardOutput(path)) return;
    size_t n = strlen(extension);
    // With ".csv" n is 4, so "a.CSV" passes, while a path that is nothing but ".csv" is not longer
    // than n and is refused.
    bool matches = path.size() > n && strcasecmp(path.c_str() + path.size() - n, extension) == 0;
    if (!matches)
        usageError(command, "%s %s: writes only %s files; give a name ending in %s", option, printable(path).c_str(),
                   extension + 1, extension);
}

// The directory entry a name stands for: its directory (found) and its last component.
static bool entryOf(const std::string& path, struct stat& directory, std::string& name) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    name = path.substr(path.rfind('/') + 1);
    return stat(directoryOf(path).c_str(), &directory) == 0;
}

bool sameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat x, y;
    std::string nameA, nameB;
    // Settles names of a file that does not exist yet, as only the folders need to be there; the
    // inode test below needs both files.
    if (entryOf(a, x, nameA) && entryOf(b, y, nameB) && x.st_dev == y.st_dev && x.st_ino == y.st_ino &&
        nameA == nameB)
        return true;
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Opens 'path' for reading as readWholeFile does: a file descriptor, or -1 with the reason.
static int openForReading(const std::string& path, bool pipes, std::string& why) {
    const char* refused = nullptr;
    int fd = openWithoutWaiting(path.c_str(), pipes ? OPEN_FIFO : 0, refused);
    if (fd >= 0) return fd;
    if (!refused) why = strerror(errno);
    else if (!strcmp(refused, fileKind(S_IFDIR))) why = strerror(EISDIR);
    else why = pipes ? "not a regular file or a pipe" : "not a regular file";
    return -1;
}

bool readWholeFile(const std::string& path, std::string& text, std::string& why, size_t limit, bool pipes) {
    text.clear();
    int fd = openForReading(path, pipes, why);
    bool ok = fd >= 0;
    char buffer[65536];
    while (ok) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = strerror(errno);
            ok = false;
        } else if (text.size() + (size_t)n > limit) {
            // Counted as the bytes arrive, as a pipe has no size to ask for beforehand; a file of
            // exactly 'limit' bytes still passes.
            why = "larger than " + std::to_string(limit) + " bytes";
            ok = false;
        } else {
            text.append(buffer, (size_t)n);
        }
    }
    if (fd >= 0) close(fd);
    // What was read before an error is dropped, so false comes with an empty text.
    if (!ok) text.clear();
    return ok;
}

void writeWholeFile(const std::string& path, const std::string& text) {
    if (isStandardOutput(path)) {
        // stdout is buffered, so a full disk may show only at the fflush.
        if (fwrite(text.data(), 1, text.size(), stdout) != text.size() || fflush(stdout) != 0)
            failure("cannot write to standard output: %s", strerror(errno));
        return;
    }
    int error = 0;
    if (!writeFileAtomically(path.c_str(), text.data(), text.size(), error))
        failure("cannot write %s: %s", printable(path).c_str(), strerror(error));
}

// A lock on the file itself would not do: the rename puts a new inode at the name, which the old
// lock does not cover.
int lockFolderOf(const std::string& path, double waitSeconds, std::string& why) {
    std::string folder = directoryOf(path);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open " + printable(folder) + " to lock it: " + strerror(errno);
        return -1;
    }
    // Tried again every 10 ms rather than waited on, so that a holder that never lets go
    // cannot hold the command.
    const struct timespec pause = {0, 10 * 1000 * 1000};
    for (long tries = 0;; tries++) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        // Another holder or a signal leads to a new try; other errors, such as a file system
        // without locks, end it at once.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            why = "cannot lock " + printable(folder) + ": " + strerror(errno);
            break;
        }
        // Tested after the try, so a wait of 0 still tries once; a wait of 30 gives up after about
        // 3000 pauses.
        if ((double)tries * 0.01 >= waitSeconds) {
            why = "another program has held the lock on " + printable(folder) + " for " +
                  std::to_string((int)waitSeconds) + " s";
            break;
        }
        nanosleep(&pause, nullptr);
    }
    close(fd);
    return -1;
}
