#include "app/start.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "app/framebuffer.h"
#include "app/main_loop.h"
#include "bench/schedule.h"
#include "effects/plasma.h"
#include "effects/radial_blur.h"
#include "effects/rotozoom.h"
#include "geometry/bunny.h"
#include "profile/profile.h"
#include "raster/reciprocal.h"
#include "text/font.h"

SDL_Joystick* joystickHandle = nullptr;

void fatalError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fputs("bench565: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    SDL_Quit();
    exit(1);
}

void initAssets() {
    // The fill test needs no preparation.
    initPlasma();
    loadPaletteTexture();
    initRadialBlur();
    initReciprocalTable();
    initBunny();
}

void initVideo() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) fatalError("cannot initialise SDL: %s", SDL_GetError());
    SDL_ShowCursor(0);
    SDL_Surface* surface = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BITS_PER_PIXEL, VIDEO_MODE_FLAGS);
    if (!surface)
        fatalError("cannot set the %dx%d %d-bit video mode: %s", SCREEN_WIDTH, SCREEN_HEIGHT,
                   SCREEN_BITS_PER_PIXEL, SDL_GetError());
    attachFramebuffer(surface);
    if (SDL_NumJoysticks() > 0) joystickHandle = SDL_JoystickOpen(0);
    buildGlyphMasks();
    initAssets();
}

int benchMain(int, char**) {
    initVideo();
    setupTestTable();
    mainLoop();
    SDL_Quit();
    return 0;
}
