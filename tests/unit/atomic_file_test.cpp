// Files written whole or not at all: whatever is at the path is replaced by a rename and never
// written through; a failure leaves the path as it was and no temporary file behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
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

}  // namespace
