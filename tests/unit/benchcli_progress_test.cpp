// The companion command's progress: the time left for a run and how a duration is written.
#include <gtest/gtest.h>

#include <string>

#include "programs/benchcli/text/progress.h"

namespace {

TEST(BenchcliProgress, TimeLeftFromThePassesFinished) {
    struct Case {
        int planned, finished;
        double finishedSeconds, minSeconds;
        bool drawing;        // a pass is being drawn, begun at second 100
        double now, left;
    };
    const Case cases[] = {
        // Nothing finished: each pass takes at least --min-seconds.
        {10, 0, 0, 0.5, false, 100, 5.0},
        // The pass being drawn counts for what it has run, at most a pass's worth.
        {10, 0, 0, 0.5, true, 100.2, 4.8},
        {10, 0, 0, 0.5, true, 107, 4.5},
        // Four passes took 8 s: 2 s a pass for the six left, 0.5 s into the fifth.
        {10, 4, 8, 0.5, true, 100.5, 11.5},
        // Passes quicker than --min-seconds cannot be: the least a pass lasts wins.
        {10, 4, 0.4, 0.5, false, 100, 3.0},
        // All finished, or more finished than planned: nothing left.
        {10, 10, 20, 0.5, false, 100, 0.0},
        {3, 5, 10, 0.5, false, 100, 0.0},
    };
    for (const Case& c : cases) {
        RunProgress p;
        p.planned = c.planned;
        p.finished = c.finished;
        p.finishedSeconds = c.finishedSeconds;
        p.minSeconds = c.minSeconds;
        p.test = c.drawing ? 2 : -1;
        p.passStartedAt = 100;
        EXPECT_NEAR(progressSecondsLeft(p, c.now), c.left, 1e-9) << c.planned << " " << c.finished << " " << c.now;
    }
}

TEST(BenchcliProgress, DurationsRoundedUpToTheSecond) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{-1, "0 s"}, {0, "0 s"}, {0.2, "1 s"}, {59, "59 s"}, {59.5, "1 min 00 s"}, {61, "1 min 01 s"},
                 {3599, "59 min 59 s"}, {3600, "1 h 00 min"}, {7385, "2 h 03 min"}};
    for (const auto& c : cases) {
        char text[32];
        progressDuration(c.seconds, text, sizeof text);
        EXPECT_EQ(std::string(text), c.text) << c.seconds;
    }
}

}  // namespace
