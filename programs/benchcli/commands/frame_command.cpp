// benchcli frame: one frame of a test, or one of the built-in pictures, saved to a file.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/schedule.h"
#include "programs/benchcli/commands/cli.h"
#include "programs/benchcli/files/data_folder.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/files/output_file.h"
#include "programs/benchcli/files/picture_file.h"
#include "programs/benchcli/measure/prepare_tests.h"
#include "programs/benchcli/text/arguments.h"
#include "programs/benchcli/text/utf8.h"

// Saves one picture to a file, either a test's frame drawn on the spot or a built-in picture.
// frameCommand sorts the words into options and positionals, brings both usage forms to the same
// three positionals, and checks them all before prepareTests runs and anything is written. The
// checks count on usageError not returning, since the lines after them use what was checked.
static const char* const FRAME_HELP =
    "usage: %s frame TEST FRAME OUT.bmp [--raw] [--data DIR]\n"
    "       %s frame PICTURE OUT.bmp [--raw] [--data DIR]\n"
    "\n"
    "Draws frame FRAME (an absolute frame number, as in the benchmark's run) of TEST (index or\n"
    "name) and saves it as a BMP, without the FPS counter. --raw writes little-endian RGB565,\n"
    "to a name ending in .raw.\n"
    "\n"
    "Instead of a test, a built-in picture (a FRAME given before OUT is ignored):\n"
    "  picture          the radial blur's picture (BMP upright; raw in stored order, bottom row first)\n"
    "  texture          the bunny's 64 x 64 environment map\n"
    "  palette-texture  the rotozoomers' texture as loaded from draculf.bin\n";

int frameCommand(int argc, char** argv) {
    std::vector<std::string> positional;
    std::string dataDir;
    bool raw = false;
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            printf(FRAME_HELP, programName, programName);
            return 0;
        } else if (a == "--raw") {
            raw = true;
        } else if (a == "--data") {
            // An empty value is refused because an empty dataDir is how dataFolder is told that no
            // --data was given.
            if (i + 1 >= argc || !argv[i + 1][0]) usageError("frame", "--data needs a directory");
            dataDir = argv[++i];
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            usageError("frame", "unknown option '%s'", printable(a).c_str());
        } else {
            positional.push_back(a);
        }
    }
    if (positional.empty()) usageError("frame", "needs TEST, FRAME and an output file");
    // A copy, not a reference: the insert below may move the vector's strings, and the name is
    // still needed after it.
    const std::string what = positional[0];
    setupTestTable();
    const BuiltInPicture* picture = findBuiltInPicture(what);
    // "texture out.bmp" becomes "texture 0 out.bmp", so the output is at index 2 in both forms.
    if (picture && positional.size() == 2) positional.insert(positional.begin() + 1, "0");
    if (positional.size() != 3) usageError("frame", "needs TEST, FRAME and an output file (PICTURE and an output file)");
    // A FRAME given with a built-in picture is not used, but it must still be a valid number.
    int32_t frame = parseCount(positional[1]);
    if (frame < 0)
        usageError("frame", "FRAME must be a frame number 0 .. 2147483647, not '%s'", printable(positional[1]).c_str());
    if (positional[2].empty()) usageError("frame", "the output needs a file name");
    if (isStandardOutput(positional[2])) usageError("frame", "writes to a file, not to standard output");
    checkExtension("frame", "the output", positional[2], raw ? ".raw" : ".bmp");
    std::string out = absolutePath(positional[2]);
    // -1 stands for no test; the picture branch returns before testTable is indexed with it.
    int test = picture ? -1 : findTest(what);
    if (!picture && test < 0)
        usageError("frame", "unknown test or picture '%s' (see %s list)", printable(what).c_str(), programName);
    dataDir = dataFolder(dataDir);
    checkNotDataFile("frame", "the output", out, dataDir);

    prepareTests(dataDir, false);

    if (picture) {
        const int w = picture->width, h = picture->height;
        if (raw) {
            // Raw output keeps the stored row order, so only the BMP path below turns the picture
            // over.
            savePictureRaw(out, picture->pixels, (size_t)w * h);
        } else if (picture->bottomRowFirst) {
            // Stored bottom row first; a BMP shows it the way up a person sees it.
            std::vector<Pixel> upright((size_t)w * h);
            // Row y takes stored row h - 1 - y: with h = 64, row 0 comes from row 63 and row 63
            // from row 0.
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) upright[y * w + x] = picture->pixels[(h - 1 - y) * w + x];
            savePictureBmp(out, upright.data(), w, h);
        } else {
            savePictureBmp(out, picture->pixels, w, h);
        }
        return 0;
    }
    // Static keeps a whole screen of pixels off the stack.
    static Pixel screen[SCREEN_PIXELS];
    testTable[test].draw(frame, screen);
    if (raw)
        savePictureRaw(out, screen, SCREEN_PIXELS);
    else
        savePictureBmp(out, screen, SCREEN_WIDTH, SCREEN_HEIGHT);
    return 0;
}
