// The results screen: grid, rows, bars, the loop and the screenshot.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/start.h"
#include "platform/output_guard.h"

#include "bench/results.h"
#include "bench/schedule.h"
#include "checksum.h"
#include "file_test_support.h"
#include "platform/output_guard.h"
#include "sdl_test_support.h"
#include "temporary_directory.h"
#include "text/font.h"

namespace {


// Returns void because ASSERT_TRUE leaves its function with a plain return. A failed open
// therefore ends only this helper, and the calling test runs on. Mode "w" truncates, so a second
// call with the same path starts from an empty file.
void writeText(const char* path, const char* text) {
    FILE* f = fopen(path, "w");
    ASSERT_TRUE(f) << path;
    fputs(text, f);
    fclose(f);
}


class ResultsTest : public SdlTest {
protected:
    void SetUp() override {
        SdlTest::SetUp();
        buildGlyphMasks();
        setupTestTable();
    }
    Pixel at(int x, int y) const { return screen[y * SCREEN_WIDTH + x]; }
    // Width in pixels of the bar of row t: the run of bar colour from column 2 on its top row,
    // which no text touches (text starts one row lower).
    int barWidth(int t) const {
        // The mask test asks only that the bar's bits are set, since bars are OR-ed over the grid:
        // where a bar crosses a grid line the pixel holds both colours, and an equality test would
        // stop there. The bound on x keeps a long run from continuing into the next screen row.
        int x = 2;
        while (x < SCREEN_WIDTH && (at(x, 11 * t + 2) & RESULTS_BAR_COLOUR) == RESULTS_BAR_COLOUR) x++;
        return x - 2;
    }
    // Fills the table from row 0; rows beyond the list keep what setupTestTable gave them. The
    // list must not be longer than the table.
    void setFps(std::initializer_list<float> values) {
        int t = 0;
        for (float v : values) testTable[t++].fps = v;
    }
    // 0x5555 is neither background (0) nor grid line (2279), so a pixel the drawing code fails to
    // write is noticed.
    std::vector<Pixel> screen = std::vector<Pixel>(SCREEN_PIXELS, 0x5555);
};

TEST_F(ResultsTest, GridLinesEvery16PixelsMovingEveryTwoFrames) {
    // Integer halving gives the shifts 0, 0, 1, 1, 16 and 100: the pairs 0/1 and 2/3 must look the
    // same, and the last two go a full period and more. At shift 100 the lines are at columns 4,
    // 20, 36 and so on, because 100 % 16 = 4.
    for (int frame : {0, 1, 2, 3, 33, 200}) {
        drawResultsGrid(frame, screen.data());
        int s = frame / 2;
        // 7 and 16 share no factor, so any 16 sampled rows in succession cover every remainder of
        // y modulo 16 once.
        for (int y = 0; y < SCREEN_HEIGHT; y += 7)
            for (int x = 0; x < SCREEN_WIDTH; x++) {
                // Remainders taken as 0 .. 15 also when x - s or y - s is negative.
                bool line = ((x - s) % 16 + 16) % 16 == 0 || ((y - s) % 16 + 16) % 16 == 0;
                ASSERT_EQ(at(x, y), line ? 2279 : 0) << "frame " << frame << " at " << x << "," << y;
            }
    }
    // Row 1 is used because row 0 is itself a grid line at this shift, and there column 15 would
    // be lit too.
    drawResultsGrid(33, screen.data());  // s = 16: columns 0 and 16 (x - s = -16 and 0)
    EXPECT_EQ(at(0, 1), 2279);
    EXPECT_EQ(at(16, 1), 2279);
    EXPECT_EQ(at(15, 1), 0);
}

TEST_F(ResultsTest, BarsAreLengthPlusOnePixelsOnNineRows) {
    const int full = SCREEN_WIDTH - 4;
    struct Case { int test; float ratio; int width; };
    for (Case c : {Case{0, 0.0f, 1}, Case{3, 0.5f, full / 2 + 1}, Case{6, 1.0f, full + 1}}) {
        // The bar only adds bits, so the exact comparison below needs a zero background; bits left
        // from the previous case would stay.
        std::fill(screen.begin(), screen.end(), 0);
        drawResultBar(c.test, c.ratio, screen.data());
        for (int y = 0; y < SCREEN_HEIGHT; y++)
            for (int x = 0; x < SCREEN_WIDTH; x++) {
                bool inBar = y >= 11 * c.test + 2 && y <= 11 * c.test + 10 && x >= 2 && x < 2 + c.width;
                ASSERT_EQ(at(x, y), inBar ? RESULTS_BAR_COLOUR : 0) << c.test << " " << x << "," << y;
            }
    }
    // A full bar spans columns 2 to SCREEN_WIDTH - 2.
    EXPECT_EQ(at(SCREEN_WIDTH - 2, 6 * 11 + 2), RESULTS_BAR_COLOUR);
    EXPECT_EQ(at(SCREEN_WIDTH - 1, 6 * 11 + 2), 0);
}

TEST_F(ResultsTest, BarsGrowOverTheFirst64Frames) {
    setFps({200.0f, 100.0f, 0.0f, 50.0f, 200.0f, 1.0f, 150.0f});
    const int full = SCREEN_WIDTH - 4;
    struct Case { int frame; int widths[TEST_COUNT]; };
    // The length is full * fps / 200 * min(frame, 64) / 64, cut to an integer, plus one. For row 1
    // at frame 32 that is 100 / 200 * 0.5 = 0.25, so full / 4 + 1; row 6 gets 0.75 * 0.5 = 0.375.
    // Frame 500 repeats the widths of frame 64, which shows that growth stops, and row 2 with 0
    // fps keeps its single pixel.
    const Case cases[] = {
        {0, {1, 1, 1, 1, 1, 1, 1}},
        {32, {full / 2 + 1, full / 4 + 1, 1, full / 8 + 1, full / 2 + 1, (int)(full * 0.0025f) + 1, (int)(full * 0.375f) + 1}},
        {64, {full + 1, full / 2 + 1, 1, full / 4 + 1, full + 1, (int)(full * 0.005f) + 1, (int)(full * 0.75f) + 1}},
        {500, {full + 1, full / 2 + 1, 1, full / 4 + 1, full + 1, (int)(full * 0.005f) + 1, (int)(full * 0.75f) + 1}},
    };
    for (const Case& c : cases) {
        // Redrawing the grid wipes the bars of the previous case, which OR-ing would otherwise
        // keep.
        drawResultsGrid(c.frame, screen.data());
        drawResultRows(c.frame, 200.0f, screen.data());
        for (int t = 0; t < TEST_COUNT; t++) EXPECT_EQ(barWidth(t), c.widths[t]) << "frame " << c.frame << " row " << t;
    }
}

TEST_F(ResultsTest, NoFinishedTestDrawsOnePixelBars) {
    // A best value of 0 must not end up as a divisor. The shift here is 50, which puts grid lines
    // on screen row 2, the top row of bar 0, and on column 2. Reading a width of 1 there also
    // relies on the grid colour lacking at least one bit of the bar colour.
    drawResultsGrid(100, screen.data());
    drawResultRows(100, 0.0f, screen.data());
    for (int t = 0; t < TEST_COUNT; t++) EXPECT_EQ(barWidth(t), 1) << t;
}

TEST_F(ResultsTest, RowsShowNamesAndNumbersUnderTheBars) {
    // The values exercise rounding to one decimal: 12.25 is exact in binary and the tie goes to
    // the even digit, giving 12.2, while 7.96 goes up to 8.0.
    setFps({12.25f, 0.0f, 3000.0f, 0.0f, 0.0f, 0.0f, 7.96f});
    std::fill(screen.begin(), screen.end(), 0);
    drawResultRows(64, 3000.0f, screen.data());

    // The same texts drawn alone, then the bars OR-ed over them.
    std::vector<Pixel> expected(SCREEN_PIXELS, 0);
    const char* numbers[TEST_COUNT] = {"12.2", "0.0", "3000.0", "0.0", "0.0", "0.0", "8.0"};
    for (int t = 0; t < TEST_COUNT; t++) {
        drawText(8, 3 + 11 * t, 32, 0, testTable[t].name, expected.data());
        drawText(RESULTS_FPS_COLUMN_X, 3 + 11 * t, 32, 0, numbers[t], expected.data());
    }
    // At frame 64 the growth factor is 1, so the plain ratio fps / 3000 gives the same bars. OR
    // does not depend on order, so drawing all texts first and all bars afterwards yields the same
    // pixels as going row by row.
    for (int t = 0; t < TEST_COUNT; t++) drawResultBar(t, testTable[t].fps / 3000.0f, expected.data());
    EXPECT_EQ(screen, expected);
    // Ink stays white inside a bar.
    EXPECT_EQ(at(8 + 4, 3 + 11 * 2), 0xFFFF);  // 'R' of "Rotozoomer", row 0 = 0x1C
}

TEST_F(ResultsTest, WholeScreenRegressionGuard) {
    // Frame 41 is in the middle of the growth and has a grid shift of 20, so the checksum covers
    // partial bars, a moved grid, names and numbers together. An intended change to any of them
    // needs new constants for both profiles.
    setFps({1234.5f, 987.6f, 543.2f, 3210.9f, 111.1f, 77.7f, 12.3f});
    drawResultsGrid(41, screen.data());
    drawResultRows(41, 3210.9f, screen.data());
#if defined(BENCH_PROFILE_HANDHELD)
    EXPECT_EQ(frameChecksum(screen.data()), 6344180918643251279ull);
#else
    EXPECT_EQ(frameChecksum(screen.data()), 12321502538425484987ull);
#endif
}

TEST_F(ResultsTest, LoopDrawsNothingWhenQuitIsAlreadySet) {
    quitRequested = 1;
    // The fill value shows whether anything was drawn. RunState must change even though the loop
    // body never runs.
    std::fill(currentFramebuffer(), currentFramebuffer() + SCREEN_PIXELS, 0x5555);
    runResults(currentFramebuffer());
    EXPECT_EQ(RunState, STATE_RESULTS);
    EXPECT_EQ(currentFramebuffer()[1234], 0x5555);
}

TEST_F(ResultsTest, EscapeEndsTheLoopAfterItsFirstFrame) {
    setFps({10.0f, 20.0f});
    // The key is queued before the call, so the loop finds it while handling its first frame and
    // ends by itself; without it runResults would not return here.
    pushKeyDown(SDLK_ESCAPE);
    runResults(currentFramebuffer());
    EXPECT_EQ(quitRequested, 1);
    drawResultsGrid(0, screen.data());
    // At frame 0 every bar is one pixel whatever the maximum, so the 20.0 has no effect on this
    // picture.
    drawResultRows(0, 20.0f, screen.data());
    EXPECT_TRUE(std::equal(screen.begin(), screen.end(), currentFramebuffer()));
}

// Runs a test body in a fresh temporary working directory.
class ScreenshotTest : public ResultsTest {
protected:
    void SetUp() override {
        ResultsTest::SetUp();
        // saveFailed is a global that outlives a test, so it is cleared on both sides. The save
        // uses relative paths, so the test must not go on unless the temporary directory was
        // entered.
        saveFailed = 0;
        ASSERT_TRUE(directory.entered());
    }
    void TearDown() override {
        saveFailed = 0;
        EXPECT_TRUE(directory.leave());
        ResultsTest::TearDown();
    }
    // What SDL_SaveBMP writes for the video surface: the bytes the screenshot must have.
    std::vector<uint8_t> sdlBmpOfTheSurface() {
        // SDL's own writer serves as the reference. It reads the surface at the time of the call,
        // so nothing may draw between this and the save it is compared with.
        EXPECT_EQ(SDL_SaveBMP(screenSurface, "by-sdl.bmp"), 0) << SDL_GetError();
        std::vector<uint8_t> bytes = fileBytes("by-sdl.bmp");
        remove("by-sdl.bmp");
        return bytes;
    }
    TemporaryDirectory directory{"bench565-shot"};
};

TEST_F(ScreenshotTest, SavesTheSurfaceAfterPrintingScreening) {
    ASSERT_EQ(mkdir("results", 0755), 0);
    Pixel* fb = currentFramebuffer();
    drawResultsGrid(5, fb);
    // Pure red in the first pixel and pure blue in the last reveal swapped colour channels or a
    // picture stored upside down.
    fb[0] = 0xF800;
    fb[SCREEN_PIXELS - 1] = 0x001F;
    testing::internal::CaptureStdout();
    saveScreenshot();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Screening...\n");
    EXPECT_EQ(saveFailed, 0);
    EXPECT_EQ(namesIn("results"), std::vector<std::string>{"latest_results_screen.bmp"});
    EXPECT_EQ(fileBytes("results/latest_results_screen.bmp"), sdlBmpOfTheSurface());

    SDL_Surface* saved = SDL_LoadBMP("results/latest_results_screen.bmp");
    ASSERT_NE(saved, nullptr) << SDL_GetError();
    // The loaded surface may have another pixel format, so it is blitted into an RGB565 one that
    // can be compared with the framebuffer word by word.
    SDL_Surface* asRgb565 = SDL_CreateRGBSurface(0, SCREEN_WIDTH, SCREEN_HEIGHT, 16, 0xF800, 0x07E0, 0x001F, 0);
    ASSERT_EQ(SDL_BlitSurface(saved, nullptr, asRgb565, nullptr), 0);
    EXPECT_EQ(saved->w, SCREEN_WIDTH);
    EXPECT_EQ(saved->h, SCREEN_HEIGHT);
    // Rows are reached through pitch, which counts bytes and may include padding beyond the
    // visible width.
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++)
            ASSERT_EQ(((Pixel*)((uint8_t*)asRgb565->pixels + y * asRgb565->pitch))[x], fb[y * SCREEN_WIDTH + x])
                << x << "," << y;
    SDL_FreeSurface(asRgb565);
    SDL_FreeSurface(saved);
}

TEST_F(ScreenshotTest, WithoutAResultsFolderSaysSoAndFails) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    saveScreenshot();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Screening...\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "bench565: cannot write results/latest_results_screen.bmp: No such file or directory\n");
    EXPECT_EQ(saveFailed, 1);
    struct stat info;
    EXPECT_NE(stat("results", &info), 0) << "the folder must not be created";
}

TEST_F(ScreenshotTest, ALinkOrFifoInPlaceOfThePictureIsReplaced) {
    // Opening the FIFO for writing would wait for a reader for ever: the alarm ends a stuck test.
    alarm(20);
    drawResultsGrid(9, currentFramebuffer());
    const std::vector<uint8_t> expected = sdlBmpOfTheSurface();
    struct Case {
        const char* what;
        int (*make)();
    };
    const Case cases[] = {
        {"a dangling link", [] { return symlink("elsewhere/picture.bmp", "results/latest_results_screen.bmp"); }},
        {"a link to a file", [] { return symlink("../kept.bmp", "results/latest_results_screen.bmp"); }},
        {"a FIFO", [] { return mkfifo("results/latest_results_screen.bmp", 0644); }},
    };
    for (const Case& c : cases) {
        // The previous case leaves a regular file under the picture's name, and symlink and mkfifo
        // both fail when the name exists.
        std::filesystem::remove_all("results");
        std::filesystem::remove_all("elsewhere");
        ASSERT_TRUE(std::filesystem::create_directory("results"));
        writeText("kept.bmp", "kept\n");
        ASSERT_EQ(c.make(), 0) << c.what;
        testing::internal::CaptureStdout();
        saveScreenshot();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(saveFailed, 0) << c.what;
        struct stat info;
        // lstat looks at the name itself. stat would follow a surviving link to kept.bmp and
        // report a regular file.
        ASSERT_EQ(lstat("results/latest_results_screen.bmp", &info), 0) << c.what;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << c.what;
        EXPECT_EQ(fileBytes("results/latest_results_screen.bmp"), expected) << c.what;
        // Also catches a temporary file left beside the picture.
        EXPECT_EQ(namesIn("results"), std::vector<std::string>{"latest_results_screen.bmp"}) << c.what;
        EXPECT_EQ(fileBytes("kept.bmp"), std::vector<uint8_t>({'k', 'e', 'p', 't', '\n'})) << c.what;
        EXPECT_NE(stat("elsewhere", &info), 0) << c.what << ": the link's target was made";
    }
    alarm(0);
}

TEST_F(ScreenshotTest, AFolderInPlaceOfThePictureIsReportedAndKept) {
    ASSERT_TRUE(std::filesystem::create_directories("results/latest_results_screen.bmp"));
    // With a file inside, the test can tell that the folder's content survived as well as its
    // name.
    writeText("results/latest_results_screen.bmp/x", "inside\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    saveScreenshot();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Screening...\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "bench565: cannot write results/latest_results_screen.bmp: Is a directory\n");
    EXPECT_EQ(saveFailed, 1);
    EXPECT_EQ(namesIn("results"), std::vector<std::string>{"latest_results_screen.bmp"});
    EXPECT_EQ(namesIn("results/latest_results_screen.bmp"), std::vector<std::string>{"x"});
}

// A file-size limit below the picture's size, in a child process with SIGXFSZ ignored as the
// programs ignore it: the write fails (EFBIG) and the previous picture stays.
TEST_F(ScreenshotTest, APictureThatCannotBeWrittenWholeLeavesThePreviousOne) {
    ASSERT_EQ(mkdir("results", 0755), 0);
    const std::vector<uint8_t> previousPicture(5000, 'p');
    FILE* f = fopen("results/latest_results_screen.bmp", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(previousPicture.data(), 1, previousPicture.size(), f), previousPicture.size());
    ASSERT_EQ(fclose(f), 0);
    // The limit applies to the child alone, so the parent can still write files. saveFailed also
    // changes only in the child, hence the exit code carries it back; _exit skips the exit
    // handlers and buffers inherited from the parent.
    EXPECT_EXIT(
        {
            limitFileSize(20000);
            saveScreenshot();
            _exit(saveFailed ? 1 : 0);
        },
        testing::ExitedWithCode(1), "bench565: cannot write results/latest_results_screen\\.bmp: File too large");
    EXPECT_EQ(fileBytes("results/latest_results_screen.bmp"), previousPicture);
    EXPECT_EQ(namesIn("results"), std::vector<std::string>{"latest_results_screen.bmp"});
}

// Standard output that cannot take the line: the picture is saved all the same, and the
// failed line is reported after whatever the save had to report.
TEST_F(ScreenshotTest, ALineThatCannotBePrintedIsReportedAfterTheSave) {
    struct Case {
        bool resultsFolder;
        const char* stderrText;
    };
    const Case cases[] = {
        {true, "bench565: cannot write to standard output: No space left on device\n"},
        {false, "bench565: cannot write results/latest_results_screen.bmp: No such file or directory\n"
                "bench565: cannot write to standard output: No space left on device\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all("results");
        if (c.resultsFolder) {
            ASSERT_EQ(mkdir("results", 0755), 0);
        }
        saveFailed = 0;
        // Text still buffered from before would otherwise be written to /dev/full and lost.
        fflush(stdout);
        const int kept = dup(STDOUT_FILENO);
        // Each write to /dev/full fails with ENOSPC, which gives the "No space left on device"
        // text.
        const int full = open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        ASSERT_EQ(dup2(full, STDOUT_FILENO), STDOUT_FILENO);
        close(full);
        testing::internal::CaptureStderr();
        saveScreenshot();
        const std::string reported = testing::internal::GetCapturedStderr();
        // Standard output comes back before the checks below, because a failing check prints its
        // report there.
        dup2(kept, STDOUT_FILENO);
        close(kept);
        // The stream's error flag is sticky; left set, it would make later checks of stdout see
        // this failure again.
        clearerr(stdout);
        EXPECT_EQ(reported, c.stderrText);
        // An unprinted line counts as a failure even when the picture itself was saved.
        EXPECT_EQ(saveFailed, 1);
        if (c.resultsFolder) {
            EXPECT_EQ(fileBytes("results/latest_results_screen.bmp"), sdlBmpOfTheSurface());
        }
    }
}

// A reader of standard output that has gone away: with the programs' signal settings the
// write fails (EPIPE) instead of killing the process, and the picture is saved.
TEST_F(ScreenshotTest, AClosedPipeOnStandardOutputCostsNeitherThePictureNorTheProcess) {
    ASSERT_EQ(mkdir("results", 0755), 0);
    const std::vector<uint8_t> expected = sdlBmpOfTheSurface();
    // The signal settings and the redirected output stay in the child. Closing the read end leaves
    // the pipe without a reader, so the write gets EPIPE. Exit code 3 keeps a failed pipe call
    // apart from the expected 1.
    EXPECT_EXIT(
        {
            protectOutput();
            int ends[2];
            if (pipe(ends) != 0) _exit(3);
            close(ends[0]);
            dup2(ends[1], STDOUT_FILENO);
            close(ends[1]);
            saveScreenshot();
            _exit(saveFailed ? 1 : 0);
        },
        testing::ExitedWithCode(1), "bench565: cannot write to standard output: Broken pipe");
    EXPECT_EQ(fileBytes("results/latest_results_screen.bmp"), expected);
}

}  // namespace
