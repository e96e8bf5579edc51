// The run's warnings about its figures, from made-up results: an unsettled test names the
// clocks its two halves of workers ran at, where they were measured.
#include <gtest/gtest.h>

#include <string>

#include "programs/benchcli/commands/run_table.h"

namespace {

// A test whose even workers drew faster than its odd ones; their clocks as given (0: none).
TestResult unsettledTest(double evenMhz, double oddMhz) {
    TestResult t;
    t.index = 6;
    t.name = "3D Bunny";
    t.settled = false;
    t.halfFps[0] = 680.9;
    t.halfFps[1] = 667.3;
    t.workerFps = {681, 667, 680, 668, 600, 500};
    // Workers 2 to 5 do not count: their clocks must not move the halves'.
    t.workerUsed = {true, true, false, false, false, false};
    t.workersClockMhz = {evenMhz, oddMhz, 1000, 1000, 1000, 1000};
    return t;
}

std::string warnings(const TestResult& t) {
    RunResults results;
    results.tests = {t};
    testing::internal::CaptureStderr();
    warnAboutFigures(results);
    return testing::internal::GetCapturedStderr();
}

TEST(BenchcliRunTable, AnUnsettledTestNamesItsHalvesClocksWhereMeasured) {
    const struct {
        double even, odd;
        const char* shown;
    } CASES[] = {
        {4400, 4250, "two halves of its workers give 680.9 and 667.3 fps (their workers' cores at 4.40 GHz and 4.25 GHz); "},
        {812, 1200, "two halves of its workers give 680.9 and 667.3 fps (their workers' cores at 812 MHz and 1.20 GHz); "},
        {0, 0, "two halves of its workers give 680.9 and 667.3 fps; "},
        {4400, 0, "two halves of its workers give 680.9 and 667.3 fps; "},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.shown);
        std::string said = warnings(unsettledTest(c.even, c.odd));
        EXPECT_NE(said.find(std::string("test 6 3D Bunny is unsettled: ") + c.shown), std::string::npos) << said;
    }
}

}  // namespace
