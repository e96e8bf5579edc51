// The programs' first step: closed standard streams held by a read-only /dev/null, and the
// signals that a failed write would raise ignored. Each case runs in a child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/output_guard.h"

namespace {

bool ignored(int signalNumber) {
    struct sigaction action;
    return sigaction(signalNumber, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// The exit code says which check failed: 0 when all passed.
int closedStreamCheck(int stream) {
    close(stream);
    protectOutput();
    const int flags = fcntl(stream, F_GETFL);
    if (flags < 0) return 10;
    if ((flags & O_ACCMODE) != O_RDONLY) return 11;
    if (stream != STDIN_FILENO) {
        // A write fails, and so is reported, instead of landing in a file opened later.
        errno = 0;
        if (write(stream, "x", 1) != -1 || errno != EBADF) return 12;
    }
    const int next = open("/dev/null", O_RDONLY);
    if (next <= STDERR_FILENO) return 13;
    return 0;
}

TEST(ProtectOutputDeathTest, AClosedStandardStreamIsHeldByAReadOnlyPlaceholder) {
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        EXPECT_EXIT(_exit(closedStreamCheck(stream)), testing::ExitedWithCode(0), "") << "stream " << stream;
}

TEST(ProtectOutputDeathTest, OpenStreamsAreLeftAloneAndTheWriteSignalsIgnored) {
    EXPECT_EXIT(
        {
            const int before = fcntl(STDOUT_FILENO, F_GETFL);
            protectOutput();
            if (fcntl(STDOUT_FILENO, F_GETFL) != before) _exit(20);
            if (!ignored(SIGPIPE)) _exit(21);
            if (!ignored(SIGXFSZ)) _exit(22);
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
