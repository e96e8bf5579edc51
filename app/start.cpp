#include "app/start.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
               name, kind, commandToRunAgain().c_str());
}

std::string commandToRunAgain() {
    // The installed program is started by its launcher of the same name on the PATH, which
    // enters the folder of its data files first: started from anywhere else, the program itself
    // would not find them.
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        const char* slash = strrchr(exe, '/');
        if (slash && std::string(exe, (size_t)(slash - exe)) == BENCH_INSTALLED_PROGRAM_DIR) return slash + 1;
    }
    return program_invocation_name;
}

// SDL 2 under sdl12-compat tries Wayland among its drivers, and without a display the Wayland
// library writes "error: XDG_RUNTIME_DIR is invalid or not set in the environment." to stderr,
// unprefixed, when the variable names no absolute folder. With none named no compositor can be
// reached by name anyway: SDL starts with the variable naming an empty folder of the program's
// own, where no compositor is found without a word, and the folder is removed and the variable
// restored as soon as SDL has started. Returns the folder, "" when none was needed or made.
static std::string quietRuntimeFolder(std::string& before) {
    const char* named = getenv("XDG_RUNTIME_DIR");
    before = named ? named : "";
    if (named && named[0] == '/') return "";
    const char* tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/bench565-runtime.XXXXXX";
    if (!mkdtemp(folder.data())) return "";  // the library's line may show; nothing else changes
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    return folder;
}

static void dropRuntimeFolder(const std::string& folder, const std::string& before, bool wasSet) {
    if (folder.empty()) return;
    rmdir(folder.c_str());
    if (wasSet) setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

void initVideo() {
    const char* asked = getenv("SDL_VIDEODRIVER");
    bool driverAsked = asked && *asked;
    // libcaca, tried by SDL when nothing else starts, would switch the terminal to its own
    // screen as it starts; its null output leaves the terminal alone until the check below.
    if (!driverAsked) setenv("CACA_DRIVER", "null", 1);
    bool runtimeNamed = getenv("XDG_RUNTIME_DIR") != nullptr;
    std::string runtimeBefore, runtimeFolder = quietRuntimeFolder(runtimeBefore);
    int started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
    dropRuntimeFolder(runtimeFolder, runtimeBefore, runtimeNamed);
    if (started < 0) fatalError("cannot initialise SDL: %s", SDL_GetError());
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
