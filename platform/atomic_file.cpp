#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// ".NAME.PID.N.tmp" beside path: the same file system, so the rename moves no data.
std::string atomicTemporaryPath(const char* path, int attempt) {
    const char* slash = strrchr(path, '/');
    const std::string folder = slash ? std::string(path, (size_t)(slash - path + 1)) : std::string();
    const char* name = slash ? slash + 1 : path;
    char suffix[48];
    snprintf(suffix, sizeof suffix, ".%ld.%d.tmp", (long)getpid(), attempt);
    return folder + "." + name + suffix;
}

// All of bytes, through as many writes as it takes (a write may take only part of them).
static bool writeAll(int descriptor, const void* bytes, size_t size) {
    const char* next = (const char*)bytes;
    while (size > 0) {
        const ssize_t written = write(descriptor, next, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        next += written;
        size -= (size_t)written;
    }
    return true;
}

bool writeFileAtomically(const char* path, const void* bytes, size_t size, int& error) {
    // O_EXCL: a name that is taken, by a file or a link, is never opened; the next one is tried.
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; descriptor < 0 && attempt < 100; attempt++) {
        temporary = atomicTemporaryPath(path, attempt);
        descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) break;
    }
    if (descriptor < 0) {
        error = errno;
        return false;
    }
    bool written = writeAll(descriptor, bytes, size) && fsync(descriptor) == 0;
    int reason = errno;
    if (close(descriptor) != 0 && written) {
        written = false;
        reason = errno;
    }
    if (written && rename(temporary.c_str(), path) == 0) return true;
    if (written) reason = errno;
    unlink(temporary.c_str());
    error = reason;
    return false;
}
