// benchcli verify: draw checkpoint frames and compare them with the values a correct build draws.
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/schedule.h"
#include "programs/benchcli/measure/checkpoints.h"
#include "programs/benchcli/commands/cli.h"
#include "programs/benchcli/files/data_folder.h"
#include "programs/benchcli/files/data_hashes.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/measure/prepare_tests.h"
#include "programs/benchcli/text/arguments.h"
#include "programs/benchcli/text/utf8.h"

static const char* const VERIFY_HELP =
    "usage: %s verify [--data DIR] [--print]\n"
    "\n"
    "Draws the first, a middle and the last frame of every test, and the built-in pictures, and\n"
    "compares their CRC-32 with the values recorded for this profile. Prints one line per\n"
    "checkpoint; exits with status 1 if any picture differs. A build that fails this draws\n"
    "wrong pictures, and its figures are not comparable with other builds'. Then names each\n"
    "data file that is not the shipped one, with its SHA-256 and the shipped file's.\n"
    "\n"
    "  --data DIR  read the data files from DIR (the values are those of the shipped files)\n"
    "  --print     print this build's values as source lines instead of comparing\n";

// findTest gives a negative index for a checkpoint that is no test, and testTable must not be
// indexed with it. Such a checkpoint is shown by its name alone, without a frame.
static std::string describe(const Checkpoint& c) {
    int test = findTest(c.what);
    if (test < 0) return c.what;
    return std::string(c.what) + " " + testTable[test].name + " frame " + std::to_string(c.frame);
}

// Reads the options first, then prepares the tests, draws each checkpoint once and, unless
// printing, ends with the data files. argv holds the words after the command's name, so the loop
// starts at 0.
int verifyCommand(int argc, char** argv) {
    std::string dataDir;
    bool print = false;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            printf(VERIFY_HELP, programName);
            return 0;
        } else if (a == "--print") {
            print = true;
        } else if (a == "--data") {
            // The next word is checked before it is taken. An empty directory is refused, so an
            // empty dataDir means the option was not given.
            if (i + 1 >= argc || !argv[i + 1][0]) usageError("verify", "--data needs a directory");
            dataDir = argv[++i];
        } else {
            usageError("verify", "unknown argument '%s'", printable(a).c_str());
        }
    }
    std::string folder = dataFolder(dataDir);
    // Comes before prepareTests, so that hashing has been started by the time the tests are
    // prepared. The results are asked for at the end, through dataFileSha256.
    startDataFileHashes();
    prepareTests(folder, false);
    // Static, which keeps a whole screen of pixels off the stack. Each checkpoint draws into the
    // same buffer, and only its CRC outlives the next one.
    static Pixel screen[SCREEN_PIXELS];
    int failed = 0;
    for (int i = 0; i < CHECKPOINT_COUNT; i++) {
        const Checkpoint& c = CHECKPOINTS[i];
        uint32_t crc = drawCheckpoint(c, screen);
        if (print) {
            // The name, frame and CRC come out as one brace-enclosed row ending in a comma, ready
            // to be pasted into a table. Nothing is compared in this mode, so it ends with status
            // 0 whatever was drawn.
            printf("    {\"%s\", %d, 0x%08x},\n", c.what, (int)c.frame, (unsigned)crc);
        } else if (crc == c.crc) {
            printf("ok    %-40s %08x\n", describe(c).c_str(), (unsigned)crc);
        } else {
            printf("FAIL  %-40s %08x, expected %08x\n", describe(c).c_str(), (unsigned)crc, (unsigned)c.crc);
            failed++;
        }
    }
    if (print) return 0;
    // The first number counts the failures if there are any, otherwise all the checkpoints: with
    // 40 of them, 2 failures give "2 of 40 checkpoints differ" and none gives "40 of 40
    // checkpoints match".
    printf("%s: %d of %d checkpoints %s\n", programName, failed ? failed : CHECKPOINT_COUNT, CHECKPOINT_COUNT,
           failed ? "differ" : "match");
    // The pictures were recorded with the shipped data files: one that is not is named.
    for (const ShippedDataFile& d : SHIPPED_DATA_FILES) {
        // The leading "./" is dropped for display only: folder "data" and path "./a.bin" show as
        // "data/a.bin". The hash below is looked up by the unchanged path.
        std::string name = strncmp(d.path, "./", 2) == 0 ? d.path + 2 : d.path;
        std::string shown = folder.empty() ? name : folder + (folder.back() == '/' ? "" : "/") + name;
        std::string sha256 = dataFileSha256(d.path);
        // A file without a hash is passed over in silence. A file that differs is named but does
        // not change the exit status, which depends on the pictures alone.
        if (sha256.empty() || sha256 == d.sha256) continue;
        printf("%s: %s is not the shipped data file (SHA-256 %s, expected %s)\n", programName, printable(shown).c_str(),
               sha256.c_str(), d.sha256);
    }
    return failed ? 1 : 0;
}
