// Companion command of the benchmark: the same tests, drawn by the same code, for scripts and
// for boards without a screen or keyboard.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/start.h"
#include "platform/output_guard.h"
#include "profile/profile.h"
#include "programs/benchcli/commands/cli.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/measure/stop_signal.h"
#include "programs/benchcli/text/utf8.h"

extern const char* const BENCH_VERSION;  // generated at build time from git describe

static const char* const HELP =
    "usage: %s COMMAND [options]   (profile " BENCH_PROFILE_NAME ", %dx%d)\n"
    "\n"
    "  run      time the tests headless and print their figures (JSON and CSV on request)\n"
    "  frame    save one frame of a test, or a built-in picture, as a BMP or raw RGB565\n"
    "  verify   check that this build draws the pictures a correct build draws\n"
    "  compare  compare the figures of two runs saved with run --json\n"
    "  list     the tests, the names they are known by, their frames and descriptions\n"
    "  device   the CPU clusters, clocks, heat and throttling the machine's kernel shows\n"
    "  stress   draw a test back to back for minutes: does the device hold its speed?\n"
    "\n"
    "Options take their value as '--name value' or '--name=value'. --version prints the\n"
    "version of the sources built.\n"
    "'%s COMMAND --help' tells more. The data files are read from the directory given\n"
    "with --data, else from the current directory when it holds them, else from the\n"
    "installed ones in " BENCH_INSTALLED_DATA_DIR ".\n";

// What the command printed reached standard output, else a message: the status the command
// ended with, or 1. A full disk or a closed pipe makes the table lost, which a script must see.
static int checkedStatus(int status) {
    errno = 0;
    if (fflush(stdout) == 0 && !ferror(stdout)) return status;
    if (errno)
        fprintf(stderr, "%s: cannot write to standard output: %s\n", programName, strerror(errno));
    else
        fprintf(stderr, "%s: cannot write to standard output\n", programName);
    return status ? status : 1;
}

int main(int argc, char** argv) {
    const char* slash = argc > 0 ? strrchr(argv[0], '/') : nullptr;
    programName = slash ? slash + 1 : argc > 0 ? argv[0] : "benchcli";
    // A run's stop signals are caught from the first moment: one that comes while the
    // libraries start is honoured like any other.
    if (argc > 1 && (!strcmp(argv[1], "run") || !strcmp(argv[1], "stress"))) catchStopSignals();
    fatalErrorName = programName;  // a data file or SDL that fails stops with this command's name
    // Closed standard streams held on /dev/null, so that no file the command opens takes their
    // numbers (the table would be written into an output file); a closed pipe and the file
    // size limit make writes fail with EPIPE and EFBIG, reported like any other failed write.
    protectOutput();
    // Into a file or pipe, what a command prints is written in one piece at its end, so that a
    // write that fails is the last one and its reason is the one reported.
    static char outputBuffer[1 << 16];
    if (!isatty(1)) setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    if (argc < 2) {
        fprintf(stderr, HELP, programName, SCREEN_WIDTH, SCREEN_HEIGHT, programName);
        return 2;
    }
    const char* command = argv[1];
    if (!strcmp(command, "--help") || !strcmp(command, "-h") || !strcmp(command, "help")) {
        printf(HELP, programName, SCREEN_WIDTH, SCREEN_HEIGHT, programName);
        return checkedStatus(0);
    }
    if (!strcmp(command, "--version")) {
        printf("%s %s (profile " BENCH_PROFILE_NAME ")\n", programName, BENCH_VERSION);
        return checkedStatus(0);
    }
    // "--name=value" becomes "--name" "value", the form every command reads.
    std::vector<std::string> words;
    for (int i = 2; i < argc; i++) {
        const char* equals = strchr(argv[i], '=');
        if (!strncmp(argv[i], "--", 2) && equals && equals != argv[i] + 2) {
            words.push_back(std::string(argv[i], equals - argv[i]));
            words.push_back(equals + 1);
        } else {
            words.push_back(argv[i]);
        }
    }
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    struct {
        const char* name;
        int (*run)(int, char**);
    } commands[] = {{"run", runCommand},
                    {"frame", frameCommand},
                    {"verify", verifyCommand},
                    {"compare", compareCommand},
                    {"list", listCommand},
                    {"device", deviceCommand},
                    {"stress", stressCommand}};
    for (auto& c : commands)
        if (!strcmp(command, c.name)) return checkedStatus(c.run((int)words.size(), args.data()));
    fprintf(stderr, "%s: unknown command '%s'\n", programName, printable(command).c_str());
    fprintf(stderr, HELP, programName, SCREEN_WIDTH, SCREEN_HEIGHT, programName);
    return 2;
}
