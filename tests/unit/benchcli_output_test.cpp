// The companion command's output files: whole or not at all, never written through what is
// at their names; input files read without blocking; names printed safely, formats the name
// says.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "file_test_support.h"
#include "platform/atomic_file.h"
#include "programs/benchcli/files/output_file.h"
#include "programs/benchcli/text/utf8.h"

namespace {

std::string scratchDirectory() {
    char name[] = "/tmp/bench565-output-XXXXXX";
    return mkdtemp(name) ? name : "";
}

int entriesIn(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    int n = 0;
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.');
    closedir(d);
    return n;
}

TEST(BenchcliOutput, WholeFileReplacesTheOldOneAndLeavesNoTemporary) {
    std::string dir = scratchDirectory();
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/r.json", text, why;
    writeWholeFile(path, std::string(100000, 'a'));
    writeWholeFile(path, "short\n");
    ASSERT_TRUE(readWholeFile(path, text, why, 1000));
    EXPECT_EQ(text, "short\n");
    EXPECT_EQ(entriesIn(dir), 1);
    EXPECT_FALSE(readWholeFile(dir + "/missing", text, why, 1000));
    remove(path.c_str());
    rmdir(dir.c_str());
}

TEST(BenchcliOutput, ControlCharactersArePrintedEscaped) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain name.json", "plain name.json"},
        {"a\033[2Jb", "a\\x1b[2Jb"},
        {std::string("x\0y", 3), "x\\x00y"},
        {"line\nbreak\r\t\x7f", "line\\x0abreak\\x0d\\x09\\x7f"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 is text
        {"\xe2\x82\xac \xf0\x9f\x90\x87", "\xe2\x82\xac \xf0\x9f\x90\x87"},
        // C1 controls as UTF-8: U+009B is CSI, the escape sequence's start in one character.
        {"a\xc2\x9b" "31mb\xc2\x85", "a\\xc2\\x9b31mb\\xc2\\x85"},
        {"\xc2\xa0", "\xc2\xa0"},  // U+00A0, the first after them, is text
        // Bytes outside UTF-8 (a terminal of another encoding may take 0x9b for CSI).
        {"\x9b" "2J", "\\x9b2J"},
        {"Latin-1 caf\xe9!", "Latin-1 caf\\xe9!"},
        {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80", "\\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.in;
}

TEST(BenchcliOutput, TextFromTheSystemIsMadeValidUtf8) {
    struct Case {
        std::string in, out;
    };
    const std::string R = "\xEF\xBF\xBD";  // U+FFFD
    const Case cases[] = {
        {"ARMv7 Processor rev 4 (v7l)", "ARMv7 Processor rev 4 (v7l)"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x87", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x87"},
        {"tab\tand\x1b stay", "tab\tand\x1b stay"},  // valid UTF-8; JSON escapes them
        {std::string("nul\0inside", 11), std::string("nul\0inside", 11)},
        {"Bad \xff\xfe CPU", "Bad " + R + R + " CPU"},
        {"caf\xe9", "caf" + R},                              // Latin-1
        {"cut \xe2\x82", "cut " + R + R},                     // a sequence cut short
        {"\xe2\x82 \xe2\x82\xac", R + R + " \xe2\x82\xac"},
        {"\xc0\xaf", R + R},                                   // overlong '/'
        {"\xe0\x80\xaf", R + R + R},                           // overlong, three bytes
        {"\xed\xa0\x80", R + R + R},                           // a UTF-16 surrogate
        {"\xf4\x90\x80\x80", R + R + R + R},                    // above U+10FFFF
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},                // U+10FFFF itself
        {"\x80\xbf", R + R},                                   // continuation bytes alone
    };
    for (const Case& c : cases) EXPECT_EQ(validUtf8(c.in), c.out) << printable(c.in);
}

TEST(BenchcliOutput, NamesOfOneFileAreTheSameFile) {
    std::string dir = scratchDirectory();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(mkdir((dir + "/d").c_str(), 0755), 0);
    ASSERT_EQ(symlink("d", (dir + "/link").c_str()), 0);
    FILE* f = fopen((dir + "/d/x.json").c_str(), "w");
    ASSERT_TRUE(f);
    fclose(f);
    ASSERT_EQ(symlink("x.json", (dir + "/d/alias.csv").c_str()), 0);
    ASSERT_EQ(link((dir + "/d/x.json").c_str(), (dir + "/d/hard.json").c_str()), 0);
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"d/x.json", "d/x.json", true},
        {"d/x.json", "d/./x.json", true},
        {"d/x.json", "d/../d/x.json", true},
        {"d/x.json", "link/x.json", true},       // the directory through a symlink
        {"d/new.json", "link/new.json", true},   // a file not yet written
        {"d/x.json", "d/alias.csv", true},       // a symlink to it
        {"d/x.json", "d/hard.json", true},       // a hard link
        {"d/x.json", "d/y.json", false},
        {"d/new.json", "d/new.csv", false},
        {"d/x.json", "x.json", false},
        {"d/alias.csv", "d/dangling.csv", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameFile(dir + "/" + c.a, dir + "/" + c.b), c.same) << c.a << " and " << c.b;
    for (const char* name : {"/d/alias.csv", "/d/hard.json", "/d/x.json", "/link"}) remove((dir + name).c_str());
    rmdir((dir + "/d").c_str());
    rmdir(dir.c_str());
}

TEST(BenchcliOutput, OnlyRegularFilesAndPipesAreReadAndNothingBlocks) {
    std::string dir = scratchDirectory();
    ASSERT_FALSE(dir.empty());
    FILE* f = fopen((dir + "/r.json").c_str(), "w");
    ASSERT_TRUE(f);
    fputs("0123456789", f);
    fclose(f);
    ASSERT_EQ(symlink("r.json", (dir + "/link.json").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo.json").c_str(), 0644), 0);
    ASSERT_EQ(symlink("fifo.json", (dir + "/to-fifo.json").c_str()), 0);
    struct Case {
        const char* name;
        size_t limit;
        bool pipes;
        bool read;
        const char* text;  // what was read, or the reason
    };
    const Case cases[] = {
        {"r.json", 10, false, true, "0123456789"},
        {"link.json", 10, false, true, "0123456789"},
        {"r.json", 9, false, false, "larger than 9 bytes"},
        {"missing.json", 10, false, false, "No such file or directory"},
        {"", 10, false, false, "Is a directory"},  // the directory itself
        // A FIFO with no writer: refused, or read as empty, at once either way.
        {"fifo.json", 10, false, false, "not a regular file"},
        {"to-fifo.json", 10, false, false, "not a regular file"},
        {"fifo.json", 10, true, true, ""},
        {"/dev/zero", 10, true, false, "not a regular file or a pipe"},
        {"/dev/zero", 10, false, false, "not a regular file"},
    };
    for (const Case& c : cases) {
        // In a child with an alarm, so that an open that blocks fails the test instead of hanging it.
        EXPECT_EXIT(
            {
                alarm(10);
                std::string text = "old";
                std::string why;
                const std::string path = c.name[0] == '/' ? c.name : dir + "/" + c.name;
                bool read = readWholeFile(path, text, why, c.limit, c.pipes);
                exit(read == c.read && (read ? text : why) == c.text && (read || text.empty()) ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.name;
    }
    for (const char* name : {"/r.json", "/link.json", "/fifo.json", "/to-fifo.json"}) remove((dir + name).c_str());
    rmdir(dir.c_str());
}

TEST(BenchcliOutput, WhatIsAtTheNameIsReplacedNotWrittenThrough) {
    std::string dir = scratchDirectory();
    ASSERT_FALSE(dir.empty());
    std::string target = dir + "/target", text, why;
    FILE* f = fopen(target.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("keep", f);
    fclose(f);
    // A symlink and a FIFO at the destination; a symlink planted at the temporary name.
    ASSERT_EQ(symlink(target.c_str(), (dir + "/link.json").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo.json").c_str(), 0644), 0);
    ASSERT_EQ(symlink(target.c_str(), atomicTemporaryPath((dir + "/planted.json").c_str(), 0).c_str()), 0);
    for (const char* name : {"/link.json", "/fifo.json", "/planted.json"}) {
        EXPECT_EXIT(
            {
                alarm(10);
                writeWholeFile(dir + name, "new\n");
                exit(0);
            },
            testing::ExitedWithCode(0), "")
            << name;
        struct stat s;
        ASSERT_EQ(lstat((dir + name).c_str(), &s), 0);
        EXPECT_TRUE(S_ISREG(s.st_mode)) << name;
        EXPECT_TRUE(readWholeFile(dir + name, text, why, 100) && text == "new\n") << name;
        remove((dir + name).c_str());
    }
    EXPECT_TRUE(readWholeFile(target, text, why, 100) && text == "keep") << "the symlinks' file was written";
    // The planted symlink is another's and stays; the file went to another temporary name.
    remove(atomicTemporaryPath((dir + "/planted.json").c_str(), 0).c_str());
    remove(target.c_str());
    EXPECT_EQ(entriesIn(dir), 0);
    rmdir(dir.c_str());
}

TEST(BenchcliOutput, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    std::string dir = scratchDirectory();
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/r.json", text, why;
    writeWholeFile(path, "old\n");
    // The file size limit: the write fails with EFBIG once SIGXFSZ is ignored, as the command does.
    EXPECT_EXIT(
        {
            limitFileSize(4096);
            writeWholeFile(path, std::string(10000, 'x'));
            exit(0);
        },
        testing::ExitedWithCode(1), "cannot write .*/r.json: File too large");
    EXPECT_TRUE(readWholeFile(path, text, why, 100) && text == "old\n");
    EXPECT_EQ(entriesIn(dir), 1);
    remove(path.c_str());
    rmdir(dir.c_str());
}

TEST(BenchcliOutput, OnlyTheFormatTheNameSaysIsWritten) {
    EXPECT_EXIT(checkExtension("run", "--json", "r.txt", ".json"), testing::ExitedWithCode(2), "writes only json");
    EXPECT_EXIT(checkExtension("frame", "the output", "x.png", ".bmp"), testing::ExitedWithCode(2), "writes only bmp");
    EXPECT_EXIT(checkExtension("run", "--csv", ".csv", ".csv"), testing::ExitedWithCode(2), "writes only csv");
    EXPECT_EXIT(
        {
            checkExtension("run", "--json", "a/R.JSON", ".json");
            checkExtension("run", "--json", "-", ".json");
            checkExtension("run", "--json", "", ".json");
            exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(BenchcliOutput, UnwritablePathsAreRefusedBeforeAnyWork) {
    EXPECT_EXIT(checkOutputPath("run", "--json", "/nonexistent/r.json", true), testing::ExitedWithCode(2),
                "--json /nonexistent/r.json: no directory /nonexistent");
    EXPECT_EXIT(checkOutputPath("run", "--json", "/tmp", true), testing::ExitedWithCode(2), "is a directory");
    EXPECT_EXIT(checkOutputPath("run", "--results-bmp", "-", false), testing::ExitedWithCode(2),
                "cannot write to standard output");
}

}  // namespace
