/*
 * Makes the tests drawable and looks up built-in pictures by name. The test table comes first,
 * then the directory change, then loading, so relative paths opened while loading resolve inside
 * the data directory. A directory that cannot be entered is reported through failure() before
 * loading begins.
 */
#include "programs/benchcli/measure/prepare_tests.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/start.h"
#include "bench/schedule.h"
#include "effects/bunny_texture.h"
#include "effects/palette_texture.h"
#include "effects/radial_blur_picture.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/text/utf8.h"
#include "text/font.h"

void prepareTests(const std::string& dataDir, bool window) {
    setupTestTable();
    if (!dataDir.empty() && chdir(dataDir.c_str()) != 0)
        failure("cannot use data directory %s: %s", printable(dataDir).c_str(), strerror(errno));
    if (window) {
        initVideo();  // SDL, the profile's video mode, glyphs and every test's data
        return;
    }
    buildGlyphMasks();
    initAssets();
}

const BuiltInPicture* findBuiltInPicture(const std::string& name) {
    // The table is set up once, so the pointer from bunnyTexture.data() is kept for later calls.
    // Names must match exactly.
    static const BuiltInPicture PICTURES[] = {
        {"picture", radialBlurPicture, RADIAL_BLUR_PICTURE_WIDTH, RADIAL_BLUR_PICTURE_ROWS, true},
        {"texture", bunnyTexture.data(), BUNNY_TEXTURE_SIZE, BUNNY_TEXTURE_SIZE, false},
        {"palette-texture", paletteTexture, PALETTE_TEXTURE_SIZE, PALETTE_TEXTURE_SIZE, false},
    };
    for (const BuiltInPicture& p : PICTURES)
        if (name == p.name) return &p;
    return nullptr;
}
