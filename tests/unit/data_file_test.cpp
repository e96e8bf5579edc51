// Opening the data files: regular files (also through links) and directories open, anything
// else is named and refused without waiting on it; both readers report it by the file's name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>

#include "effects/palette_texture.h"
#include "effects_test_support.h"
#include "geometry/mesh.h"
#include "platform/data_file.h"

namespace {

using DataFile = TemporaryDirectoryTest;

// A Unix socket file at name that no one listens on.
void makeSocket(const char* name) {
    // Binding is what creates the file at name; the function fails through ASSERT, which returns
    // only from here, so a caller has to check for a fatal failure itself.
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array: snprintf cuts a longer name and still ends it with a null,
    // so names are kept short and relative to the test's directory.
    snprintf(address.sun_path, sizeof address.sun_path, "%s", name);
    ASSERT_EQ(bind(s, (sockaddr*)&address, sizeof address), 0) << strerror(errno);
    // Closing the descriptor does not remove the file, so the path stays behind as a socket for
    // the test to open.
    close(s);
}

// The first block device in /dev, or "" when the machine shows none.
std::string someBlockDevice() {
    DIR* dev = opendir("/dev");
    if (!dev) return "";
    std::string found;
    while (dirent* entry = readdir(dev)) {
        struct stat info;
        const std::string path = std::string("/dev/") + entry->d_name;
        // lstat looks at the entry itself, so a symbolic link to a disk is passed over and only a
        // real block device node counts.
        if (lstat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
            found = path;
            break;
        }
    }
    closedir(dev);
    return found;
}

// A FIFO without a writer would block a plain open for ever: a test that gets stuck is ended
// by the alarm instead of running into the suite's time limit.
struct NoHang {
    // SIGALRM's default action ends the whole process after 20 seconds, since a thread stuck in
    // open could not report a failure. The destructor cancels the alarm on each way out of the
    // test, an early return from an ASSERT included.
    NoHang() { alarm(20); }
    ~NoHang() { alarm(0); }
};

TEST_F(DataFile, RegularFilesAndLinksToThemOpenAsBlockingStreams) {
    writeFile("plain.bin", {1, 2, 3});
    ASSERT_EQ(symlink("plain.bin", "link.bin"), 0);
    for (const char* path : {"plain.bin", "link.bin"}) {
        // Starting from a non-null text shows that a successful open itself sets the pointer to
        // null, rather than leaving it as it was.
        const char* notRegular = "unset";
        FILE* stream = openDataFile(path, notRegular);
        ASSERT_NE(stream, nullptr) << path << ": " << strerror(errno);
        EXPECT_EQ(notRegular, nullptr);
        // An open that must not wait needs O_NONBLOCK, but the stream handed back must not keep
        // it, or its reads would not be the plain blocking ones the readers expect.
        EXPECT_EQ(fcntl(fileno(stream), F_GETFL) & O_NONBLOCK, 0) << path;
        EXPECT_EQ(fgetc(stream), 1);
        EXPECT_EQ(fgetc(stream), 2);
        EXPECT_EQ(fgetc(stream), 3);
        EXPECT_EQ(fgetc(stream), EOF);
        // fgetc returns EOF both at the end and on an error; only ferror tells them apart.
        EXPECT_FALSE(ferror(stream));
        fclose(stream);
    }
}

TEST_F(DataFile, ADirectoryOpensAndFailsOnItsFirstRead) {
    ASSERT_EQ(mkdir("folder", 0755), 0);
    const char* notRegular = "unset";
    FILE* stream = openDataFile("folder", notRegular);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(notRegular, nullptr);
    EXPECT_EQ(fgetc(stream), EOF);
    EXPECT_TRUE(ferror(stream));
    // errno still holds the reason from the failed read here, because the check comes before
    // fclose, which may change it.
    EXPECT_EQ(errno, EISDIR);
    fclose(stream);
}

TEST_F(DataFile, MissingFilesLeaveTheReasonInErrno) {
    ASSERT_EQ(symlink("nowhere.bin", "dangling.bin"), 0);
    // Three ways to the same ENOENT: no such name, a link whose target is absent, and a path
    // through a directory that does not exist.
    for (const char* path : {"absent.bin", "dangling.bin", "absent/inside.bin"}) {
        const char* notRegular = "unset";
        // Cleared on each round, so that an ENOENT left by the case before cannot satisfy the
        // check.
        errno = 0;
        EXPECT_EQ(openDataFile(path, notRegular), nullptr) << path;
        EXPECT_EQ(errno, ENOENT) << path;
        // Null here separates a failed open, explained by errno, from a refusal, explained by the
        // kind's name.
        EXPECT_EQ(notRegular, nullptr) << path;
    }
}

TEST_F(DataFile, AnythingElseIsNamedAndRefusedWithoutWaiting) {
    NoHang guard;
    ASSERT_EQ(mkfifo("fifo.bin", 0644), 0);
    // The ASSERTs inside makeSocket leave only makeSocket; this wrapper also stops the test when
    // one of them fails.
    ASSERT_NO_FATAL_FAILURE(makeSocket("socket.bin"));
    ASSERT_EQ(symlink("/dev/zero", "zero.bin"), 0);
    ASSERT_EQ(symlink("fifo.bin", "link-to-fifo.bin"), 0);
    struct Case {
        std::string path;
        const char* kind;
    };
    std::vector<Case> cases = {
        {"fifo.bin", "a FIFO"},
        {"link-to-fifo.bin", "a FIFO"},
        {"socket.bin", "a socket"},
        {"zero.bin", "a character device"},
        {"/dev/null", "a character device"},
    };
    // Refused before it is opened, so even a disk is safe to name here.
    const std::string disk = someBlockDevice();
    // A machine without a visible block device, as in many containers, runs the other cases only.
    if (!disk.empty()) cases.push_back({disk, "a block device"});
    for (const Case& c : cases) {
        // Starts null, the reverse of the tests above, because a refusal has to fill it in.
        const char* notRegular = nullptr;
        FILE* stream = openDataFile(c.path.c_str(), notRegular);
        EXPECT_EQ(stream, nullptr) << c.path;
        if (stream) fclose(stream);
        ASSERT_NE(notRegular, nullptr) << c.path;
        EXPECT_STREQ(notRegular, c.kind) << c.path;
    }
}

// The one checked open under every reader: what each choice of kinds opens and refuses, at
// once, and the descriptor it gives blocking and closed on exec.
TEST_F(DataFile, OpensOnlyTheKindsAskedForWithoutWaiting) {
    NoHang guard;
    writeFile("plain.bin", {7});
    ASSERT_EQ(mkdir("folder", 0755), 0);
    ASSERT_EQ(mkfifo("fifo.bin", 0644), 0);
    ASSERT_EQ(symlink("fifo.bin", "link-to-fifo.bin"), 0);
    struct Case {
        const char* path;
        unsigned accepted;
        const char* refused;  // null: it opens
    };
    // Accepted kinds add to regular files, which open even with 0, and a link is judged by its
    // target: link-to-fifo.bin opens under OPEN_FIFO just as fifo.bin does.
    const Case cases[] = {
        {"plain.bin", 0, nullptr},
        {"plain.bin", OPEN_DIRECTORY | OPEN_FIFO, nullptr},
        {"folder", 0, "a directory"},
        {"folder", OPEN_FIFO, "a directory"},
        {"folder", OPEN_DIRECTORY, nullptr},
        {"fifo.bin", 0, "a FIFO"},
        {"fifo.bin", OPEN_DIRECTORY, "a FIFO"},
        {"fifo.bin", OPEN_FIFO, nullptr},
        {"link-to-fifo.bin", OPEN_FIFO, nullptr},
        {"/dev/zero", OPEN_DIRECTORY | OPEN_FIFO, "a character device"},
    };
    for (const Case& c : cases) {
        const char* refused = "unset";
        const int descriptor = openWithoutWaiting(c.path, c.accepted, refused);
        if (c.refused) {
            EXPECT_EQ(descriptor, -1) << c.path << " " << c.accepted;
            EXPECT_STREQ(refused, c.refused) << c.path << " " << c.accepted;
        } else {
            // The FIFO cases get here with no writer present, which a blocking open for reading
            // would wait for.
            ASSERT_GE(descriptor, 0) << c.path << " " << c.accepted << ": " << strerror(errno);
            EXPECT_EQ(refused, nullptr) << c.path;
            EXPECT_EQ(fcntl(descriptor, F_GETFL) & O_NONBLOCK, 0) << c.path;
            // Close-on-exec belongs to the descriptor and is read with F_GETFD; O_NONBLOCK above
            // is a status flag of the open file, read with F_GETFL.
            EXPECT_NE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0) << c.path;
        }
        if (descriptor >= 0) close(descriptor);
    }
    const char* refused = "unset";
    errno = 0;
    // Both failures return -1; the null refused and the errno mark this one as a missing file.
    EXPECT_EQ(openWithoutWaiting("absent.bin", OPEN_FIFO, refused), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(refused, nullptr);
}

TEST(FileKind, NamesEveryKindOfFile) {
    // Permission bits must not matter, and the type field has to be compared whole: on Linux
    // S_IFBLK (060000) contains the bits of both S_IFDIR (040000) and S_IFCHR (020000), so testing
    // single bits would mix them up.
    EXPECT_STREQ(fileKind(S_IFREG | 0644), "a regular file");
    EXPECT_STREQ(fileKind(S_IFDIR | 0755), "a directory");
    EXPECT_STREQ(fileKind(S_IFIFO), "a FIFO");
    EXPECT_STREQ(fileKind(S_IFSOCK), "a socket");
    EXPECT_STREQ(fileKind(S_IFCHR), "a character device");
    EXPECT_STREQ(fileKind(S_IFBLK), "a block device");
    EXPECT_STREQ(fileKind(S_IFLNK), "a symbolic link");
    EXPECT_STREQ(fileKind(0), "a file of an unknown kind");
}

TEST_F(DataFile, BothReadersNameTheFileAndWhatItIs) {
    NoHang guard;
    ASSERT_EQ(mkfifo("draculf.bin", 0644), 0);
    ASSERT_EQ(symlink("/dev/null", "bunnybig.3do"), 0);
    // Filled with a known value, so the count below shows that a refused file leaves the caller's
    // texels untouched.
    std::vector<Pixel> texture(PALETTE_TEXTURE_TEXELS, 0x1234);
    LoadFailure failure;
    EXPECT_FALSE(readPaletteTexture("draculf.bin", texture.data(), failure));
    EXPECT_STREQ(failure.message, "draculf.bin is not a regular file (a FIFO)");
    EXPECT_EQ(std::count(texture.begin(), texture.end(), 0x1234), PALETTE_TEXTURE_TEXELS);
    Mesh mesh{};
    EXPECT_FALSE(readMeshFile("./bunnybig.3do", mesh, 2.0f, failure));
    EXPECT_STREQ(failure.message, "the model file \"./bunnybig.3do\" is not a regular file (a character device)");
    // The refusal comes before any array is allocated, so the mesh needs no freeing here.
    EXPECT_EQ(mesh.vertices, nullptr);
}

}  // namespace
