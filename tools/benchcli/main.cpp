// Companion command of the benchmark: the same tests, drawn by the same code, for scripts and
// for boards without a screen or keyboard.
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "profile/profile.h"

// Picks the subcommand named by the first argument and hands it the rest of the command line. The
// program's name is settled first, because the help texts and messages print it. Help that was
// asked for goes to standard output with status 0; a missing or unknown command puts the same text
// on standard error with status 2.
static const char* const HELP =
    "usage: %s COMMAND [options]   (profile " BENCH_PROFILE_NAME ", %dx%d)\n"
    "\n"
    "  run      time the tests headless and print their figures (JSON and CSV on request)\n"
    "  frame    save one frame of a test, or a built-in picture, as a BMP or raw RGB565\n"
    "  verify   check that this build draws the pictures a correct build draws\n"
    "  compare  compare the figures of two runs saved with run --json\n"
    "  list     the tests, their frames and descriptions\n"
    "\n"
    "'%s COMMAND --help' tells more. The data files are read from the current directory,\n"
    "or from the directory given with --data.\n";

int main(int argc, char** argv) {
    const char* slash = argc > 0 ? strrchr(argv[0], '/') : nullptr;
    // Only the part after the last slash is kept; without any argv[0] a fixed name stands in.
    programName = slash ? slash + 1 : argc > 0 ? argv[0] : "benchcli";
    if (argc < 2) {
        fprintf(stderr, HELP, programName, SCREEN_WIDTH, SCREEN_HEIGHT, programName);
        return 2;
    }
    const char* command = argv[1];
    if (!strcmp(command, "--help") || !strcmp(command, "-h") || !strcmp(command, "help")) {
        printf(HELP, programName, SCREEN_WIDTH, SCREEN_HEIGHT, programName);
        return 0;
    }
    struct {
        const char* name;
        int (*run)(int, char**);
    } commands[] = {{"run", runCommand},
                    {"frame", frameCommand},
                    {"verify", verifyCommand},
                    {"compare", compareCommand},
                    {"list", listCommand}};
    // The handler gets its own arguments only: for "benchcli frame 3 10 a.bmp" argc is 5, so it
    // receives 3 and its argv[0] is "3".
    for (auto& c : commands)
        if (!strcmp(command, c.name)) return c.run(argc - 2, argv + 2);
    fprintf(stderr, "%s: unknown command '%s'\n", programName, command);
    fprintf(stderr, HELP, programName, SCREEN_WIDTH, SCREEN_HEIGHT, programName);
    return 2;
}
