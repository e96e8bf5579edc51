// The tests' temporary working directory: entered while it lives, then left and removed with
// everything in it, whatever its name holds.
#include "temporary_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A small tree: files at two depths, an empty folder and a read-only file.
void fillTree() {
    FILE* file = fopen("top.bin", "wb");
    ASSERT_NE(file, nullptr);
    fputs("x", file);
    fclose(file);
    fs::create_directories("results/deeper/empty");
    file = fopen("results/deeper/picture.bmp", "wb");
    ASSERT_NE(file, nullptr);
    fclose(file);
    fs::permissions("top.bin", fs::perms::owner_read, fs::perm_options::replace);
}

TEST(TemporaryDirectory, IsEnteredThenLeftAndRemovedWithEverythingInIt) {
    // Names a shell would read differently: a quote, a space, a dollar, a glob.
    for (const char* prefix : {"bench565-plain", "bench565-it's", "bench565 two words", "bench565-$HOME-*"}) {
        const fs::path before = fs::current_path();
        fs::path made;
        {
            TemporaryDirectory directory(prefix);
            ASSERT_TRUE(directory.entered()) << prefix;
            made = directory.path();
            EXPECT_EQ(fs::current_path(), made) << prefix;
            EXPECT_EQ(made.parent_path(), fs::temp_directory_path()) << prefix;
            EXPECT_EQ(made.filename().string().rfind(std::string(prefix) + "-", 0), 0u) << made;
            EXPECT_TRUE(fs::is_empty(made)) << prefix;
            fillTree();
            EXPECT_TRUE(directory.leave()) << prefix;
            EXPECT_EQ(fs::current_path(), before) << prefix;
            EXPECT_FALSE(fs::exists(made)) << prefix;
            EXPECT_TRUE(directory.leave()) << "a second leave does nothing";
        }
        EXPECT_EQ(fs::current_path(), before) << prefix;
        EXPECT_FALSE(fs::exists(made)) << prefix;
    }
}

TEST(TemporaryDirectory, LeavesAtTheEndOfItsScopeAndNestsInTurn) {
    const fs::path before = fs::current_path();
    fs::path outerPath, innerPath;
    {
        TemporaryDirectory outer("bench565-outer");
        ASSERT_TRUE(outer.entered());
        outerPath = outer.path();
        fillTree();
        {
            TemporaryDirectory inner("bench565-inner");
            ASSERT_TRUE(inner.entered());
            innerPath = inner.path();
            EXPECT_NE(innerPath, outerPath);
            EXPECT_EQ(fs::current_path(), innerPath);
        }
        EXPECT_EQ(fs::current_path(), outerPath) << "the inner one returns to the outer one";
        EXPECT_FALSE(fs::exists(innerPath));
        EXPECT_TRUE(fs::exists("results/deeper/picture.bmp"));
    }
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_FALSE(fs::exists(outerPath));
}

}  // namespace
