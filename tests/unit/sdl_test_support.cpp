/*
 * Runs tests on real SDL: one surface becomes the framebuffer, synthetic input goes through SDL's
 * own queue, and the queue and run-state globals can be cleared so that one test's input doesn't
 * reach the next.
 */
#include "sdl_test_support.h"

#include <cstdlib>

SDL_Surface* openTestVideo(int bitsPerPixel) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        // SDL_Init picks the driver, so this must come first; the final 0 keeps a driver already
        // set in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        if (SDL_Init(SDL_INIT_VIDEO) < 0) return nullptr;
    }
    SDL_Surface* surface = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, bitsPerPixel, 0);
    if (surface) attachFramebuffer(surface);
    return surface;
}

void drainEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
}

static void pushKey(Uint8 type, SDLKey key) {
    SDL_Event event = {};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    // SDL copies the event into its queue, so a local is enough; 0 means queued.
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

void pushKeyDown(SDLKey key) { pushKey(SDL_KEYDOWN, key); }
void pushKeyUp(SDLKey key) { pushKey(SDL_KEYUP, key); }

void pushQuit() {
    SDL_Event event = {};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

void pushMouseMotion() {
    SDL_Event event = {};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = 5;
    event.motion.y = 5;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

void resetRunState() {
    RunState = 0;
    quitRequested = 0;
    skipRequested = 0;
    frameCount = 0;
}
