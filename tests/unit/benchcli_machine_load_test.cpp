// The companion command's verdict on how busy the machine is, from made-up samples: the CPUs
// the run may use with none idle, an idle count that could not be measured, a load above the
// CPU count; and the CPU lists it names them by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/benchcli/device/load.h"

namespace {

TEST(BenchcliMachineLoad, ProblemOfEachSample) {
    struct Case {
        const char* name;
        MachineLoad load;
        std::string problem;
    };
    const Case cases[] = {
        {"quiet", {{0.5, 0.4, 0.3}, 8, {}, {0, 1, 2, 3, 4, 5, 6, 7}, 8}, ""},
        {"some allowed CPUs idle", {{3, 3, 3}, 8, {0, 1, 2}, {0, 1, 2, 3}, 1}, ""},
        {"none of the allowed CPUs idle", {{3, 3, 3}, 8, {0, 1, 2, 3}, {0, 1, 2, 3}, 0},
         "none of the CPUs this run may use (0-3) is idle"},
        // /proc/stat unreadable: nothing is known of the CPUs, which says nothing against them.
        {"idle count unknown", {{0.5, 0.4, 0.3}, 0, {}, {0, 1, 2, 3}, -1}, ""},
        {"idle count unknown, load known", {{0.5, 0.4, 0.3}, 8, {}, {0, 1, 2, 3}, -1}, ""},
        {"idle count unknown, load too high", {{9.5, 9, 9}, 8, {}, {0, 1, 2, 3}, -1},
         "the load average is 9.5 on 8 CPUs"},
        {"no affinity known", {{0.5, 0.4, 0.3}, 8, {}, {}, 0}, ""},
        {"load too high", {{9.1, 5, 2}, 8, {}, {0, 1, 2, 3, 4, 5, 6, 7}, 2}, "the load average is 9.1 on 8 CPUs"},
        {"load at the CPU count", {{8, 8, 8}, 8, {}, {0, 1, 2, 3, 4, 5, 6, 7}, 2}, ""},
        {"load unknown", {{-1, -1, -1}, 8, {}, {0, 1}, 2}, ""},
        {"both", {{12.3, 5, 2}, 4, {0, 2, 3}, {0, 2, 3}, 0},
         "none of the CPUs this run may use (0,2-3) is idle; the load average is 12.3 on 4 CPUs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loadProblem(c.load), c.problem);
    }
}

TEST(BenchcliMachineLoad, CpuLists) {
    const struct {
        std::vector<int> cpus;
        const char* text;
    } cases[] = {{{}, ""}, {{3}, "3"}, {{0, 1}, "0-1"}, {{0, 1, 2, 3, 6}, "0-3,6"}, {{1, 3, 5}, "1,3,5"},
                 {{0, 2, 3, 4, 7, 8}, "0,2-4,7-8"}};
    for (const auto& c : cases) EXPECT_EQ(cpuListText(c.cpus), c.text) << testing::PrintToString(c.cpus);
}

}  // namespace
