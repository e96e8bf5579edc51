#include "platform/framebuffer.h"

#include "profile/profile.h"

SDL_Surface* screenSurface = nullptr;

static Pixel shadowFramebuffer[SCREEN_PIXELS];
static SDL_Surface* shadowSurface = nullptr;  // wraps shadowFramebuffer for SDL_BlitSurface
static Pixel* framebuffer = nullptr;
static bool keptLocked = false;  // the surface is locked while frames are drawn into it

// The surface's own pixels can be the Framebuffer when they are RGB565 rows of exactly
// SCREEN_WIDTH pixels that stay where they are from one frame to the next (no page flipping).
static bool surfaceIsRgb565Framebuffer(const SDL_Surface* surface) {
    const SDL_PixelFormat* f = surface->format;
    return f->BitsPerPixel == 16 && f->Rmask == 0xF800 && f->Gmask == 0x07E0 && f->Bmask == 0x001F &&
           surface->pitch == SCREEN_WIDTH * 2 && surface->w == SCREEN_WIDTH && surface->h == SCREEN_HEIGHT &&
           !(surface->flags & SDL_DOUBLEBUF);
}

void attachFramebuffer(SDL_Surface* surface) {
    if (keptLocked) SDL_UnlockSurface(screenSurface);
    keptLocked = false;
    screenSurface = surface;
    if (shadowSurface) {
        SDL_FreeSurface(shadowSurface);
        shadowSurface = nullptr;
    }
    if (surfaceIsRgb565Framebuffer(surface)) {
        // A surface that must be locked (an asynchronously blitted one, say) is locked for
        // drawing and unlocked only while SDL_Flip puts it on the screen.
        if (SDL_MUSTLOCK(surface)) keptLocked = SDL_LockSurface(surface) == 0;
        if (!SDL_MUSTLOCK(surface) || keptLocked) {
            framebuffer = (Pixel*)surface->pixels;
            return;
        }
    }
    shadowSurface = SDL_CreateRGBSurfaceFrom(shadowFramebuffer, SCREEN_WIDTH, SCREEN_HEIGHT, 16,
                                             SCREEN_WIDTH * 2, 0xF800, 0x07E0, 0x001F, 0);
    framebuffer = shadowFramebuffer;
}

Pixel* currentFramebuffer() { return framebuffer; }

bool framebufferIsDirect() { return framebuffer != shadowFramebuffer; }

void presentFrame() {
    if (keptLocked) {
        SDL_UnlockSurface(screenSurface);
        SDL_Flip(screenSurface);
        SDL_LockSurface(screenSurface);
        return;
    }
    // SDL_BlitSurface converts the pixel format, honours the surface's pitch and
    // locks the destination itself when SDL_MUSTLOCK says so.
    if (shadowSurface) SDL_BlitSurface(shadowSurface, nullptr, screenSurface, nullptr);
    SDL_Flip(screenSurface);
}
