// The test table and the per-frame scheduler.
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/start.h"
#include "bench/schedule.h"
#include "effects/bunny.h"
#include "effects/palette_texture.h"
#include "effects/plasma.h"
#include "effects/radial_blur.h"
#include "effects_test_support.h"
#include "raster/reciprocal.h"
#include "sdl_test_support.h"
#include "temporary_directory.h"

namespace {

#if defined(BENCH_PROFILE_HANDHELD)
const int32_t EXPECTED_STARTS[TEST_COUNT + 1] = {0, 3000, 6000, 8000, 10500, 12000, 12500, 12580};
#else
const int32_t EXPECTED_STARTS[TEST_COUNT + 1] = {0, 9000, 18000, 24000, 31500, 36000, 37500, 38300};
#endif

int32_t start(int i) { return EXPECTED_STARTS[i]; }

// Which draw function ran, with which frame argument.
std::vector<std::pair<int, int32_t>> drawn;
template <int K>
void recordDraw(int32_t frame, Pixel*) {
    drawn.emplace_back(K, frame);
}
const DrawFunction RECORDERS[TEST_COUNT] = {recordDraw<0>, recordDraw<1>, recordDraw<2>, recordDraw<3>,
                                            recordDraw<4>, recordDraw<5>, recordDraw<6>};

class ScheduleTest : public SdlTest {
protected:
    void SetUp() override {
        SdlTest::SetUp();
        setupTestTable();
        for (int k = 0; k < TEST_COUNT; k++) testTable[k].draw = RECORDERS[k];
        drawn.clear();
    }
    // One main-loop turn's schedule work at the given frame. An intro due at this frame
    // is skipped through the real event queue so that it shows one frame only.
    void turn(int32_t frame) {
        frameCount = frame;
        RunState = STATE_RUNNING;
        pushKeyDown(SDLK_SPACE);
        runFrame(frame, currentFramebuffer());
        drainEvents();
    }
};

TEST_F(ScheduleTest, TableLaysOutTheSchedule) {
    const char* names[TEST_COUNT] = {"Blitting Test", "Plasma", "Rotozoomer", "Rotozoomer Near",
                                     "Rotozoomer Far", "Radial Blur", "3D Bunny"};
    const size_t descriptionLengths[TEST_COUNT] = {84, 80, 38, 66, 114, 181, 115};
    for (int i = 0; i < TEST_COUNT; i++) {
        EXPECT_STREQ(testTable[i].name, names[i]);
        EXPECT_EQ(strlen(testTable[i].description), descriptionLengths[i]) << i;
        EXPECT_EQ(testTable[i].startFrame, start(i));
        EXPECT_EQ(testTable[i].frameBudget, start(i + 1) - start(i));
        EXPECT_EQ(testTable[i].fps, 0.0f);
    }
    EXPECT_EQ(totalFrames, start(TEST_COUNT));
    EXPECT_EQ(frameCount, 0);
    EXPECT_STREQ(testTable[5].description,
                 "A true RGB effect with lot's of reads and huge arrays. The way this effect was written is not "
                 "cache friendly and that could be also a good test for cache or memory read performance.");
}

TEST_F(ScheduleTest, SetupResetsFrameCountAndResults) {
    frameCount = 1234;
    testTable[3].fps = 55.0f;
    setupTestTable();
    EXPECT_EQ(frameCount, 0);
    EXPECT_EQ(testTable[3].fps, 0.0f);
}

TEST_F(ScheduleTest, EachTestDrawsItsOwnRangeWithTheAbsoluteFrame) {
    for (int k = 0; k < TEST_COUNT; k++) {
        const int32_t frames[] = {start(k), start(k) + 1, start(k + 1) - 1};
        for (int32_t f : frames) {
            drawn.clear();
            turn(f);
            ASSERT_EQ(drawn.size(), 1u) << "frame " << f;
            EXPECT_EQ(drawn[0].first, k) << "frame " << f;
            EXPECT_EQ(drawn[0].second, f);
        }
    }
}

// The main loop passes frameCount; runFrame itself goes by its argument alone. With
// frameCount left at another test's frame, each test's intro, result and drawing still
// come at the frames passed.
TEST_F(ScheduleTest, SchedulesByItsFrameArgument) {
    const int32_t elsewhere = start(2) + 10;
    for (int k = 0; k < TEST_COUNT; k++) {
        frameCount = elsewhere;
        RunState = STATE_RUNNING;
        drawn.clear();
        pushKeyDown(SDLK_SPACE);  // the intro shows one frame only
        runFrame(start(k), currentFramebuffer());
        drainEvents();
        EXPECT_EQ(RunState, STATE_INTRO) << "intro of test " << k;
        ASSERT_EQ(drawn.size(), 1u) << "first frame of test " << k;
        EXPECT_EQ(drawn[0], std::make_pair(k, start(k)));

        frameCount = elsewhere;
        RunState = STATE_RUNNING;
        drawn.clear();
        runFrame(start(k + 1) - 1, currentFramebuffer());
        EXPECT_GT(testTable[k].fps, 0.0f) << "result of test " << k;
        ASSERT_EQ(drawn.size(), 1u) << "last frame of test " << k;
        EXPECT_EQ(drawn[0], std::make_pair(k, start(k + 1) - 1));
    }
    EXPECT_EQ(frameCount, elsewhere);
}

TEST_F(ScheduleTest, IntroRunsExactlyAtStartFrames) {
    for (int k = 0; k < TEST_COUNT; k++) {
        turn(start(k));
        EXPECT_EQ(RunState, STATE_INTRO) << "intro of test " << k;
        turn(start(k) + 1);
        EXPECT_EQ(RunState, STATE_RUNNING) << "no intro after the first frame of test " << k;
        turn(start(k + 1) - 1);
        EXPECT_EQ(RunState, STATE_RUNNING);
    }
}

TEST_F(ScheduleTest, ResultIsWrittenOnlyAtTheLastFrame) {
    for (int k = 0; k < TEST_COUNT; k++) {
        turn(start(k));
        turn(start(k + 1) - 2 > start(k) ? start(k + 1) - 2 : start(k));
        EXPECT_EQ(testTable[k].fps, 0.0f) << "test " << k << " before its last frame";
        turn(start(k + 1) - 1);
        EXPECT_GT(testTable[k].fps, 0.0f) << "test " << k;
        EXPECT_TRUE(std::isfinite(testTable[k].fps));
        for (int other = k + 1; other < TEST_COUNT; other++) EXPECT_EQ(testTable[other].fps, 0.0f);
    }
}

TEST_F(ScheduleTest, EndOfScheduleShowsResultsAndDrawsNoTest) {
    quitRequested = 1;  // the results screen returns at once
    turn(totalFrames);
    EXPECT_EQ(RunState, STATE_RESULTS);
    EXPECT_TRUE(drawn.empty());
}

TEST_F(ScheduleTest, EscapeDuringATestShowsResultsThenStillDrawsTheFrame) {
    quitRequested = 1;
    frameCount = start(2) + 10;
    RunState = STATE_RESULTS;
    runFrame(frameCount, currentFramebuffer());
    EXPECT_EQ(RunState, STATE_RESULTS);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].first, 2);
}

TEST_F(ScheduleTest, EscapeInTheTurnOfAFirstFrameIsOverriddenByTheIntro) {
    quitRequested = 1;  // would end a results screen at once, were one started
    frameCount = start(4);
    RunState = STATE_RESULTS;
    pushKeyDown(SDLK_SPACE);
    runFrame(frameCount, currentFramebuffer());
    EXPECT_EQ(RunState, STATE_INTRO) << "the results screen must not have run";
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].first, 4);
}

std::string stepName(PrepareFunction step) {
    const std::pair<PrepareFunction, const char*> known[] = {
        {cannotFail<initPlasma>, "initPlasma"},
        {loadPaletteTexture, "loadPaletteTexture"},
        {cannotFail<initRadialBlur>, "initRadialBlur"},
        {cannotFail<initReciprocalTable>, "initReciprocalTable"},
        {initBunny, "initBunny"},
    };
    for (const auto& [function, name] : known)
        if (step == function) return name;
    return "another function";
}

// initAssets runs the tests' preparation steps as the table lists them. The fill test has
// none, the rotozoomers share the first one's texture, and the reciprocal table comes just
// before the bunny; so start-up runs exactly initPlasma, loadPaletteTexture, initRadialBlur,
// initReciprocalTable, initBunny.
TEST(TestDefinitions, PreparationStepsAreTheStartUpSequence) {
    const std::vector<std::vector<std::string>> expected = {
        {}, {"initPlasma"}, {"loadPaletteTexture"}, {}, {}, {"initRadialBlur"}, {"initReciprocalTable", "initBunny"},
    };
    std::vector<std::string> sequence;
    for (int i = 0; i < TEST_COUNT; i++) {
        std::vector<std::string> steps;
        for (PrepareFunction step : TEST_DEFINITIONS[i].prepare.steps)
            if (step) steps.push_back(stepName(step));
        EXPECT_EQ(steps, expected[i]) << "test " << i;
        sequence.insert(sequence.end(), steps.begin(), steps.end());
    }
    const std::vector<std::string> startUp = {"initPlasma", "loadPaletteTexture", "initRadialBlur",
                                              "initReciprocalTable", "initBunny"};
    EXPECT_EQ(sequence, startUp);
}

// The readers report a file they cannot use; initAssets is where the program stops for it,
// with the reader's message: the texture is read first, then the model.
TEST(InitAssetsDeathTest, AFileThatCannotBeUsedStopsTheProgramWithTheReadersMessage) {
    TemporaryDirectory directory("bench565-assets");
    ASSERT_TRUE(directory.entered());
    EXPECT_EXIT(initAssets(), ::testing::ExitedWithCode(1),
                "^bench565: cannot open draculf\\.bin: No such file or directory\n$");
    writeFile("draculf.bin", textureFileBytes(testTexture(8, 8)));
    EXPECT_EXIT(initAssets(), ::testing::ExitedWithCode(1),
                "^bench565: cannot open the model file \"\\./bunnybig\\.3do\": No such file or directory\n$");
}

struct FpsCase {
    int32_t budget;
    uint32_t startTick, nowTick;
    float expected;
};

TEST(ComputeFps, BudgetOverElapsedSeconds) {
    const FpsCase cases[] = {
        {3000, 1000, 2500, 2000.0f},
        {80, 0, 400, 200.0f},
        {800, 0xFFFFFF00u, 0x00000100u, 800.0f / (512.0f / 1000.0f)},  // the counter wrapped
        {9000, 7, 7, 9000000.0f},                                         // under 1 ms counts as 1 ms
    };
    for (const FpsCase& c : cases) EXPECT_EQ(computeFps(c.budget, c.startTick, c.nowTick), c.expected);
}

}  // namespace
