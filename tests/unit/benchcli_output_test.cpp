// The companion command's output files: whole or not at all, names printed safely, formats
// the name says.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tools/benchcli/cli.h"
#include "tools/benchcli/output_file.h"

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
    std::string path = dir + "/r.json", text;
    writeWholeFile(path, std::string(100000, 'a'));
    writeWholeFile(path, "short\n");
    ASSERT_TRUE(readWholeFile(path, text));
    EXPECT_EQ(text, "short\n");
    EXPECT_EQ(entriesIn(dir), 1);
    EXPECT_FALSE(readWholeFile(dir + "/missing", text));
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
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.in), c.out);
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
