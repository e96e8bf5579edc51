// benchcli list: the tests with their frame budgets and descriptions.
#include <cstdio>
#include <string>

#include "bench/schedule.h"
#include "cli.h"

// Prints the test table, one aligned row per test, with the index shown in the first column. The
// table has to be set up before it is read, and no data files are loaded. Any argument other than
// a help option is refused.
int listCommand(int argc, char** argv) {
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            printf("usage: %s list\n\nThe tests, with their frames and first frame in this profile's run.\n",
                   programName);
            return 0;
        }
        usageError("list", "unknown argument '%s'", a.c_str());
    }
    setupTestTable();
    printf("%-3s %-16s %7s %7s  %s\n", "#", "test", "frames", "first", "description");
    for (int t = 0; t < TEST_COUNT; t++)
        printf("%-3d %-16s %7d %7d  %s\n", t, testTable[t].name, (int)testTable[t].frameBudget,
               (int)testTable[t].startFrame, testTable[t].description);
    return 0;
}
