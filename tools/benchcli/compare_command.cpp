// benchcli compare: how run B's figures stand to run A's, test by test.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "results_file.h"

static const char* const COMPARE_HELP =
    "usage: %s compare A.json B.json\n"
    "\n"
    "For every test in both files, the ratio of B's frames per second to A's (above 1: B is\n"
    "faster), and the geometric mean of those ratios.\n";

int compareCommand(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            printf(COMPARE_HELP, programName);
            return 0;
        }
        if (a.size() > 1 && a[0] == '-' && a[1] == '-') usageError("compare", "unknown option '%s'", a.c_str());
        files.push_back(a);
    }
    if (files.size() != 2) usageError("compare", "needs two results files, A and B");
    RunResults a = readResultsJson(files[0]), b = readResultsJson(files[1]);

    printf("A: %s, %s %dx%d, %s, %s\n", files[0].c_str(), a.context.profile.c_str(), a.context.width,
           a.context.height, a.context.cpuModel.c_str(), a.context.version.c_str());
    printf("B: %s, %s %dx%d, %s, %s\n", files[1].c_str(), b.context.profile.c_str(), b.context.width,
           b.context.height, b.context.cpuModel.c_str(), b.context.version.c_str());
    if (a.context.profile != b.context.profile)
        printf("note: the two runs are of different profiles; their frames are not the same work\n");
    printf("%-20s %12s %12s %10s\n", "test", "A fps", "B fps", "B / A");
    double logSum = 0;
    int common = 0;
    for (const TestResult& ta : a.tests)
        for (const TestResult& tb : b.tests) {
            if (ta.index != tb.index) continue;
            if (!(ta.fps > 0) || !(tb.fps > 0)) {
                printf("%d %-18s %12.1f %12.1f %10s\n", ta.index, ta.name.c_str(), ta.fps, tb.fps, "-");
                continue;
            }
            double ratio = tb.fps / ta.fps;
            printf("%d %-18s %12.1f %12.1f %10.3f\n", ta.index, ta.name.c_str(), ta.fps, tb.fps, ratio);
            logSum += std::log(ratio);
            common++;
        }
    if (common == 0) failure("%s and %s have no test in common with figures above 0", files[0].c_str(), files[1].c_str());
    printf("%-20s %12s %12s %10.3f\n", "geometric mean", "", "", std::exp(logSum / common));
    return 0;
}
