#include "platform/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

const char* fileKind(unsigned mode) {
    switch (mode & S_IFMT) {
    case S_IFREG: return "a regular file";
    case S_IFDIR: return "a directory";
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFLNK: return "a symbolic link";
    default: return "a file of an unknown kind";
    }
}

static bool readable(const struct stat& info) { return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode); }

// Closes descriptor and returns null, keeping errno as it was.
static FILE* closeKeepingError(int descriptor) {
    const int error = errno;
    close(descriptor);
    errno = error;
    return nullptr;
}

FILE* openDataFile(const char* path, const char*& notRegular) {
    notRegular = nullptr;
    // A device is refused before it is opened at all (opening some of them acts: a terminal
    // line, a watchdog); a socket cannot be opened. A path that cannot be looked at is left to
    // open, whose error is the one to report.
    struct stat info;
    if (stat(path, &info) == 0 && !readable(info)) {
        notRegular = fileKind(info.st_mode);
        return nullptr;
    }
    // O_NONBLOCK: a FIFO put in the file's place since the look above opens at once instead of
    // waiting for a writer. fstat then tells what was really opened.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    if (fstat(descriptor, &info) != 0) return closeKeepingError(descriptor);
    if (!readable(info)) {
        notRegular = fileKind(info.st_mode);
        return closeKeepingError(descriptor);
    }
    // Reads of a regular file never wait anyway; the flag is cleared so that the stream reads
    // as one opened by fopen would.
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) return closeKeepingError(descriptor);
    FILE* stream = fdopen(descriptor, "rb");
    if (!stream) return closeKeepingError(descriptor);
    return stream;
}
