#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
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

void atomicWriteHeldSignals(sigset_t& signals) {
    sigemptyset(&signals);
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU,
                  SIGXFSZ, SIGIO})
        sigaddset(&signals, s);
    // Linux's own, on the architectures that have them.
#ifdef SIGPWR
    sigaddset(&signals, SIGPWR);
#endif
#ifdef SIGSTKFLT
    sigaddset(&signals, SIGSTKFLT);
#endif
    // The C library keeps the lowest few for its threads; it leaves them out of any mask set.
    for (int s = SIGRTMIN; s <= SIGRTMAX; s++) sigaddset(&signals, s);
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

// Gives the new file the owner, group and mode of the regular file it replaces ('old'), as far
// as this process may: the owner and group together, else the group alone, else neither; then
// the mode, without the set-user and set-group bits when the owner or group is not the old one
// (chown clears them too). Only the mode's failure counts, and no file has it then.
static bool takeOver(int descriptor, const struct stat& old) {
    bool ownerKept = fchown(descriptor, old.st_uid, old.st_gid) == 0;
    bool groupKept = ownerKept || fchown(descriptor, (uid_t)-1, old.st_gid) == 0;
    struct stat made;
    if (fstat(descriptor, &made) != 0) return false;
    ownerKept = ownerKept || made.st_uid == old.st_uid;
    groupKept = groupKept || made.st_gid == old.st_gid;
    mode_t mode = old.st_mode & 07777;
    if (!ownerKept) mode &= ~(mode_t)S_ISUID;
    if (!groupKept) mode &= ~(mode_t)S_ISGID;
    return fchmod(descriptor, mode) == 0;
}

// The write itself, with the held signals already held; the temporary file is gone or renamed
// when it returns.
static bool writeHeld(const char* path, const void* bytes, size_t size, int& error) {
    // Only a regular file's mode and owner are taken over; a link is not followed for them.
    struct stat old;
    const bool replacing = lstat(path, &old) == 0 && S_ISREG(old.st_mode);
    // O_EXCL: a name that is taken, by a file or a link, is never opened; the next one is tried.
    // Made for the owner alone when it replaces a file, until that file's mode is set.
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; descriptor < 0 && attempt < 100; attempt++) {
        temporary = atomicTemporaryPath(path, attempt);
        descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
        if (descriptor < 0 && errno != EEXIST) break;
    }
    if (descriptor < 0) {
        error = errno;
        return false;
    }
    bool written = (!replacing || takeOver(descriptor, old)) && writeAll(descriptor, bytes, size) &&
                   fsync(descriptor) == 0;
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

bool writeFileAtomically(const char* path, const void* bytes, size_t size, int& error) {
    sigset_t held, previous;
    atomicWriteHeldSignals(held);
    pthread_sigmask(SIG_BLOCK, &held, &previous);
    const bool written = writeHeld(path, bytes, size, error);
    // A signal that came meanwhile is delivered here, with the file whole or as it was.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written;
}
