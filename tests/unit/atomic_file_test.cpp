// Files written whole or not at all: whatever is at the path is replaced by a rename and never
// written through; a failure leaves the path as it was and no temporary file behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "effects_test_support.h"
#include "file_test_support.h"
#include "platform/atomic_file.h"

namespace {

using AtomicFile = TemporaryDirectoryTest;

std::string contentOf(const char* path) {
    std::string text;
    FILE* f = fopen(path, "rb");
    if (!f) return "(cannot open: " + std::string(strerror(errno)) + ")";
    int c;
    while ((c = fgetc(f)) != EOF) text += (char)c;
    fclose(f);
    return text;
}

void putFile(const char* path, const std::string& text) {
    FILE* f = fopen(path, "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(fwrite(text.data(), 1, text.size(), f), text.size());
    ASSERT_EQ(fclose(f), 0);
}


// Bytes unlike any file the cases start with, large enough to take several pages.
std::string newBytes() {
    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (char)(i * 7 + i / 251);
    return bytes;
}

// Removes each name with everything under it, a folder a case made read-only included.
void removeAll(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        std::error_code error;
        if (std::filesystem::is_directory(std::filesystem::symlink_status(name, error)))
            std::filesystem::permissions(name, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                         error);
        std::filesystem::remove_all(name, error);
    }
}

bool isRegularFile(const char* path) {
    struct stat info;
    return lstat(path, &info) == 0 && S_ISREG(info.st_mode);
}

TEST_F(AtomicFile, WritesANewFileWholeWithTheModeFopenGives) {
    ASSERT_EQ(mkdir("out", 0755), 0);
    putFile("out/by-fopen.bin", "x");
    const std::string bytes = newBytes();
    int error = 0;
    ASSERT_TRUE(writeFileAtomically("out/new.bin", bytes.data(), bytes.size(), error)) << strerror(error);
    EXPECT_EQ(contentOf("out/new.bin"), bytes);
    EXPECT_EQ(namesIn("out"), (std::vector<std::string>{"by-fopen.bin", "new.bin"}));
    struct stat made, byFopen;
    ASSERT_EQ(stat("out/new.bin", &made), 0);
    ASSERT_EQ(stat("out/by-fopen.bin", &byFopen), 0);
    EXPECT_EQ(made.st_mode, byFopen.st_mode);

    // A name without a folder is written in the working directory.
    ASSERT_TRUE(writeFileAtomically("here.bin", "abc", 3, error)) << strerror(error);
    EXPECT_EQ(contentOf("here.bin"), "abc");
    EXPECT_EQ(namesIn("."), (std::vector<std::string>{"here.bin", "out"}));
}

TEST_F(AtomicFile, ReplacesWhateverIsAtThePathWithoutWritingThroughIt) {
    // A FIFO opened for writing would wait for a reader for ever: the alarm ends a stuck test.
    alarm(20);
    struct Case {
        const char* what;
        std::function<void()> make;  // puts something at out/a.bin
        std::vector<std::string> names;  // in out/ afterwards
    };
    const Case cases[] = {
        {"a longer file", [] { putFile("out/a.bin", std::string(300000, 'o')); }, {"a.bin", "keep.bin"}},
        {"a dangling link", [] { ASSERT_EQ(symlink("missing/target.bin", "out/a.bin"), 0); }, {"a.bin", "keep.bin"}},
        {"a link to another file", [] { ASSERT_EQ(symlink("keep.bin", "out/a.bin"), 0); }, {"a.bin", "keep.bin"}},
        {"a hard link of another file", [] { ASSERT_EQ(link("out/keep.bin", "out/a.bin"), 0); }, {"a.bin", "keep.bin"}},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("out/a.bin", 0644), 0); }, {"a.bin", "keep.bin"}},
        {"a stale temporary file", [] {
             putFile(atomicTemporaryPath("out/a.bin", 0).c_str(), "stale");
         }, {atomicTemporaryPath("a.bin", 0), "a.bin", "keep.bin"}},
    };
    const std::string bytes = newBytes();
    for (const Case& c : cases) {
        removeAll({"out", "missing"});
        ASSERT_EQ(mkdir("out", 0755), 0);
        putFile("out/keep.bin", "kept");
        c.make();
        int error = 0;
        ASSERT_TRUE(writeFileAtomically("out/a.bin", bytes.data(), bytes.size(), error)) << c.what << ": " << strerror(error);
        EXPECT_TRUE(isRegularFile("out/a.bin")) << c.what;
        EXPECT_EQ(contentOf("out/a.bin"), bytes) << c.what;
        EXPECT_EQ(contentOf("out/keep.bin"), "kept") << c.what;
        EXPECT_EQ(namesIn("out"), c.names) << c.what;
        EXPECT_NE(access("missing", F_OK), 0) << c.what << ": the link's target was made";
    }
    alarm(0);
}

TEST_F(AtomicFile, AFailureLeavesThePathAsItWasAndNothingBehind) {
    struct Case {
        const char* what;
        const char* path;
        std::function<void()> make;
        int error;
        const char* folder;   // whose names must not change
        const char* watched;  // a file whose content must not change
    };
    std::vector<Case> cases = {
        {"no folder", "missing/a.bin", [] {}, ENOENT, ".", "out/keep.bin"},
        {"a file in place of the folder", "file/a.bin", [] { putFile("file", "not a folder"); }, ENOTDIR, ".", "file"},
        {"a folder in place of the file", "out/a.bin", [] {
             ASSERT_EQ(mkdir("out/a.bin", 0755), 0);
             putFile("out/a.bin/inside", "inside");
         }, EISDIR, "out", "out/a.bin/inside"},
    };
    // Root writes into any folder whatever its mode.
    if (geteuid() != 0)
        cases.push_back({"a read-only folder", "out/a.bin", [] {
                             putFile("out/a.bin", "previous");
                             ASSERT_EQ(chmod("out", 0555), 0);
                         }, EACCES, "out", "out/a.bin"});
    const std::string bytes = newBytes();
    for (const Case& c : cases) {
        removeAll({"out", "file", "missing"});
        ASSERT_EQ(mkdir("out", 0755), 0);
        putFile("out/keep.bin", "kept");
        c.make();
        const std::vector<std::string> before = namesIn(c.folder);
        const std::string previous = contentOf(c.watched);
        int error = 0;
        EXPECT_FALSE(writeFileAtomically(c.path, bytes.data(), bytes.size(), error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what << ": " << strerror(error);
        EXPECT_EQ(namesIn(c.folder), before) << c.what;
        EXPECT_EQ(contentOf(c.watched), previous) << c.what;
    }
    removeAll({"out", "file", "missing"});
}

// The write that reaches the limit is cut short and the next one fails: the limit is set in a
// child process, with SIGXFSZ ignored as the programs ignore it.
TEST_F(AtomicFile, AFileSizeLimitFailsTheWriteAndKeepsThePreviousFile) {
    ASSERT_EQ(mkdir("out", 0755), 0);
    putFile("out/a.bin", "previous");
    const std::string bytes = newBytes();
    EXPECT_EXIT(
        {
            limitFileSize(40000);
            int error = 0;
            const bool written = writeFileAtomically("out/a.bin", bytes.data(), bytes.size(), error);
            _exit(written ? 0 : error);
        },
        testing::ExitedWithCode(EFBIG), "");
    EXPECT_EQ(contentOf("out/a.bin"), "previous");
    EXPECT_EQ(namesIn("out"), std::vector<std::string>{"a.bin"});
}

// A rewritten file keeps the mode of the one it replaces and, where the process may give them
// (as root), its owner and group; a link or FIFO at the name is replaced by a new file with the
// mode of a new one, the link's target left as it was.
TEST_F(AtomicFile, KeepsTheModeAndOwnerOfTheFileItReplaces) {
    const mode_t mask = umask(022);
    const mode_t fresh = 0644;
    struct Case {
        const char* what;
        std::function<void()> make;  // puts something at out/a.bin
        mode_t mode;                 // of out/a.bin afterwards
        bool otherOwner;             // out/a.bin's owner and group kept as 4321:5432 (as root)
    };
    const bool root = geteuid() == 0;
    const Case cases[] = {
        {"mode 600", [] { putFile("out/a.bin", "old"); chmod("out/a.bin", 0600); }, 0600, false},
        {"mode 640", [] { putFile("out/a.bin", "old"); chmod("out/a.bin", 0640); }, 0640, false},
        {"mode 444", [] { putFile("out/a.bin", "old"); chmod("out/a.bin", 0444); }, 0444, false},
        {"mode 755", [] { putFile("out/a.bin", "old"); chmod("out/a.bin", 0755); }, 0755, false},
        {"mode 666 wider than the umask", [] { putFile("out/a.bin", "old"); chmod("out/a.bin", 0666); }, 0666, false},
        {"another user's file at 600", [] {
             putFile("out/a.bin", "old");
             chmod("out/a.bin", 0600);
             if (chown("out/a.bin", 4321, 5432) != 0) {}  // as root only: the case checks it then
         }, 0600, root},
        {"another user's set-user file", [] {
             putFile("out/a.bin", "old");
             if (chown("out/a.bin", 4321, 5432) != 0) {}
             chmod("out/a.bin", 04750);
         }, root ? (mode_t)04750 : (mode_t)0750, root},
        {"no file", [] {}, fresh, false},
        {"a link to a file at 600", [] {
             putFile("out/target.bin", "target");
             chmod("out/target.bin", 0600);
             ASSERT_EQ(symlink("target.bin", "out/a.bin"), 0);
         }, fresh, false},
        {"a FIFO at 600", [] { ASSERT_EQ(mkfifo("out/a.bin", 0600), 0); }, fresh, false},
    };
    for (const Case& c : cases) {
        removeAll({"out"});
        ASSERT_EQ(mkdir("out", 0755), 0);
        c.make();
        int error = 0;
        ASSERT_TRUE(writeFileAtomically("out/a.bin", "new", 3, error)) << c.what << ": " << strerror(error);
        struct stat s;
        ASSERT_EQ(lstat("out/a.bin", &s), 0) << c.what;
        EXPECT_TRUE(S_ISREG(s.st_mode)) << c.what;
        EXPECT_EQ(contentOf("out/a.bin"), "new") << c.what;
        EXPECT_EQ(s.st_mode & 07777, c.mode) << c.what;
        if (c.otherOwner) {
            EXPECT_EQ(s.st_uid, 4321u) << c.what;
            EXPECT_EQ(s.st_gid, 5432u) << c.what;
        } else {
            EXPECT_EQ(s.st_uid, geteuid()) << c.what;
        }
        if (access("out/target.bin", F_OK) == 0) {
            struct stat target;
            ASSERT_EQ(stat("out/target.bin", &target), 0);
            EXPECT_EQ(target.st_mode & 07777, 0600u) << c.what;
            EXPECT_EQ(contentOf("out/target.bin"), "target") << c.what;
        }
        std::vector<std::string> names = namesIn("out");
        names.erase(std::remove(names.begin(), names.end(), "target.bin"), names.end());
        EXPECT_EQ(names, std::vector<std::string>{"a.bin"}) << c.what;
    }
    umask(mask);
    removeAll({"out"});
}

// A user who may not give the file its owner or group (here nobody, rewriting root's file in a
// folder anyone may write in) gets a file of its own with the old mode, less the set-user and
// set-group bits, which would otherwise now stand for this user. Needs root to set it up.
TEST_F(AtomicFile, AnOwnerThatCannotBeKeptLosesItsSetBits) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    ASSERT_EQ(mkdir("out", 0777), 0);
    ASSERT_EQ(chmod("out", 0777), 0);
    ASSERT_EQ(chmod(".", 0755), 0);
    const struct {
        mode_t before, after;
    } cases[] = {{0640, 0640}, {0666, 0666}, {06755, 0755}, {02750, 0750}};
    for (const auto& c : cases) {
        removeAll({"out/a.bin"});
        putFile("out/a.bin", "root's");
        ASSERT_EQ(chown("out/a.bin", 0, 0), 0);
        ASSERT_EQ(chmod("out/a.bin", c.before), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
            int error = 0;
            _exit(writeFileAtomically("out/a.bin", "nobody's", 8, error) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::oct << c.before << ": status " << status;
        struct stat s;
        ASSERT_EQ(lstat("out/a.bin", &s), 0);
        EXPECT_EQ(contentOf("out/a.bin"), "nobody's");
        EXPECT_EQ(s.st_uid, 65534u) << std::oct << c.before;
        EXPECT_EQ(s.st_gid, 65534u) << std::oct << c.before;
        EXPECT_EQ(s.st_mode & 07777, c.after) << std::oct << c.before;
        EXPECT_EQ(namesIn("out"), std::vector<std::string>{"a.bin"});
    }
    removeAll({"out"});
}

// The caller's signal mask is as it was after a write, whether it succeeded or failed.
TEST_F(AtomicFile, RestoresTheCallersSignalMask) {
    sigset_t before, after, held;
    sigemptyset(&before);
    sigaddset(&before, SIGUSR2);
    sigaddset(&before, SIGWINCH);
    sigset_t saved;
    ASSERT_EQ(sigprocmask(SIG_SETMASK, &before, &saved), 0);
    int error = 0;
    EXPECT_TRUE(writeFileAtomically("a.bin", "abc", 3, error)) << strerror(error);
    EXPECT_FALSE(writeFileAtomically("missing/a.bin", "abc", 3, error));
    ASSERT_EQ(sigprocmask(SIG_SETMASK, &saved, &after), 0);
    atomicWriteHeldSignals(held);
    for (int s = 1; s < NSIG; s++) {
        EXPECT_EQ(sigismember(&after, s), sigismember(&before, s)) << "signal " << s;
        if (s == SIGINT || s == SIGTERM || s == SIGHUP || s == SIGUSR1) {
            EXPECT_EQ(sigismember(&held, s), 1) << s;
        }
        if (s == SIGSEGV || s == SIGKILL || s == SIGSTOP || s == SIGCHLD) {
            EXPECT_EQ(sigismember(&held, s), 0) << s;
        }
    }
}

// A signal that ends the process, sent at any moment of a stream of writes, comes only once a
// write is whole or gone: the child writing again and again is killed by it, and leaves the
// file it was writing, whole, and no temporary file. The moments are spread over the writes
// (each of 16 MiB, for some milliseconds), so that many land while a temporary file exists.
TEST_F(AtomicFile, ASignalAtAnyMomentLeavesNoTemporaryFile) {
    const std::string bytes(16 << 20, 'n');
    unsigned seed = (unsigned)time(nullptr);
    const int signals[] = {SIGTERM, SIGHUP, SIGUSR1, SIGINT, SIGALRM, SIGPIPE, SIGXCPU, SIGUSR2};
    for (int round = 0; round < 40; round++) {
        const int sent = signals[round % 8];
        removeAll({"out"});
        ASSERT_EQ(mkdir("out", 0755), 0);
        putFile("out/a.bin", "old");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child's own defaults: each of these signals ends it.
            for (int s : signals) signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (write(ready[1], "r", 1) != 1) _exit(3);
            for (;;) {
                int error = 0;
                if (!writeFileAtomically("out/a.bin", bytes.data(), bytes.size(), error)) _exit(2);
            }
        }
        close(ready[1]);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        const struct timespec pause = {0, (long)(rand_r(&seed) % 60) * 1000 * 1000 + (long)(rand_r(&seed) % 1000) * 1000};
        nanosleep(&pause, nullptr);
        ASSERT_EQ(kill(child, sent), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sent) << "round " << round << ": status " << status;
        EXPECT_EQ(namesIn("out"), std::vector<std::string>{"a.bin"}) << "round " << round << ", signal " << sent;
        const std::string now = contentOf("out/a.bin");
        EXPECT_TRUE(now == "old" || now == bytes) << "round " << round << ": " << now.size() << " bytes";
    }
    removeAll({"out"});
}

// SIGXFSZ, raised by the very write that passes the file size limit, ends a process that keeps
// its default only after the temporary file is removed: the previous file stays, alone.
TEST_F(AtomicFile, TheFileSizeSignalComesAfterTheTemporaryFileIsGone) {
    ASSERT_EQ(mkdir("out", 0755), 0);
    putFile("out/a.bin", "previous");
    const std::string bytes = newBytes();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit = {0, 0};
        setrlimit(RLIMIT_CORE, &limit);  // no core file of the signal
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 40000;
        setrlimit(RLIMIT_FSIZE, &limit);
        int error = 0;
        writeFileAtomically("out/a.bin", bytes.data(), bytes.size(), error);
        _exit(error == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    EXPECT_EQ(contentOf("out/a.bin"), "previous");
    EXPECT_EQ(namesIn("out"), std::vector<std::string>{"a.bin"});
}

}  // namespace
