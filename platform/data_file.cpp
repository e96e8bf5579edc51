#include "platform/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

static bool accepts(unsigned accepted, const struct stat& info) {
    return S_ISREG(info.st_mode) || ((accepted & OPEN_DIRECTORY) && S_ISDIR(info.st_mode)) ||
           ((accepted & OPEN_FIFO) && S_ISFIFO(info.st_mode));
}

// Closes descriptor and returns -1, keeping errno as it was.
static int closeKeepingError(int descriptor) {
    const int error = errno;
    close(descriptor);
    errno = error;
    return -1;
}

static const DataFileTap* dataFileTap = nullptr;

void setDataFileTap(const DataFileTap* tap) { dataFileTap = tap; }

namespace {
// A stream read through the tap: the descriptor and the name the tap is told.
struct TappedFile {
    const DataFileTap* tap;
    int descriptor;
    char* path;
};
}  // namespace

static ssize_t readTapped(void* cookie, char* buffer, size_t size) {
    TappedFile* file = (TappedFile*)cookie;
    ssize_t got;
    do got = read(file->descriptor, buffer, size);
    while (got < 0 && errno == EINTR);
    if (got > 0) file->tap->onRead(file->tap->context, file->path, buffer, (size_t)got);
    return got;
}

static int closeTapped(void* cookie) {
    TappedFile* file = (TappedFile*)cookie;
    file->tap->onClose(file->tap->context, file->path, file->descriptor);
    free(file->path);
    free(file);
    return 0;
}

// The descriptor as a buffered stream: plain, or through the tap when one is set.
static FILE* streamOf(int descriptor, const char* path) {
    if (!dataFileTap) return fdopen(descriptor, "rb");
    TappedFile* file = (TappedFile*)malloc(sizeof(TappedFile));
    char* name = strdup(path);
    if (!file || !name) {
        free(file);
        free(name);
        errno = ENOMEM;
        return nullptr;
    }
    *file = {dataFileTap, descriptor, name};
    cookie_io_functions_t functions = {readTapped, nullptr, nullptr, closeTapped};
    FILE* stream = fopencookie(file, "rb", functions);
    if (!stream) {
        free(name);
        free(file);
        return nullptr;
    }
    dataFileTap->onOpen(dataFileTap->context, path);
    return stream;
}

int openWithoutWaiting(const char* path, unsigned accepted, const char*& refused) {
    refused = nullptr;
    // A path that cannot be looked at is left to open, whose error is the one to report.
    struct stat info;
    if (stat(path, &info) == 0 && !accepts(accepted, info)) {
        refused = fileKind(info.st_mode);
        return -1;
    }
    // O_NONBLOCK: a FIFO (asked for, or put in the file's place since the look above) opens at
    // once instead of waiting for a writer. fstat then tells what was really opened.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    if (fstat(descriptor, &info) != 0) return closeKeepingError(descriptor);
    if (!accepts(accepted, info)) {
        refused = fileKind(info.st_mode);
        return closeKeepingError(descriptor);
    }
    // Reads of a regular file never wait anyway; the flag is cleared so that the descriptor
    // reads as one opened by fopen would (a pipe then waits for what is written, and one
    // without a writer reads as empty).
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) return closeKeepingError(descriptor);
    return descriptor;
}

FILE* openDataFile(const char* path, const char*& notRegular) {
    const int descriptor = openWithoutWaiting(path, OPEN_DIRECTORY, notRegular);
    if (descriptor < 0) return nullptr;
    FILE* stream = streamOf(descriptor, path);
    if (!stream) closeKeepingError(descriptor);
    return stream;
}
