// The converter end to end: pictures made here go in, the texture file's bytes are checked.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "converters/palette_texture/picture.h"
#include "converters/palette_texture/quantise.h"
#include "converters/palette_texture/texture_file.h"

namespace {

// Plain ints, so differences and scaled levels can be computed without wrapping at 8 bits.
struct Rgb {
    int r, g, b;
};

// Every channel here is a multiple of 4, so it survives the cut to 6 bits: 252 becomes level 63,
// and 63 * 4 is 252 again. Tests that do not resize can therefore demand an exact match.
const Rgb RED = {252, 4, 0};
const Rgb BLUE = {0, 0, 252};
const Rgb GREEN = {0, 252, 0};
const Rgb YELLOW = {252, 252, 0};
const Rgb WHITE = {252, 252, 252};
const Rgb TEAL = {8, 124, 60};

// Filled by tempPath. A path is listed whether or not its file ever gets created.
std::vector<std::string> temporaryFiles;

// Removes every temporary file once the tests have run.
struct TemporaryFileCleanUp : ::testing::Environment {
    // Removing a path that was never created, or is already gone, just fails, and the result is
    // ignored.
    void TearDown() override {
        for (const std::string& path : temporaryFiles) remove(path.c_str());
    }
};
::testing::Environment* const cleanUp = ::testing::AddGlobalTestEnvironment(new TemporaryFileCleanUp);

// Unique to the running test: CTest runs the tests side by side.
std::string tempPath(const std::string& name) {
    // This is null outside a running test, so tempPath may only be called while a test runs.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string path = ::testing::TempDir() + "palette_texture_" + test->test_suite_name() + "_" +
                       test->name() + "_" + name;
    // Registered before the file exists, so it is cleaned up even when an assertion ends the test
    // early. The same name within one test gives the same path again.
    temporaryFiles.push_back(path);
    return path;
}

bool fileExists(const std::string& path) {
    std::ifstream in(path);
    return in.good();
}

// A file that cannot be opened gives an empty vector, not an error, so callers have to check the
// size or content.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& text) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the converter reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// A picture as rows of colours, written as an RGB PNG.
struct TestPicture {
    int width, height;
    // Row-major, with width * height entries; at() does no bounds check.
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

void writePng(const std::string& path, const TestPicture& picture) {
    std::vector<uint8_t> rgb;
    for (const Rgb& p : picture.pixels) {
        rgb.push_back((uint8_t)p.r);
        rgb.push_back((uint8_t)p.g);
        rgb.push_back((uint8_t)p.b);
    }
    // A failed ASSERT returns from this helper only. The calling test carries on, and the
    // converter run that needs the picture then shows the failure.
    ASSERT_TRUE(stbi_write_png(path.c_str(), picture.width, picture.height, 3, rgb.data(),
                               picture.width * 3));
}

// A 6 x 5 red "F" on blue with two odd pixels in the corners: any flip, transpose or
// channel swap moves a colour.
TestPicture letterF() {
    TestPicture f{6, 5, {}};
    const char* rows[5] = {"RRRRRW", "RBBBBB", "RRRBBB", "RBBBBB", "RBBBBT"};
    for (const char* row : rows) {
        for (int x = 0; x < 6; x++) {
            char c = row[x];
            // Any letter other than R, W and T gives blue.
            f.pixels.push_back(c == 'R' ? RED : c == 'W' ? WHITE : c == 'T' ? TEAL : BLUE);
        }
    }
    return f;
}

// 64 x 48, four flat quadrants: red, green / blue, yellow.
TestPicture quadrants() {
    TestPicture q{64, 48, {}};
    for (int y = 0; y < 48; y++) {
        for (int x = 0; x < 64; x++) {
            // The borders lie at x = 32 and y = 24; the crop test's coordinates depend on them.
            q.pixels.push_back(y < 24 ? (x < 32 ? RED : GREEN) : (x < 32 ? BLUE : YELLOW));
        }
    }
    return q;
}

// Thousands of colours: far more than a palette holds.
TestPicture gradient(int width, int height) {
    TestPicture g{width, height, {}};
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // Red grows to the right, green downwards, and blue falls along both. At 128 x 128 the
            // last pixel has x + y = 254, so blue ends at 255 - 254 * 255 / 254 = 0. Both sides
            // must be at least 2, or a divisor becomes zero.
            g.pixels.push_back({x * 255 / (width - 1), y * 255 / (height - 1),
                                 255 - (x + y) * 255 / (width + height - 2)});
        }
    }
    return g;
}

struct ConverterRun {
    // The exit code passed on by the shell, or -1 if it did not exit normally.
    int status;
    std::string out, err;
};

// Runs the converter through the shell with both output streams sent to temporary files, which are
// read back once it has ended. The shell splits the arguments at spaces, so paths are expected to
// contain none. A second run in the same test overwrites both files.
ConverterRun runConverter(const std::string& arguments) {
    std::string outPath = tempPath("stdout.txt"), errPath = tempPath("stderr.txt");
    std::string command = std::string(MAKE_PALETTE_TEXTURE) + " " + arguments + " >" + outPath +
                          " 2>" + errPath;
    int raw = std::system(command.c_str());
    ConverterRun run;
    // system returns a wait status, not an exit code, so the code has to be unpacked before a test
    // can compare it with 0, 1 or 2.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::vector<uint8_t> out = readBytes(outPath), err = readBytes(errPath);
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    return run;
}

// The file's bytes, read here without the converter's code: header, size, levels.
std::vector<uint8_t> checkedTextureBytes(const std::string& path, int width, int height) {
    std::vector<uint8_t> bytes = readBytes(path);
    // 770 is 2 size bytes plus 256 palette entries of 3 bytes. A 6 x 5 texture adds 30 index bytes
    // and comes to 800.
    EXPECT_EQ(bytes.size(), (size_t)(770 + width * height)) << path;
    // With a wrong size the reads below, and the offsets callers compute, could run past the end.
    // Callers therefore assert that the result is not empty before using it.
    if (bytes.size() != (size_t)(770 + width * height)) return {};
    EXPECT_EQ(bytes[0], width);
    EXPECT_EQ(bytes[1], height);
    for (int i = 2; i < 770; i++) {
        EXPECT_LE(bytes[i], 63) << "palette byte " << i - 2;
    }
    return bytes;
}

// The colour of file pixel (x, y) with each level multiplied by 4.
Rgb texelTimesFour(const std::vector<uint8_t>& bytes, int x, int y) {
    int width = bytes[0];
    int index = bytes[770 + y * width + x];
    // Entries start at byte 2, so index 255 covers bytes 767 to 769, the last ones before the
    // pixels.
    const uint8_t* entry = &bytes[2 + index * 3];
    return {entry[0] * 4, entry[1] * 4, entry[2] * 4};
}

// Colours arrive as levels times 4, so a tolerance of 4 allows one level of difference and 0
// demands equality.
void expectSameColour(Rgb actual, Rgb expected, int tolerance, const std::string& where) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where << " red";
    EXPECT_NEAR(actual.g, expected.g, tolerance) << where << " green";
    EXPECT_NEAR(actual.b, expected.b, tolerance) << where << " blue";
}

std::string at(int x, int y) { return "pixel " + std::to_string(x) + "," + std::to_string(y); }

// Four colours fit easily into the palette, so nothing needs approximating. With no error to
// spread, full dithering must give the same exact colours as none.
TEST(PaletteTextureConverter, FewExactColoursComeBackExactly) {
    TestPicture f = letterF();
    std::string input = tempPath("f.png"), output = tempPath("f.bin");
    writePng(input, f);
    for (const char* dither : {"0", "1"}) {
        SCOPED_TRACE(std::string("dither ") + dither);
        // Deleted between rounds, so the second cannot pass on the file the first one left.
        remove(output.c_str());
        ConverterRun run = runConverter(std::string("--dither ") + dither + " " + input + " " + output);
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<uint8_t> bytes = checkedTextureBytes(output, 6, 5);
        ASSERT_FALSE(bytes.empty());
        for (int y = 0; y < 5; y++) {
            for (int x = 0; x < 6; x++) expectSameColour(texelTimesFour(bytes, x, y), f.at(x, y), 0, at(x, y));
        }
    }
}

// The hidden colour under alpha 0 is white, so a loader that merely dropped the alpha would give
// level 63 where 0 is expected. The opaque pixels checked afterwards show that blending leaves
// their colours alone.
TEST(PaletteTextureConverter, TransparentPixelsBecomeBlack) {
    // 3 x 2 RGBA: white with alpha 0 in the top-right corner, the rest opaque.
    const uint8_t rgba[] = {252, 4, 0, 255,   0, 0, 252, 255,   255, 255, 255, 0,
                            0, 252, 0, 255,   252, 252, 0, 255, 8, 124, 60, 255};
    std::string input = tempPath("alpha.png"), output = tempPath("alpha.bin");
    // 12 is the row stride: 3 pixels of 4 bytes.
    ASSERT_TRUE(stbi_write_png(input.c_str(), 3, 2, 4, rgba, 12));
    ConverterRun run = runConverter(input + " " + output);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<uint8_t> bytes = checkedTextureBytes(output, 3, 2);
    ASSERT_FALSE(bytes.empty());
    expectSameColour(texelTimesFour(bytes, 2, 0), {0, 0, 0}, 0, at(2, 0));
    expectSameColour(texelTimesFour(bytes, 0, 0), RED, 0, at(0, 0));
    expectSameColour(texelTimesFour(bytes, 1, 1), YELLOW, 0, at(1, 1));
    expectSameColour(texelTimesFour(bytes, 2, 1), TEAL, 0, at(2, 1));
}

TEST(PaletteTextureConverter, ResizingKeepsTheLayout) {
    std::string input = tempPath("quadrants.png"), output = tempPath("quadrants.bin");
    writePng(input, quadrants());
    struct Case {
        const char* options;
        int width, height;
    };
    // Halved, stretched to a square, and enlarged; a point well inside each quadrant
    // keeps its quadrant's colour (within one level of filter rounding).
    for (Case c : {Case{"--width 32 --height 24", 32, 24}, Case{"--size 16", 16, 16},
                   Case{"--width 128 --height 100", 128, 100}}) {
        SCOPED_TRACE(c.options);
        // The output path is reused, but the sizes differ from case to case, so a file left by an
        // earlier round would fail the size check.
        ConverterRun run = runConverter(std::string(c.options) + " " + input + " " + output);
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<uint8_t> bytes = checkedTextureBytes(output, c.width, c.height);
        ASSERT_FALSE(bytes.empty());
        // The quarter points are the middles of the quadrants: at 32 x 24 they are x 8 and 24, y 6
        // and 18, while the borders lie at 16 and 12. This keeps them clear of the blending at the
        // inner borders and at the outer edges, where the filter wraps around.
        int left = c.width / 4, right = c.width * 3 / 4, top = c.height / 4, bottom = c.height * 3 / 4;
        expectSameColour(texelTimesFour(bytes, left, top), RED, 4, "top left");
        expectSameColour(texelTimesFour(bytes, right, top), GREEN, 4, "top right");
        expectSameColour(texelTimesFour(bytes, left, bottom), BLUE, 4, "bottom left");
        expectSameColour(texelTimesFour(bytes, right, bottom), YELLOW, 4, "bottom right");
    }
}

TEST(PaletteTextureConverter, CropCutsOutTheRegion) {
    std::string input = tempPath("crop.png"), output = tempPath("crop.bin");
    writePng(input, quadrants());

    // The straddle of the red/green border on row 1: two red, then two green.
    ConverterRun run = runConverter("--crop 30,1,4,2 " + input + " " + output);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<uint8_t> bytes = checkedTextureBytes(output, 4, 2);
    ASSERT_FALSE(bytes.empty());
    // Source columns 30 and 31 are red, 32 and 33 green, and rows 1 and 2 both lie in the upper
    // half. Nothing is resampled, so the match must be exact.
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 4; x++) expectSameColour(texelTimesFour(bytes, x, y), x < 2 ? RED : GREEN, 0, at(x, y));
    }

    // The whole bottom-right quadrant, then resized: all yellow.
    run = runConverter("--crop 32,24,32,24 --size 8 " + input + " " + output);
    ASSERT_EQ(run.status, 0) << run.err;
    bytes = checkedTextureBytes(output, 8, 8);
    ASSERT_FALSE(bytes.empty());
    // Cropping has to come before resizing. The filter then sees yellow alone, even where it wraps
    // around, and no neighbouring quadrant can bleed into the edge pixels.
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) expectSameColour(texelTimesFour(bytes, x, y), YELLOW, 4, at(x, y));
    }
}

TEST(PaletteTextureConverter, ManyColoursAreApproximatedWithinTheFormat) {
    TestPicture g = gradient(128, 128);
    std::string input = tempPath("gradient.png"), output = tempPath("gradient.bin");
    writePng(input, g);
    ConverterRun run = runConverter(input + " " + output);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<uint8_t> bytes = checkedTextureBytes(output, 128, 128);
    ASSERT_FALSE(bytes.empty());

    // A real quantiser spends its palette: many entries in use, and every pixel close
    // to its source (6-bit levels alone cost up to 3 per channel).
    std::set<int> used(bytes.begin() + 770, bytes.end());
    // The set keeps distinct indices, so its size is the number of palette entries in use, at most
    // 256.
    EXPECT_GT(used.size(), 200u);
    long totalError = 0;
    int worst = 0;
    for (int y = 0; y < 128; y++) {
        for (int x = 0; x < 128; x++) {
            Rgb got = texelTimesFour(bytes, x, y), want = g.at(x, y);
            // All three channels count separately, which gives 128 * 128 * 3 = 49152 errors in the
            // mean below.
            for (int e : {abs(got.r - want.r), abs(got.g - want.g), abs(got.b - want.b)}) {
                totalError += e;
                worst = std::max(worst, e);
            }
        }
    }
    // The mean judges the whole picture, and the maximum catches a single stray pixel that the
    // mean would hide: one error of 255 raises it by only about 0.005.
    EXPECT_LT((double)totalError / (128 * 128 * 3), 7.0);
    EXPECT_LT(worst, 40);
}

// Two separate processes must agree on every byte, with resizing, quantising and default dithering
// all involved. The rebuild of the shipped texture further down depends on the same property.
TEST(PaletteTextureConverter, SameInputGivesSameBytes) {
    std::string input = tempPath("repeat.png"), first = tempPath("repeat1.bin"), second = tempPath("repeat2.bin");
    writePng(input, gradient(100, 80));
    ASSERT_EQ(runConverter("--size 64 " + input + " " + first).status, 0);
    ASSERT_EQ(runConverter("--size 64 " + input + " " + second).status, 0);
    std::vector<uint8_t> a = readBytes(first), b = readBytes(second);
    // The size is checked first because two unreadable files would give two empty vectors, which
    // also compare equal.
    ASSERT_EQ(a.size(), 770u + 64 * 64);
    EXPECT_TRUE(a == b);
}

// The expected colours are taken from the texture file, not from the source picture, so a
// quantising error does not show up here as a preview error.
TEST(PaletteTextureConverter, PreviewShowsTheTextureAsTheBenchmarkDoesTiledTwice) {
    std::string input = tempPath("preview.png"), output = tempPath("preview.bin"),
                preview = tempPath("preview_out.png");
    writePng(input, letterF());
    ConverterRun run = runConverter("--preview " + preview + " " + input + " " + output);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<uint8_t> bytes = checkedTextureBytes(output, 6, 5);
    ASSERT_FALSE(bytes.empty());

    int width = 0, height = 0, channels = 0;
    // The final 3 forces RGB whatever the PNG holds, which the 3-byte steps below rely on.
    uint8_t* shown = stbi_load(preview.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(width, 12);
    ASSERT_EQ(height, 10);
    for (int y = 0; y < 10; y++) {
        for (int x = 0; x < 12; x++) {
            // RGB565 keeps red and blue levels without their lowest bit, green whole.
            Rgb level = texelTimesFour(bytes, x % 6, y % 5);
            // Dividing by 4 gives the level back. A red of 252 is level 63, drops to 31 and shows
            // as 248, while a green of 252 stays 252.
            Rgb want = {(level.r / 4 >> 1) << 3, level.g, (level.b / 4 >> 1) << 3};
            const uint8_t* p = &shown[(y * 12 + x) * 3];
            expectSameColour({p[0], p[1], p[2]}, want, 0, at(x, y));
        }
    }
    stbi_image_free(shown);
}

// Each command line must end with status 2, a message under the program's name and no output file.
// The same picture converts in other tests, so the refusal can only come from the arguments.
TEST(PaletteTextureConverter, WrongUsageExitsWithStatus2) {
    std::string input = tempPath("usage.png"), output = tempPath("usage.bin");
    writePng(input, letterF());
    // The leading space lets an option be put directly in front.
    const std::string io = " " + input + " " + output;
    // These cover missing, surplus and unknown arguments, sizes outside 1 to 128 or not wholly
    // numeric, one side without the other, --size mixed with both sides, malformed, empty or
    // outlying crops, and dither values out of range. `nan` has its own case because every ordered
    // comparison with it is false, so a test for "below 0 or above 1" would let it through.
    const std::string cases[] = {
        "",
        input,
        io + " extra",
        "--bogus" + io,
        "--size 0" + io,
        "--size 129" + io,
        "--size 12x" + io,
        "--size" ,
        "--width 10" + io,
        "--height 10" + io,
        "--size 8 --width 8 --height 8" + io,
        "--crop 1,2,3" + io,
        "--crop 1,2,3,4,5" + io,
        "--crop 0,0,0,4" + io,
        "--crop -1,0,2,2" + io,
        "--crop 4,0,3,5" + io,  // one column past the 6 x 5 picture
        "--crop 0,1,6,5" + io,  // one row past it
        "--dither 1.5" + io,
        "--dither nan" + io,
    };
    for (const std::string& arguments : cases) {
        SCOPED_TRACE("arguments: " + arguments);
        // All cases share one output path, so it is cleared before each to make the check for a
        // missing file meaningful.
        remove(output.c_str());
        ConverterRun run = runConverter(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("make_palette_texture: "), std::string::npos) << run.err;
        EXPECT_FALSE(fileExists(output));
    }
}

TEST(PaletteTextureConverter, HelpPrintsUsageAndSucceeds) {
    ConverterRun run = runConverter("--help");
    EXPECT_EQ(run.status, 0);
    // rfind from position 0 can match only at the very start, so this is a prefix test. The usage
    // must arrive on standard output, not on standard error.
    EXPECT_EQ(run.out.rfind("usage: make_palette_texture", 0), 0u) << run.out;
}

// Status 1 stands for files that cannot be used, as opposed to 2 for a wrong command line. The
// message must contain the path that caused the failure, whether input or output.
TEST(PaletteTextureConverter, UnusableFilesExitWithStatus1NamingTheFile) {
    std::string good = tempPath("good.png"), text = tempPath("not_a_picture.png"),
                wide = tempPath("wide.png"), output = tempPath("files.bin");
    writePng(good, letterF());
    writeFile(text, "this is not a picture\n");
    writePng(wide, gradient(200, 10));
    // The directory is never created, so the input loads and only creating the output fails.
    std::string missingDir = tempPath("no_such_dir") + "/out.bin";
    struct Case {
        // `output` is the file that must not exist afterwards. It is empty for /dev/full, which
        // the test must neither delete nor expect to be gone.
        std::string arguments, named, output;
    };
    const Case cases[] = {
        {tempPath("missing.png") + " " + output, tempPath("missing.png"), output},
        {text + " " + output, text, output},
        {wide + " " + output, wide, output},  // too wide to keep its own size
        {good + " " + missingDir, missingDir, missingDir},
        {good + " /dev/full", "/dev/full", ""},  // every write fails: disk full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("arguments: " + c.arguments);
        if (!c.output.empty()) remove(c.output.c_str());
        ConverterRun run = runConverter(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        if (!c.output.empty()) {
            EXPECT_FALSE(fileExists(c.output));
        }
    }
}

// Calls the writer directly, with textures that each break one rule, and expects a refusal that
// names the path and creates no file.
TEST(PaletteTextureWriter, RefusesWhatTheFormatCannotHold) {
    std::string output = tempPath("writer.bin");
    auto texture = [](int width, int height) {
        PaletteTexture t;
        t.width = width;
        t.height = height;
        // The indices match the requested size, so in the size cases the size is the only thing
        // wrong. std::max keeps a negative side from turning into a huge size_t.
        t.indices.assign((size_t)std::max(width, 0) * (size_t)std::max(height, 0), 0);
        return t;
    };
    struct Case {
        const char* what;
        PaletteTexture t;
    };
    PaletteTexture highLevel = texture(4, 4);
    // One above the limit, in the last channel of the last entry, so a check that stops short of
    // the end would miss it.
    highLevel.levels[255][2] = 64;
    PaletteTexture shortPixels = texture(4, 4);
    // Leaves 15 indices for 16 pixels.
    shortPixels.indices.pop_back();
    const Case bad[] = {{"width 0", texture(0, 4)},       {"height 0", texture(4, 0)},
                        {"width 129", texture(129, 4)},   {"height 129", texture(4, 129)},
                        {"level 64", highLevel},          {"missing pixel", shortPixels}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.what);
        remove(output.c_str());
        std::string error;
        EXPECT_FALSE(writePaletteTexture(output.c_str(), c.t, error));
        EXPECT_NE(error.find(output), std::string::npos) << error;
        EXPECT_FALSE(fileExists(output));
    }

    // The limits themselves are fine, and the bytes land where the layout says.
    for (int side : {1, 128}) {
        PaletteTexture t = texture(side, side);
        // Marks the first palette byte, the last one and the last pixel. They land at offset 2, at
        // 2 + 255 * 3 + 2 = 769 and at the end of the file, so a shifted or reordered section is
        // noticed.
        t.levels[0][0] = 63;
        t.levels[255][2] = 17;
        t.indices.back() = 255;
        std::string error;
        ASSERT_TRUE(writePaletteTexture(output.c_str(), t, error)) << error;
        std::vector<uint8_t> bytes = checkedTextureBytes(output, side, side);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes[2], 63);
        EXPECT_EQ(bytes[769], 17);
        EXPECT_EQ(bytes.back(), 255);
    }
}

TEST(PaletteTextureQuantiser, LevelsAreTheTopSixBitsOfThePosterisedPalette) {
    // With 2 bits posterised the quantiser's 8-bit values are level << 2 | level >> 4.
    for (int level = 0; level <= 63; level++) {
        // Level 32 expands to 128 | 2 = 130 and level 63 to 252 | 3 = 255; shifting right by 2
        // drops the repeated bits again.
        EXPECT_EQ(levelFromChannel((uint8_t)(level << 2 | level >> 4)), level);
    }
    EXPECT_EQ(levelFromChannel(255), 63);

    // Straight through the library: a 2 x 1 picture of two exact colours.
    Picture p;
    p.width = 2;
    p.height = 1;
    // All six values are multiples of 4, so the levels times 4 can be compared exactly.
    p.rgb = {252, 0, 128, 4, 200, 60};
    PaletteTexture t;
    std::string error;
    ASSERT_TRUE(quantisePicture(p, 1.0f, t, error)) << error;
    ASSERT_EQ(t.indices.size(), 2u);
    for (int x = 0; x < 2; x++) {
        // Looked up through the index, because the quantiser decides the order of the palette.
        for (int c = 0; c < 3; c++) EXPECT_EQ(t.levels[t.indices[x]][c] * 4, p.rgb[x * 3 + c]);
    }
}

// The path is joined by literal concatenation, so BENCH_SOURCE_DIR must be defined as a quoted
// string.
const char* SHIPPED_TEXTURE = BENCH_SOURCE_DIR "/data/draculf.bin";
const char* SHIPPED_SOURCE = "/usr/share/glmark2/textures/crate-base.png";

TEST(ShippedPaletteTexture, IsAFull128By128PictureInTheFormat) {
    std::vector<uint8_t> bytes = checkedTextureBytes(SHIPPED_TEXTURE, 128, 128);
    ASSERT_FALSE(bytes.empty());
    std::set<int> used(bytes.begin() + 770, bytes.end());
    EXPECT_GT(used.size(), 128u) << "a real picture uses most of its palette";
}

// Skipped, not failed, where the source picture is not installed. Because every byte has to match,
// a change in decoding, resampling, quantising or the default dithering can fail here even if the
// result looks the same.
TEST(ShippedPaletteTexture, IsRebuiltByteForByteFromItsSource) {
    if (!fileExists(SHIPPED_SOURCE)) GTEST_SKIP() << SHIPPED_SOURCE << " not installed (scripts/setup.sh data)";
    // The same command as scripts/make-palette-texture.sh.
    std::string output = tempPath("rebuilt.bin");
    ConverterRun run = runConverter(std::string("--size 128 ") + SHIPPED_SOURCE + " " + output);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readBytes(output) == readBytes(SHIPPED_TEXTURE));
}

}  // namespace
