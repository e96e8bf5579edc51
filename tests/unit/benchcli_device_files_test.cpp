// The kernel's files as the device readers take them: a number only where the file holds one
// (a missing file, an empty one, -22, text, a pipe or a folder are unknown), the first line of
// text bounded, lines cut at the limit left out, numbered entries, and CPU lists, hostile ones
// among them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_tree_support.h"
#include "programs/benchcli/device/sys_files.h"

namespace {

// Reads each file by its /sys path after writing it under the fake root, which has to be ready
// first. -1 means unknown, and since a minus sign is refused, it can't be confused with a number
// from a file.
TEST(BenchcliDeviceFiles, NumbersOnlyWhereTheFileHoldsOne) {
    FakeRoot root;
    ASSERT_TRUE(root.ready());
    struct Case {
        const char* name;
        std::string text;
        long long number;
    };
    // The accepted form is 1 to 18 digits from the first character on, then at most blanks up to
    // the line's end. Eighteen digits always fit a long long. The nineteen-digit case would fit as
    // well but is refused, so the limit is on the length. The NUL case passes its size of 5, as
    // the string would otherwise end after "12".
    const Case cases[] = {
        {"a clock in kHz", "1800000\n", 1800000},
        {"no line break", "42", 42},
        {"zero", "0\n", 0},
        {"leading zeros", "007\n", 7},
        {"trailing blanks", "12 \t\n", 12},
        {"a CR LF line", "5\r\n", 5},
        {"only the first line", "5\n6\n", 5},
        {"eighteen digits", "999999999999999999\n", 999999999999999999LL},
        {"empty", "", -1},
        {"an empty line", "\n", -1},
        {"blanks only", "   \n", -1},
        {"EINVAL", "-22\n", -1},
        {"a negative number", "-5\n", -1},
        {"a plus sign", "+5\n", -1},
        {"text", "abc\n", -1},
        {"a number with text after it", "12abc\n", -1},
        {"a leading blank", " 12\n", -1},
        {"two numbers", "1 2\n", -1},
        {"hex", "0x10\n", -1},
        {"exponent", "1e6\n", -1},
        {"a fraction", "2445.412\n", -1},
        {"nineteen digits", "1000000000000000000\n", -1},
        {"twenty digits", "99999999999999999999\n", -1},
        {"a NUL byte", std::string("12\0003\n", 5), -1},
        {"an empty first line", "\n12\n", -1},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        SCOPED_TRACE(cases[i].name);
        std::string path = "/sys/case" + std::to_string(i);
        root.write(path, cases[i].text);
        EXPECT_EQ(sysNumber(path), cases[i].number);
    }
    // Neither a missing file, nor a folder, a pipe (never waited on) or a device is a number.
    EXPECT_EQ(sysNumber("/sys/missing"), -1);
    root.folder("/sys/folder");
    EXPECT_EQ(sysNumber("/sys/folder"), -1);
    // Nothing ever writes to this pipe, so a reader that opened it the ordinary way would wait
    // forever and hang the test.
    ASSERT_TRUE(root.fifo("/sys/pipe"));
    EXPECT_EQ(sysNumber("/sys/pipe"), -1);
    EXPECT_EQ(sysText("/sys/pipe"), "");
    EXPECT_TRUE(sysLines("/sys/pipe").empty());
    // /dev/zero has neither an end nor a line break, so the reader must turn it down by its type,
    // even behind a link.
    root.link("/sys/zeros", "/dev/zero");
    EXPECT_EQ(sysText("/sys/zeros"), "");
    // A link within the root is followed, as the kernel's are.
    root.write("/sys/real", "77\n");
    // The target is relative to the link's own folder, so it leads to /sys/real.
    root.link("/sys/linked", "real");
    EXPECT_EQ(sysNumber("/sys/linked"), 77);
}

TEST(BenchcliDeviceFiles, TextIsTheFirstLineBoundedAndValid) {
    FakeRoot root;
    ASSERT_TRUE(root.ready());
    root.write("/sys/governor", "schedutil\n");
    root.write("/sys/blanks", "cpu-thermal  \t\r\nsecond\n");
    // Longer than the bound: of the 300 letters, 256 must come back.
    std::string longLine(300, 'a');
    longLine.push_back('\n');
    root.write("/sys/long", longLine);
    root.write("/sys/bytes", "x\xff y\n");
    root.write("/sys/empty", "");
    EXPECT_EQ(sysText("/sys/governor"), "schedutil");
    EXPECT_EQ(sysText("/sys/blanks"), "cpu-thermal");
    EXPECT_EQ(sysText("/sys/long"), std::string(256, 'a'));
    // The byte ff can't occur in UTF-8 and is replaced by U+FFFD, whose three bytes are ef bf bd;
    // the text around it stays.
    EXPECT_EQ(sysText("/sys/bytes"), "x\xef\xbf\xbd y");
    EXPECT_EQ(sysText("/sys/empty"), "");
    EXPECT_EQ(sysText("/sys/missing"), "");
}

TEST(BenchcliDeviceFiles, LinesCutAtTheLimitAreLeftOut) {
    FakeRoot root;
    ASSERT_TRUE(root.ready());
    // Eight bytes, the last line without a line break. Read whole, "ccc" counts as a line. A limit
    // of 6 bytes ends within it, so it is dropped. A limit of 4 ends right after "bb", which is
    // dropped too, because without its line break it can't be known to be complete.
    root.write("/proc/stat", "a\nbb\nccc");
    EXPECT_EQ(sysLines("/proc/stat"), (std::vector<std::string>{"a", "bb", "ccc"}));
    EXPECT_EQ(sysLines("/proc/stat", 6), (std::vector<std::string>{"a", "bb"}));
    EXPECT_EQ(sysLines("/proc/stat", 5), (std::vector<std::string>{"a", "bb"}));
    EXPECT_EQ(sysLines("/proc/stat", 4), (std::vector<std::string>{"a"}));
    root.write("/proc/empty", "");
    EXPECT_TRUE(sysLines("/proc/empty").empty());
    EXPECT_TRUE(sysLines("/proc/missing").empty());
}

TEST(BenchcliDeviceFiles, NumberedEntriesInOrderEachOnce) {
    FakeRoot root;
    ASSERT_TRUE(root.ready());
    for (const char* name : {"thermal_zone0", "thermal_zone10", "thermal_zone2", "thermal_zone", "thermal_zoneX",
                             "thermal_zone3a", "thermal_zone99999", "thermal_zone01", "thermal_zone1", "thermal_zone-4",
                             "cooling_device0", "xthermal_zone5"})
        root.folder(std::string("/sys/class/thermal/") + name);
    // The test makes no folder at the link's target, yet 7 is expected below: the name is enough.
    root.link("/sys/class/thermal/thermal_zone7", "../../devices/virtual/thermal/thermal_zone7");
    // Sorted as numbers, so 10 comes after 2. The name has to be the prefix and a plain number:
    // "01", "-4", "3a" and a bare prefix are left out, and so is 99999.
    EXPECT_EQ(numberedEntries("/sys/class/thermal", "thermal_zone"), (std::vector<int>{0, 1, 2, 7, 10}));
    EXPECT_EQ(numberedEntries("/sys/class/thermal", "cooling_device"), (std::vector<int>{0}));
    EXPECT_TRUE(numberedEntries("/sys/class/hwmon", "hwmon").empty());
    // The plain listing filters nothing: the 12 folders and the link.
    EXPECT_EQ(folderEntries("/sys/class/thermal").size(), 13u);
}

TEST(BenchcliDeviceFiles, CpuLists) {
    std::vector<int> all(65536);
    for (int i = 0; i < 65536; i++) all[i] = i;
    struct Case {
        std::string text;
        std::vector<int> cpus;
    };
    // One bad item voids the whole list: "0-3;4" gives nothing, not 0 to 3, and "0-65536" isn't
    // cut to the highest number, 65535. Blanks may separate items or surround a comma, but not
    // stand inside a range. The result is sorted and free of duplicates, so "0-3,2" gives 0 to 3.
    // An empty result stands for a blank text as well as a malformed one.
    const Case cases[] = {
        {"0-3,6", {0, 1, 2, 3, 6}},
        {"4 5", {4, 5}},
        {"0-3\n", {0, 1, 2, 3}},
        {"0", {0}},
        {"0\t1", {0, 1}},
        {"0 , 1", {0, 1}},
        {"  2-3  ", {2, 3}},
        {"3,1", {1, 3}},
        {"0-3,2", {0, 1, 2, 3}},
        {"5,5", {5}},
        {"65535", {65535}},
        {"0-65535", all},
        {"", {}},
        {" \n", {}},
        {"65536", {}},
        {"0-65536", {}},
        {"3-1", {}},
        {"0-", {}},
        {"-1", {}},
        {"-", {}},
        {"0,,1", {}},
        {",0", {}},
        {"0,", {}},
        {"a", {}},
        {"0-3x", {}},
        {"1 - 2", {}},
        {"1 -2", {}},
        {"0x1", {}},
        {"1.5", {}},
        {"99999999999999999999", {}},
        {"\xd9\xa1", {}},  // ARABIC-INDIC DIGIT ONE
        {std::string("1\0002", 3), {}},
        {"0-3;4", {}},
    };
    for (const Case& c : cases) {
        // Prints the text with its control characters escaped, so that cases with a tab or a NUL
        // can be recognized in a failure.
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(parseCpuList(c.text), c.cpus);
    }
}

}  // namespace
