// benchcli list: the tests with their frame budgets and descriptions.
#include <cctype>
#include <cstdio>
#include <string>

#include "bench/schedule.h"
#include "programs/benchcli/commands/cli.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/text/utf8.h"

// Prints the test table as aligned columns, one row per test, after setupTestTable has filled it.
// The row number and the lower-case name are both forms in which a user may name a test. Any
// argument ends the command before the table: help with status 0, anything else as a usage error.
int listCommand(int argc, char** argv) {
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            printf("usage: %s list\n\nThe tests, with the names they are known by, their frames and first frame in\n"
                   "this profile's run, and the built-in pictures frame saves.\n",
                   programName);
            return 0;
        }
        usageError("list", "unknown argument '%s'", printable(a).c_str());
    }
    setupTestTable();
    printf("%-3s %-16s %-20s %7s %7s  %s\n", "#", "test", "name", "frames", "first", "description");
    for (int t = 0; t < TEST_COUNT; t++) {
        // The name as --tests and frame accept it: any case, '-' or '_' for each space.
        std::string name = testTable[t].name;
        // A name like "Two Words" becomes "two-words", a single shell word. The cast matters
        // because tolower is undefined for negative values, which a plain char can hold.
        for (char& c : name) c = c == ' ' ? '-' : (char)tolower((unsigned char)c);
        printf("%-3d %-16s %-20s %7d %7d  %s\n", t, testTable[t].name, name.c_str(), (int)testTable[t].frameBudget,
               (int)testTable[t].startFrame, testTable[t].description);
    }
    printf("\nA test is named by its number or its name in any case, with '-' or '_' for spaces.\n"
           "Built-in pictures for frame: picture, texture, palette-texture.\n");
    return 0;
}
