// benchcli run: time the tests headless (or through a window) and report their figures.
#include <SDL.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/results.h"
#include "bench/schedule.h"
#include "checkpoints.h"
#include "cli.h"
#include "effects/bunny.h"
#include "effects/palette_texture.h"
#include "output_file.h"
#include "platform/framebuffer.h"
#include "results_file.h"
#include "sha256.h"
#include "spread.h"

// Times the selected tests and reports their figures as a table, JSON, CSV or a picture of the
// results screen. runCommand checks every option and output name first, then prepares the data,
// verifies the checkpoint pictures and only then starts timing. Each test has a TestRuns record
// that runTest fills one run at a time and resultOf reduces to a TestResult for the writers. The
// tests are drawn through the shared test table, which saveResultsScreen also writes to. A signal
// handler sets one flag, and the loops look at it to end early with the finished runs intact.
static const char* const RUN_HELP =
    "usage: %s run [options]\n"
    "\n"
    "Times the tests as the benchmark runs them, with the same frame numbers, but headless:\n"
    "each frame is drawn into a framebuffer in memory, with no window and no intro.\n"
    "\n"
    "  --tests LIST        tests to run, by index or name, separated by commas (default: all);\n"
    "                      given again, the lists add up\n"
    "  --frames N          run at most N frames of each test\n"
    "  --scale F           run F times each test's frames (0 < F <= 1; at least one frame)\n"
    "  --min-seconds S     draw each test's frames again and again, whole, until S seconds have\n"
    "                      passed (default 0.5; 0: once)\n"
    "  --repeat N          run the selection N times, the tests interleaved (default 5)\n"
    "  --max-cv P          a test whose runs vary by more than P %% (coefficient of variation)\n"
    "                      gets more runs, and is marked noisy if it still does (default 3)\n"
    "  --max-repeat N      at most N runs of a test in all (default 10)\n"
    "  --json FILE.json    write the results with the machine and build they came from\n"
    "  --csv FILE.csv      the same, one row per test; rows are appended to an existing file\n"
    "                      with the same columns, and a file with other columns is refused\n"
    "  --results-bmp F.bmp save the results screen, with the measured figures, as a BMP\n"
    "  --frame-times       also write each frame's time in ms to the JSON file, per test over\n"
    "                      every run in the order drawn (every k-th frame when there were\n"
    "                      more than 2000, k recorded): what a report's frame time\n"
    "                      distribution is drawn from\n"
    "  --window            show every frame in a window like the benchmark (display included)\n"
    "  --data DIR          read the data files from DIR (default: the current directory when\n"
    "                      it holds them, else the installed ones)\n"
    "  --label TEXT        the machine's name in the results (default: the host name)\n"
    "  --ignore-verify     time the tests even when a checkpoint picture differs\n"
    "\n"
    "Per test the table and files give the median frames per second of the runs, the lowest\n"
    "and highest, a 95 %% interval of the mean and the coefficient of variation. The defaults\n"
    "(5 runs of at least 0.5 s a test) take about 20 s for the handheld profile and 70 s for the\n"
    "desktop one on a current x86 PC, up to twice that when tests need extra runs; --repeat 1\n"
    "--min-seconds 0 runs each test's frames once.\n"
    "\n"
    "Before timing, the run draws the checkpoints of verify; a picture that differs stops it\n"
    "with status 1, as its figures would be worth nothing (with --ignore-verify the run goes on\n"
    "and its files say so). The files record what makes the figures comparable: the mode\n"
    "(headless or window), SDL's version and video driver, the options, the data files'\n"
    "SHA-256, the checkpoint check, the machine and the build.\n"
    "\n"
    "FILE '-' is standard output (the table then goes to standard error). Every output is\n"
    "checked before the first frame (two outputs on one file, or one on a data file, are\n"
    "refused), and written whole or not at all: a symlink or FIFO at its name is replaced,\n"
    "not written through. Interrupted (SIGINT, SIGTERM), the command writes the tests\n"
    "finished so far, marked incomplete, and exits with status 130 or 143.\n";

// The defaults: two default runs on a quiet machine agree within 3 % per test.
static const double DEFAULT_MIN_SECONDS = 0.5;
static const int DEFAULT_REPEAT = 5;
static const int DEFAULT_MAX_REPEAT = 10;
static const double DEFAULT_MAX_CV = 0.03;

// A steady clock does not jump when the system time is set, so differences between two readings
// stay valid.
typedef std::chrono::steady_clock Clock;

static double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The value below which a share p of the sorted times lie (nearest rank).
static double percentile(const std::vector<double>& sorted, double p) {
    // Ten times with p 0.95 give rank ceil(9.5) = 10, the last element at index 9; p 0.5 gives
    // rank 5, index 4. The input must be sorted and not empty. Rank 0, which p 0 would give, is
    // mapped to the first element.
    size_t rank = (size_t)std::ceil(p * (double)sorted.size());
    return sorted[rank == 0 ? 0 : rank - 1];
}

// Progress on stderr: a bar redrawn in place on a terminal, plain lines otherwise.
struct Progress {
    // Descriptor 2 is standard error, the stream the progress is written to.
    bool terminal = isatty(2);
    Clock::time_point lastDraw;
    void start(const TestEntry& t, int index, int frames) {
        if (!terminal) fprintf(stderr, "%s: test %d %s: %d frames\n", programName, index, t.name, frames);
        // Set a second back, so that the first call of frame passes the 100 ms limit and the bar
        // appears at once.
        lastDraw = Clock::now() - std::chrono::seconds(1);
    }
    void frame(const TestEntry& t, int index, int done, int frames) {
        // Redraws at most about ten times a second to keep terminal output from weighing on the
        // timing. The last frame of a pass is exempt, so the bar is seen to reach its end.
        if (!terminal || (done != frames && Clock::now() - lastDraw < std::chrono::milliseconds(100))) return;
        lastDraw = Clock::now();
        // Frame 16 of 64 fills 480 / 64 = 7 of the 30 places. The product is taken in long long
        // because done * 30 could overflow an int.
        int filled = frames ? (int)((long long)done * 30 / frames) : 30;
        // The carriage return moves back to the line's start to overwrite the old bar; the line
        // break follows once the pass is complete.
        fprintf(stderr, "\r%d %-16s [%.*s%*s] %d/%d", index, t.name, filled, "##############################",
                30 - filled, "", done, frames);
        if (done == frames) fputc('\n', stderr);
    }
};

// Splits at the commas and keeps the order given, dropping repeats: "3,0,3" gives 3 and 0. The
// loop condition includes the end of the text, so a trailing comma produces an empty item that is
// looked up like any other.
static std::vector<int> parseTestList(const std::string& list) {
    std::vector<int> tests;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int t = findTest(item);
        if (t < 0) usageError("run", "unknown test '%s' (see %s list)", printable(item).c_str(), programName);
        if (std::find(tests.begin(), tests.end(), t) == tests.end()) tests.push_back(t);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return tests;
}

// The signal that asked the run to stop, or 0; the loop checks it after every frame.
static volatile sig_atomic_t stopSignal = 0;

// Does nothing but store the number, since little else is allowed inside a signal handler. The
// runs themselves are ended by the loops that read the flag.
static void requestStop(int signal) { stopSignal = signal; }

static void catchStopSignals() {
    // The zeroed flags leave SA_RESTART off, so a blocking system call may return with EINTR when
    // a signal arrives. dataFileSha256 handles that case by reading again.
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// A window closed during a windowed run ends it.
static void pollWindow() {
    SDL_Event event;
    // Empties the whole queue after each frame, so events do not pile up during a long run.
    while (SDL_PollEvent(&event))
        if (event.type == SDL_QUIT) failure("the window was closed; run abandoned");
}

// What one test gathers over its runs.
struct TestRuns {
    // The index into testTable. runCommand fills this struct with a braced list, so the order of
    // the fields matters there.
    int test;
    int frames;                   // the length of the frame range drawn
    std::vector<double> fps;      // one figure per run
    std::vector<double> frameMs;  // every frame of every run
    long long framesDrawn = 0;
    double seconds = 0;
};

// One run of a test: its frame range drawn whole, again and again until minSeconds have
// passed, so that every run draws the same frames in the same proportions. False when a
// signal stopped it.
static bool runTest(TestRuns& runs, double minSeconds, bool window, Pixel* framebuffer, Progress& progress) {
    // Adds one entry to runs.fps when the run finishes. When it is stopped, the record is left as
    // it was before the call.
    const TestEntry& t = testTable[runs.test];
    progress.start(t, runs.test, runs.frames);
    long long drawn = 0;
    size_t timesBefore = runs.frameMs.size();
    // Each frame is timed from the end of the frame before it, with no gap between, so the frame
    // times of a run add up to its total.
    Clock::time_point begin = Clock::now(), before = begin;
    do {
        for (int i = 0; i < runs.frames; i++) {
            // Tests are drawn by absolute frame number: i counts from 0 within the test and
            // startFrame moves it to the test's place in the benchmark's run.
            t.draw(t.startFrame + i, framebuffer);
            if (window) {
                // Presenting comes before the clock is read, so in a window the display is part of
                // the frame's time.
                presentFrame();
                pollWindow();
            }
            Clock::time_point after = Clock::now();
            runs.frameMs.push_back(milliseconds(after - before));
            before = after;
            progress.frame(t, runs.test, i + 1, runs.frames);
            if (stopSignal) {
                runs.frameMs.resize(timesBefore);  // an unfinished run counts for nothing
                return false;
            }
        }
        // Counted by whole passes. The condition below is tested after a pass, so a minimum of 0
        // still draws the range once.
        drawn += runs.frames;
    } while (milliseconds(before - begin) < minSeconds * 1000.0);
    double seconds = milliseconds(before - begin) / 1000.0;
    // If a pass of 100 frames takes 0.3 s and the minimum is 0.5 s, two passes are drawn and the
    // figure is 200 / 0.6 = 333.3 fps. A time of zero is recorded as 0 to avoid the division.
    runs.fps.push_back(seconds > 0 ? (double)drawn / seconds : 0);
    runs.framesDrawn += drawn;
    runs.seconds += seconds;
    return true;
}

// At most this many frame times a test in the JSON file (about 30 kB as written): enough for a
// distribution, small enough for a file per device.
static const size_t FRAME_TIMES_KEPT = 2000;

// Every k-th of the times in the order drawn, k the smallest that keeps at most
// FRAME_TIMES_KEPT, so that every run is sampled alike; rounded to 0.1 us.
static void keepFrameTimes(const std::vector<double>& ms, TestResult& r) {
    // Division rounded up: 2000 times give stride 1, and 5000 give 6999 / 2000 = 3, which keeps
    // 1667 of them. The lower bound of 1 keeps the loop moving when there are no times.
    size_t stride = std::max<size_t>(1, (ms.size() + FRAME_TIMES_KEPT - 1) / FRAME_TIMES_KEPT);
    for (size_t i = 0; i < ms.size(); i += stride) r.frameTimesMs.push_back(std::round(ms[i] * 10000) / 10000);
    r.frameTimesStride = (int)stride;
}

// Reduces the runs of one test to its figures. The fps values come from the spread over whole
// runs, the millisecond values from all frames of all runs together. At least one finished run is
// needed, as the last frame time is read without a check; runCommand leaves out tests without one.
static TestResult resultOf(TestRuns& runs, double maxCv, bool frameTimes) {
    const TestEntry& t = testTable[runs.test];
    TestResult r;
    r.index = runs.test;
    r.name = t.name;
    r.firstFrame = t.startFrame;
    r.frames = runs.frames;
    r.framesDrawn = runs.framesDrawn;
    r.seconds = runs.seconds;
    r.runsFps = runs.fps;
    Spread s = spreadOf(runs.fps);
    r.fps = s.median;
    r.fpsMin = s.min;
    r.fpsMax = s.max;
    r.fpsLow = s.low;
    r.fpsHigh = s.high;
    r.cv = s.cv;
    r.noisy = s.cv > maxCv;
    // Must come before the sort below, which destroys the order in which the frames were drawn.
    if (frameTimes) keepFrameTimes(runs.frameMs, r);
    std::sort(runs.frameMs.begin(), runs.frameMs.end());
    r.medianMs = percentile(runs.frameMs, 0.5);
    r.p95Ms = percentile(runs.frameMs, 0.95);
    r.maxMs = runs.frameMs.back();
    return r;
}

static void printTable(FILE* out, const RunResults& results) {
    const RunContext& c = results.context;
    // Text that comes from the system or the user passes through printable before it reaches the
    // terminal.
    fprintf(out, "%s: profile %s, %dx%d, %s (%d cores), %s\n", programName, c.profile.c_str(), c.width, c.height,
            printable(c.cpuModel).c_str(), c.cores, printable(c.version).c_str());
    fprintf(out, "%s: %s, %s, SDL %s (built with %s)%s%s, checkpoints %s\n", programName,
            printable(c.label).c_str(), c.mode.c_str(), printable(c.sdlLinked).c_str(), c.sdlCompiled.c_str(),
            c.videoDriver.empty() ? "" : ", video driver ", printable(c.videoDriver).c_str(),
            c.verification == "passed" ? "match" : "DIFFER");
    fprintf(out, "%-20s %7s %4s %11s %23s %19s %6s %10s %10s\n", "test", "frames", "runs", "fps",
            "95 % interval", "min..max", "cv %", "median ms", "p95 ms");
    // The interval and the range are joined into one string each, so that they can be aligned as
    // single columns. The cv is held as a fraction and multiplied by 100 for display.
    for (const TestResult& t : results.tests) {
        char interval[64], range[64];
        snprintf(interval, sizeof interval, "%.1f..%.1f", t.fpsLow, t.fpsHigh);
        snprintf(range, sizeof range, "%.1f..%.1f", t.fpsMin, t.fpsMax);
        fprintf(out, "%d %-18s %7d %4d %11.1f %23s %19s %6.2f %10.3f %10.3f%s\n", t.index,
                printable(t.name).c_str(), t.frames, (int)t.runsFps.size(), t.fps, interval, range, t.cv * 100, t.medianMs, t.p95Ms,
                t.noisy ? "  noisy" : "");
    }
    if (!results.complete) fprintf(out, "%s: run interrupted; the figures are of the tests finished\n", programName);
}

// The SHA-256 of a data file, read again after its loader took it: a regular file only, so
// that a FIFO put in its place cannot hold the run.
static std::string dataFileSha256(const char* name) {
    std::string why;
    int fd = openForReading(name, false, why);
    if (fd < 0) failure("cannot read %s again: %s", name, why.c_str());
    Sha256 hash;
    sha256Start(hash);
    unsigned char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        // A stop signal can interrupt the read. It is repeated so that the hash covers the whole
        // file, and the stop takes effect later, at the timing loop.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failure("cannot read %s again: %s", name, strerror(errno));
        // Adds only the n bytes just read, as a read may return less than the buffer holds.
        sha256Add(hash, buffer, (size_t)n);
    }
    close(fd);
    return sha256Finish(hash);
}

// The results screen as the benchmark draws it once its bars have grown, with these figures.
static void saveResultsScreen(const std::string& path, const RunResults& results) {
    // The drawing code takes its figures from the shared table, so each entry is cleared before
    // the measured ones are filled in. Tests that were not run therefore show 0.
    for (int t = 0; t < TEST_COUNT; t++) testTable[t].fps = 0;
    for (const TestResult& r : results.tests) testTable[r.index].fps = (float)r.fps;
    static Pixel screen[SCREEN_PIXELS];
    const int grownFrame = 64;
    drawResultsGrid(grownFrame, screen);
    drawResultRows(grownFrame, resultsMaxFps(), screen);
    savePictureBmp(path, screen, SCREEN_WIDTH, SCREEN_HEIGHT);
}

int runCommand(int argc, char** argv) {
    std::string tests, json, csv, bmp, dataDir;
    // -1 marks an option that was not given, here and for maxRepeat below.
    int32_t maxFrames = -1;
    double scale = 1.0;
    bool window = false, ignoreVerify = false, frameTimes = false;
    std::string label;
    double minSeconds = DEFAULT_MIN_SECONDS, maxCv = DEFAULT_MAX_CV;
    int32_t repeat = DEFAULT_REPEAT, maxRepeat = -1;
    std::vector<std::string> given;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        // Returns the word after the current option and advances i past it. It records the
        // option's name to catch a second use, so it must be called once per option. Switches
        // without a value do not pass through here and may be repeated.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usageError("run", "%s needs a value", a.c_str());
            // An empty value would read as "all", "none" or "here": it is a mistake.
            if (!argv[i + 1][0]) usageError("run", "%s needs a value, not an empty one", a.c_str());
            // A list adds up; any other option given twice would leave one value unused.
            if (a != "--tests" && std::find(given.begin(), given.end(), a) != given.end())
                usageError("run", "%s is given twice", a.c_str());
            given.push_back(a);
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            printf(RUN_HELP, programName);
            return 0;
        } else if (a == "--tests") {
            std::string more = value();
            // Joined with a comma, so "--tests 0 --tests 2,3" is parsed later as "0,2,3".
            tests = tests.empty() ? more : tests + "," + more;
        } else if (a == "--frames") {
            std::string v = value();
            maxFrames = parseCount(v);
            if (maxFrames < 1)
                usageError("run", "--frames needs a whole number of at least 1, not '%s'", printable(v).c_str());
        } else if (a == "--scale") {
            std::string v = value();
            char* end = nullptr;
            scale = strtod(v.c_str(), &end);
            // The test on *end refuses trailing characters, as in "0.5x". The range is written as
            // a negated condition because strtod accepts "nan", which fails both comparisons and
            // is thus refused.
            if (v.empty() || *end || !(scale > 0 && scale <= 1))
                usageError("run", "--scale needs a number above 0 and at most 1, not '%s'", printable(v).c_str());
        } else if (a == "--min-seconds") {
            std::string v = value();
            char* end = nullptr;
            minSeconds = strtod(v.c_str(), &end);
            if (v.empty() || *end || !(minSeconds >= 0 && minSeconds <= 3600))
                usageError("run", "--min-seconds needs a number from 0 to 3600, not '%s'", printable(v).c_str());
        } else if (a == "--repeat" || a == "--max-repeat") {
            std::string v = value();
            int32_t n = parseCount(v);
            if (n < 1 || n > 1000)
                usageError("run", "%s needs a whole number from 1 to 1000, not '%s'", a.c_str(), printable(v).c_str());
            (a == "--repeat" ? repeat : maxRepeat) = n;
        } else if (a == "--max-cv") {
            std::string v = value();
            char* end = nullptr;
            // Given in percent but kept as a fraction, the unit of the cv it is compared with: 3
            // becomes 0.03.
            maxCv = strtod(v.c_str(), &end) / 100;
            if (v.empty() || *end || !(maxCv > 0 && maxCv <= 1))
                usageError("run", "--max-cv needs a percentage above 0 and at most 100, not '%s'", printable(v).c_str());
        } else if (a == "--json") {
            json = value();
        } else if (a == "--csv") {
            csv = value();
        } else if (a == "--results-bmp") {
            bmp = value();
        } else if (a == "--data") {
            dataDir = value();
        } else if (a == "--window") {
            window = true;
        } else if (a == "--frame-times") {
            frameTimes = true;
        } else if (a == "--ignore-verify") {
            ignoreVerify = true;
        } else if (a == "--label") {
            label = value();
            if (label.empty() || label.size() > 100 || printable(label) != label)
                usageError("run", "--label needs 1 to 100 characters of UTF-8 text, none a control character");
        } else {
            usageError("run", "unknown argument '%s'", printable(a).c_str());
        }
    }
    if (maxFrames > 0 && scale != 1.0) usageError("run", "--frames and --scale cannot be used together");
    // With the default of 5 runs the limit is 10, which leaves room for 5 extra ones. With
    // --repeat 20 it rises to 20, so the check below can fail only for a limit that was given.
    if (maxRepeat < 0) maxRepeat = std::max(repeat, DEFAULT_MAX_REPEAT);
    if (maxRepeat < repeat) usageError("run", "--max-repeat cannot be below --repeat");
    if (frameTimes && json.empty()) usageError("run", "--frame-times needs --json, the file that holds them");
    if (isStandardOutput(json) && isStandardOutput(csv)) usageError("run", "--json and --csv cannot both be '-'");
    // Output paths are taken from where the command was started, before --data moves there,
    // and checked before any work so that a long run is not lost to a wrong name.
    if (!json.empty() && !isStandardOutput(json)) json = absolutePath(json);
    if (!csv.empty() && !isStandardOutput(csv)) csv = absolutePath(csv);
    if (!bmp.empty() && !isStandardOutput(bmp)) bmp = absolutePath(bmp);
    if (!json.empty()) checkOutputPath("run", "--json", json, true);
    if (!csv.empty()) checkOutputPath("run", "--csv", csv, true);
    if (!bmp.empty()) checkOutputPath("run", "--results-bmp", bmp, false);
    // Two outputs on one file would leave only the last.
    const struct {
        const char* option;
        const std::string& path;
    } outputs[] = {{"--json", json}, {"--csv", csv}, {"--results-bmp", bmp}};
    auto isFile = [](const std::string& path) { return !path.empty() && !isStandardOutput(path); };
    // Visits each pair once, with the smaller index as j, so the message names the options in the
    // order of the table above. Paths that are unused or standard output are skipped.
    for (size_t i = 0; i < 3; i++)
        for (size_t j = 0; j < i; j++)
            if (isFile(outputs[i].path) && isFile(outputs[j].path) && sameFile(outputs[i].path, outputs[j].path))
                usageError("run", "%s and %s name the same file %s", outputs[j].option, outputs[i].option,
                           printable(outputs[i].path).c_str());
    checkExtension("run", "--json", json, ".json");
    checkExtension("run", "--csv", csv, ".csv");
    checkExtension("run", "--results-bmp", bmp, ".bmp");

    setupTestTable();
    std::vector<int> selected;
    if (tests.empty())
        for (int t = 0; t < TEST_COUNT; t++) selected.push_back(t);
    else
        selected = parseTestList(tests);
    // An output on a data file would replace it: checked once the data's folder is known.
    dataDir = dataFolder(dataDir);
    for (const auto& output : outputs)
        if (isFile(output.path)) checkNotDataFile("run", output.option, output.path, dataDir);
    // Done before the data is loaded and the timing starts, as the answer would otherwise come
    // only when the rows are written.
    if (!csv.empty()) checkCsvAppendable(csv);
    prepareTests(dataDir, window);
    catchStopSignals();  // after SDL's start-up, which installs its own handlers

    RunResults results;
    RunContext& context = results.context;
    // Overwrites the entire context, so it has to precede the assignments that follow.
    context = currentRunContext();
    if (!label.empty()) context.label = label;
    context.mode = window ? "window" : "headless";
    context.videoDriver = currentVideoDriver();
    context.tests = selected;
    // 0 records that no limit was set; the JSON file then shows null.
    context.frames = maxFrames > 0 ? maxFrames : 0;
    context.scale = scale;
    context.minSeconds = minSeconds;
    context.repeat = repeat;
    context.maxRepeat = maxRepeat;
    context.maxCv = maxCv;
    // Hashed after prepareTests has loaded the data, and before any frame is timed, so the reading
    // does not disturb the figures.
    context.textureSha256 = dataFileSha256(PALETTE_TEXTURE_FILE);
    context.modelSha256 = dataFileSha256(BUNNY_MODEL_PATH);
    context.checkpointsDiffering = countFailedCheckpoints();
    context.verification = context.checkpointsDiffering ? "failed" : "passed";
    if (context.checkpointsDiffering) {
        fprintf(stderr, "%s: %d of %d checkpoints differ: this build or its data draws wrong pictures (%s verify "
                "names them)\n", programName, context.checkpointsDiffering, CHECKPOINT_COUNT, programName);
        // Reached before any timing, so no output file has been written when the run is abandoned
        // here.
        if (!ignoreVerify) failure("run abandoned; --ignore-verify times the tests anyway");
    }

    static Pixel memoryFramebuffer[SCREEN_PIXELS];
    // A windowed run draws straight into the buffer that is presented; a headless run uses the
    // static one, kept off the stack because of its size.
    Pixel* framebuffer = window ? currentFramebuffer() : memoryFramebuffer;
    Progress progress;
    std::vector<TestRuns> runs;
    for (int k : selected) {
        int budget = testTable[k].frameBudget;
        int frames = budget;
        if (maxFrames > 0) frames = std::min(budget, (int)maxFrames);
        // A test of 30 frames at scale 0.01 rounds to 0 and is raised to 1. Scale and a frame
        // limit exclude each other, so at most one of these two lines changes the budget.
        if (scale != 1.0) frames = std::max(1, (int)std::lround(budget * scale));
        runs.push_back(TestRuns{k, frames, {}, {}, 0, 0});
    }
    // The selection repeated with its tests interleaved (0..6, 0..6, ...), so that a slow
    // moment of the machine touches every test a little rather than one test a lot; then,
    // while a test varies more than allowed, more runs of those tests, up to the limit.
    for (int round = 0; round < maxRepeat && !stopSignal; round++)
        for (TestRuns& r : runs) {
            // With the defaults, rounds 0 to 4 run every selected test. Rounds 5 to 9 run only
            // those whose cv is still above 0.03. The spread is worked out afresh from all runs so
            // far, so a test that settles after its seventh run gets no eighth.
            bool wanted = round < repeat || ((int)r.fps.size() < maxRepeat && spreadOf(r.fps).cv > maxCv);
            // runTest returns false only after a stop signal. The break leaves the current round,
            // and the outer loop ends because stopSignal is set.
            if (wanted && !runTest(r, minSeconds, window, framebuffer, progress)) break;
        }
    // A test without a finished run has no figure and is left out, so an interrupted run may list
    // fewer tests than were selected.
    for (TestRuns& r : runs)
        if (!r.fps.empty()) results.tests.push_back(resultOf(r, maxCv, frameTimes));
    if (window) SDL_Quit();
    // Stored in the files too, so that a partial run can be told from a full one.
    results.complete = stopSignal == 0;
    if (!results.complete) fprintf(stderr, "\n%s: stopped by signal %d\n", programName, (int)stopSignal);
    for (const TestResult& t : results.tests)
        if (t.noisy)
            fprintf(stderr, "%s: warning: test %d %s varies by %.1f %% between runs (above %.1f %%); its figure is "
                    "not steady: quieten the machine, or give more --repeat or --min-seconds\n", programName, t.index,
                    printable(t.name).c_str(), t.cv * 100, maxCv * 100);

    // When JSON or CSV goes to standard output, the table moves to standard error so that the two
    // do not mix in a pipe.
    bool toStandardOutput = isStandardOutput(json) || isStandardOutput(csv);
    printTable(toStandardOutput ? stderr : stdout, results);
    if (!json.empty()) writeResultsJson(json, results);
    if (!csv.empty()) writeResultsCsv(csv, results);
    // Comes after the table and the text files, because it replaces the fps values in the shared
    // test table.
    if (!bmp.empty()) saveResultsScreen(bmp, results);
    // Follows the shell's convention for signals: SIGINT is 2 and gives 130, SIGTERM is 15 and
    // gives 143.
    return results.complete ? 0 : 128 + stopSignal;
}
