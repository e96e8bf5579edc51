// The stress run's verdict on its loops: the best and worst loop, the stability, where the rate
// first fell below 97 % of the best and came back, and the causes the verdict names, on
// made-up series of loops (30 s each).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/benchcli/measure/stability.h"

namespace {

// A loop of a series: its rate, and where given its readings (else those of a cool, steady,
// unshared core: 1800 MHz measured, 1.8 GHz by the kernel, 60 °C, all of its core).
struct Loop {
    // First and without a default, so {100} makes a whole loop; the cases fill the rest by
    // position, which ties them to this field order.
    double fps;
    double clockMhz = 1800;
    // In kHz where clockMhz is in MHz: 1800000 here is the same 1800. The two are separate
    // readings, and a case may lower just one.
    long long kernelKhz = 1800000;
    double hottestC = 60;
    // A fraction of the core, so 0.48 reads as "48 %" in the text; -1 stands for unknown.
    double cpuShare = 1;
    bool throttled = false;
};

// Spreads the loops 30 s apart from 0, so the loop the verdict numbers 6 (index 5) starts at 150
// s, "2 min 30 s".
std::vector<LoopFigure> series(const std::vector<Loop>& loops) {
    std::vector<LoopFigure> figures;
    for (size_t i = 0; i < loops.size(); i++) {
        LoopFigure f;
        f.startSeconds = 30.0 * (double)i;
        f.fps = loops[i].fps;
        f.clockMhz = loops[i].clockMhz;
        f.kernelKhz = loops[i].kernelKhz;
        f.hottestC = loops[i].hottestC;
        f.cpuShare = loops[i].cpuShare;
        f.throttled = loops[i].throttled;
        figures.push_back(f);
    }
    return figures;
}

std::vector<Loop> steady(int count, double fps) { return std::vector<Loop>((size_t)count, Loop{fps}); }

TEST(BenchcliStability, JudgesSeriesOfLoops) {
    struct Case {
        const char* name;
        std::vector<Loop> loops;
        // Loops count from 1 here and in the verdict; 0 in the loop fields below means none.
        int best, worst;
        double stability;
        int fell;
        // Start of the loop that fell, -1 if none did; 0 is a real value, for a fall in loop 1.
        double fellSeconds;
        // causeLoop can differ from both the worst loop and the one that fell first.
        int back, causeLoop;
        std::string text;
    };
    std::vector<Loop> stepDown = steady(5, 100);
    for (int i = 0; i < 5; i++) stepDown.push_back(Loop{78, 1400, 1400000, 81});
    // Rates 100, 98, 96, 94, 92, 90: loop 3 is the first below 97, at 60 s, while the worst is
    // loop 6, at 70 + 3 * 5 = 85 °C.
    std::vector<Loop> slide;
    for (int i = 0; i < 6; i++) slide.push_back(Loop{100.0 - 2 * i, 1800, 1800000, 70.0 + 3 * i, 1, i >= 2});
    std::vector<Loop> recovery = {{100}, {99}, {80}, {81}, {100}, {99.5}};
    std::vector<Loop> disturbed = steady(6, 100);
    disturbed[3] = Loop{50, 1800, 1800000, 60, 0.48};
    // The rate holds at 99.5 %, yet loop 3 must still be reported with its causes; the kernel's
    // clock drops while the measured one stays at 1800 MHz.
    std::vector<Loop> heldHot = steady(4, 100);
    heldHot[2] = Loop{99.5, 1800, 1200000, 86.5, 1, true};
    heldHot[3] = Loop{99.6, 1800, 1200000, 87.0, 1, true};
    // Loop 2 falls first but shows nothing, so the cause comes from loop 3. The last loop, at 96,
    // is still below 97: no return.
    std::vector<Loop> worstShows = {{100}, {95}, {60, 1800, 1800000, 60, 0.6}, {96}};
    // The reverse: the worst loop, 3, shows nothing, so the cause is taken from loop 2, where the
    // fall began.
    std::vector<Loop> firstShows = {{100}, {95, 1800, 1800000, 60, 0.7}, {90}, {96}};
    std::vector<Loop> noCause = {{100}, {100}, {100}, {90}, {100}};
    // Loops 6 to 10 tie for the worst and 1 to 5 for the best; the earliest of equals is expected,
    // 6 and 1.
    std::vector<Loop> joined = steady(10, 200);
    for (int i = 5; i < 10; i++) joined[(size_t)i] = Loop{100, 1800, 1800000, 60, 0.5};
    // Where loop 1 is already below and loop 4 falls again, no return is expected, although loops
    // 2 and 3 run at the best rate.
    const Case cases[] = {
        {"steady", {{100}, {99.5}, {100.4}, {99.8}}, 3, 2, 99.5 / 100.4, 0, -1, 0, 0, "held 99.1 % for 2 min 0 s"},
        {"a step down, hotter and at a lower clock", stepDown, 1, 6, 0.78, 6, 150, 0, 6,
         "fell to 78 % after 2 min 30 s, loop 6: at 81.0 \u00b0C, clock 1.40 GHz from 1.80 GHz, the kernel's clock "
         "1.40 GHz from 1.80 GHz"},
        {"a slow slide while throttled", slide, 1, 6, 0.90, 3, 60, 0, 6,
         "fell to 90 % in loop 6 (after 2 min 30 s): at 85.0 \u00b0C, throttled; first below 97 % in loop 3, after 1 min 0 s"},
        {"a recovery", recovery, 1, 3, 0.80, 3, 60, 5, 0,
         "fell to 80 % after 1 min 0 s, loop 3: no cause seen; back above 97 % from loop 5"},
        {"one disturbed loop", disturbed, 1, 4, 0.5, 4, 90, 5, 4,
         "fell to 50 % after 1 min 30 s, loop 4: the process had 48 % of its core (time-sliced); back above 97 % "
         "from loop 5"},
        {"held though hot and throttled", heldHot, 1, 3, 0.995, 0, -1, 0, 3,
         "held 99.5 % for 2 min 0 s; loop 3 (after 1 min 0 s): at 86.5 \u00b0C, the kernel's clock 1.20 GHz from "
         "1.80 GHz, throttled"},
        {"the worst loop shows the cause", worstShows, 1, 3, 0.6, 2, 30, 0, 3,
         "fell to 60 % in loop 3 (after 1 min 0 s): the process had 60 % of its core (time-sliced); first below 97 % in loop 2, after 30 s"},
        {"below from the first loop, the worst later", {{95}, {100}, {100}, {50, 1800, 1800000, 60, 0.5}}, 2, 4, 0.5,
         1, 0, 0, 4,
         "fell to 50 % in loop 4 (after 1 min 30 s): the process had 50 % of its core (time-sliced); below 97 % of "
         "the best from loop 1"},
        {"only the first loop below shows a cause", firstShows, 1, 3, 0.9, 2, 30, 0, 2,
         "fell to 90 % after 30 s, loop 2: the process had 70 % of its core (time-sliced)"},
        {"a fall with nothing seen", noCause, 1, 4, 0.9, 4, 90, 5, 0,
         "fell to 90 % after 1 min 30 s, loop 4: no cause seen; back above 97 % from loop 5"},
        {"a busy loop joins halfway", joined, 1, 6, 0.5, 6, 150, 0, 6,
         "fell to 50 % after 2 min 30 s, loop 6: the process had 50 % of its core (time-sliced)"},
        {"one loop", {{42}}, 1, 1, 1, 0, -1, 0, 0, "held 100.0 % for 2 min 0 s"},
    };
    for (const Case& c : cases) {
        // The length is passed in, not derived from the loops: the single-loop case still says "2
        // min 0 s".
        StressVerdict v = judgeLoops(series(c.loops), 120);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(v.bestLoop, c.best);
        EXPECT_EQ(v.worstLoop, c.worst);
        EXPECT_NEAR(v.stability, c.stability, 1e-12);
        // Needs a best loop of at least 1, so a series without loops has its own test below.
        EXPECT_DOUBLE_EQ(v.bestFps, c.loops[(size_t)c.best - 1].fps);
        EXPECT_DOUBLE_EQ(v.worstFps, c.loops[(size_t)c.worst - 1].fps);
        EXPECT_EQ(v.fellLoop, c.fell);
        EXPECT_DOUBLE_EQ(v.fellSeconds, c.fellSeconds);
        EXPECT_EQ(v.backLoop, c.back);
        EXPECT_EQ(v.causeLoop, c.causeLoop);
        EXPECT_EQ(v.text, c.text);
        // Causes and their loop go together: text without a loop number, or a number without text,
        // fails.
        EXPECT_EQ(v.causes.empty(), c.causeLoop == 0);
    }
}

// With no best rate to divide by, the stability must come out as a plain 0, not as the NaN of 0 /
// 0.
TEST(BenchcliStability, NoLoopNoFigure) {
    StressVerdict v = judgeLoops({}, 0);
    EXPECT_EQ(v.bestLoop, 0);
    EXPECT_EQ(v.stability, 0);
    EXPECT_EQ(v.text, "no loop finished");
}

// The rate at exactly 97 % of the best holds; a hair below it falls.
TEST(BenchcliStability, TheHoldIsNinetySevenPercentOfTheBest) {
    // 194 / 200 is exactly 0.97 and counts as held; 193.9 / 200 is 0.9695 and falls.
    EXPECT_EQ(judgeLoops(series({{200}, {194}}), 60).fellLoop, 0);
    EXPECT_EQ(judgeLoops(series({{200}, {193.9}}), 60).fellLoop, 2);
    // A clock 3 % below the best loop's is not named; 3.5 % below is.
    EXPECT_EQ(judgeLoops(series({{100}, {90, 1746}}), 60).causes, "");
    // 1737 / 1800 is 0.965, where 1746 / 1800 above is 0.97. The 60 °C is told only beside the
    // clock: the same temperature above names nothing by itself.
    EXPECT_EQ(judgeLoops(series({{100}, {90, 1737}}), 60).causes, "at 60.0 \u00b0C, clock 1.74 GHz from 1.80 GHz");
    // Unknown readings name nothing: no clock, no temperature, no share.
    EXPECT_EQ(judgeLoops(series({{100, 0, 0, -1, -1}, {50, 0, 0, -1, -1}}), 60).text,
              "fell to 50 % after 30 s, loop 2: no cause seen");
}

// Durations are cut, never rounded up: 9.99 gives 9.9 and 59.9 gives 59. Tenths show only below 10
// s, and from an hour on the seconds are dropped: 3725 s is 1 h 2 min, with 5 s left out. Negative
// input reads as 0 s.
TEST(BenchcliStability, Durations) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0 s"}, {-3, "0 s"}, {2.46, "2.4 s"}, {9.99, "9.9 s"}, {10, "10 s"}, {59.9, "59 s"},
                 {60, "1 min 0 s"}, {220, "3 min 40 s"}, {600.4, "10 min 0 s"}, {3725, "1 h 2 min"},
                 {1e30, "277777777 h 46 min"}};
    // The 1e30 case expects the text of 1e12 s (277777777 h and 2800 s, so 46 min): huge input has
    // to be capped, since converting it to a 64-bit integer would be undefined.
    for (const auto& c : cases) EXPECT_EQ(stressDuration(c.seconds), c.text) << c.seconds;
}

}  // namespace
