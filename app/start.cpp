#include "app/start.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/main_loop.h"
#include "bench/results.h"
#include "bench/schedule.h"
#include "platform/framebuffer.h"
#include "platform/output_guard.h"
#include "platform/stop.h"
#include "profile/profile.h"
#include "text/font.h"

SDL_Joystick* joystickHandle = nullptr;
const char* fatalErrorName = "bench565";

void fatalError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    stopWithMessage(fatalErrorName, format, args);
}

// The one place a data file that cannot be used stops the program, with the reader's message.
void initAssets() {
    LoadFailure failure;
    for (const TestDefinition& test : TEST_DEFINITIONS)
        for (PrepareFunction prepare : test.prepare.steps)
            if (prepare && !prepare(failure)) fatalError("%s", failure.message);
}

// Asked for no video driver, SDL tries its drivers in turn and takes the first that starts.
// Without a display that can be one that draws with characters on the terminal (aalib, caca),
// which takes the terminal over so that no key reaches the program, or one that shows nothing
// (dummy, and sdl12-compat's offscreen), so that the run can be neither seen nor ended. The
// program then stops instead. A driver named in SDL_VIDEODRIVER is used as asked.
static void refuseFallbackDriver() {
    char name[32];
    if (!SDL_VideoDriverName(name, sizeof name)) return;
    const char* kind = nullptr;
    if (strcmp(name, "aalib") == 0 || strcmp(name, "caca") == 0)
        kind = "draws with characters on the terminal";
    else if (strcmp(name, "dummy") == 0 || strcmp(name, "offscreen") == 0)
        kind = "shows nothing";
    if (!kind) return;
    fatalError("no display: SDL fell back to its \"%s\" video driver, which %s. Run under a virtual "
               "display: xvfb-run -s \"-screen 0 1024x768x24\" %s (or set SDL_VIDEODRIVER to "
               "use a driver anyway)",
               name, kind, program_invocation_name);
}

void initVideo() {
    const char* asked = getenv("SDL_VIDEODRIVER");
    bool driverAsked = asked && *asked;
    // libcaca, tried by SDL when nothing else starts, would switch the terminal to its own
    // screen as it starts; its null output leaves the terminal alone until the check below.
    if (!driverAsked) setenv("CACA_DRIVER", "null", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) fatalError("cannot initialise SDL: %s", SDL_GetError());
    if (!driverAsked) refuseFallbackDriver();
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
    protectOutput();
    initVideo();
    setupTestTable();
    mainLoop();
    SDL_Quit();
    return saveFailed ? 1 : 0;
}
