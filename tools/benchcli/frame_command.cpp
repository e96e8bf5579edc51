// benchcli frame: one frame of a test, or one of the built-in pictures, saved to a file.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/schedule.h"
#include "cli.h"
#include "effects/palette_texture.h"
#include "effects/radial_blur_picture.h"
#include "geometry/bunny_texture.h"

// Draws one picture and saves it as a BMP or as raw pixels. The arguments are sorted into options
// and three positional values and checked, and the output path is made absolute, before the test
// table and the data are loaded. From there control takes one of four branches: three save a
// built-in picture that is ready once the data is prepared, and the last has a test draw the
// wanted frame into a local screen buffer. Each branch picks the raw or the BMP writer by the same
// flag.
static const char* const FRAME_HELP =
    "usage: %s frame TEST FRAME OUT.bmp [--raw] [--data DIR]\n"
    "\n"
    "Draws frame FRAME (an absolute frame number, as in the benchmark's run) of TEST (index or\n"
    "name) and saves it as a BMP, without the FPS counter. --raw writes little-endian RGB565.\n"
    "\n"
    "Instead of a test, TEST may name a built-in picture (FRAME is then ignored):\n"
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
            printf(FRAME_HELP, programName);
            return 0;
        } else if (a == "--raw") {
            raw = true;
        } else if (a == "--data") {
            if (i + 1 >= argc) usageError("frame", "--data needs a directory");
            // The increment consumes the directory, so the loop does not see it again as a
            // positional argument.
            dataDir = argv[++i];
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            // Only words starting with two dashes are refused here. A single-dash word such as -5
            // becomes positional and is judged by the checks after the loop.
            usageError("frame", "unknown option '%s'", a.c_str());
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 3) usageError("frame", "needs TEST, FRAME and an output file");
    const std::string& what = positional[0];
    int32_t frame = parseCount(positional[1]);
    // This runs before the name is looked at, so a built-in picture needs a well-formed FRAME too,
    // although its value is then ignored.
    if (frame < 0) usageError("frame", "FRAME must be a frame number 0 .. 2147483647, not '%s'", positional[1].c_str());
    // Resolved before prepareTests is given the data directory, so a relative name keeps meaning
    // the directory the command was started in.
    std::string out = absolutePath(positional[2]);

    setupTestTable();
    bool picture = what == "picture", paletteTextureWanted = what == "palette-texture", texture = what == "texture";
    // The picture names win over findTest. The -1 stands both for a picture and for an unknown
    // name, which is why the next check tests the three flags as well.
    int test = picture || paletteTextureWanted || texture ? -1 : findTest(what);
    if (test < 0 && !picture && !paletteTextureWanted && !texture)
        usageError("frame", "unknown test or picture '%s' (see %s list)", what.c_str(), programName);
    prepareTests(dataDir, false);

    if (picture) {
        const int w = RADIAL_BLUR_PICTURE_WIDTH, h = RADIAL_BLUR_PICTURE_ROWS;
        if (raw) {
            savePictureRaw(out, radialBlurPicture, RADIAL_BLUR_PICTURE_PIXELS);
        } else {
            // Stored bottom row first; a BMP shows it the way up a person sees it.
            std::vector<Pixel> upright(RADIAL_BLUR_PICTURE_PIXELS);
            // Row y is taken from stored row h - 1 - y: with 4 rows, rows 0, 1, 2, 3 come from 3,
            // 2, 1, 0. Columns keep their order.
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) upright[y * w + x] = radialBlurPicture[(h - 1 - y) * w + x];
            savePictureBmp(out, upright.data(), w, h);
        }
        return 0;
    }
    if (texture) {
        if (raw)
            savePictureRaw(out, bunnyTexture.data(), BUNNY_TEXTURE_PIXELS);
        else
            savePictureBmp(out, bunnyTexture.data(), BUNNY_TEXTURE_SIZE, BUNNY_TEXTURE_SIZE);
        return 0;
    }
    if (paletteTextureWanted) {
        if (raw)
            savePictureRaw(out, paletteTexture, PALETTE_TEXTURE_TEXELS);
        else
            savePictureBmp(out, paletteTexture, PALETTE_TEXTURE_SIZE, PALETTE_TEXTURE_SIZE);
        return 0;
    }
    // Static storage keeps a whole screen of pixels off the stack.
    static Pixel screen[SCREEN_PIXELS];
    testTable[test].draw(frame, screen);
    if (raw)
        savePictureRaw(out, screen, SCREEN_PIXELS);
    else
        savePictureBmp(out, screen, SCREEN_WIDTH, SCREEN_HEIGHT);
    return 0;
}
