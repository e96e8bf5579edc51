/*
 * Gives the drawing code one packed RGB565 buffer whatever the video surface looks like.
 * attachFramebuffer picks the surface's own pixels when their layout fits, else a static shadow
 * buffer that presentFrame blits across before flipping. It must run before the other functions
 * are used.
 */
#include "app/framebuffer.h"

#include "profile/profile.h"

SDL_Surface* screenSurface = nullptr;

static Pixel shadowFramebuffer[SCREEN_PIXELS];
static SDL_Surface* shadowSurface = nullptr;  // wraps shadowFramebuffer for SDL_BlitSurface
static Pixel* framebuffer = nullptr;

static bool surfaceIsPlainRgb565(const SDL_Surface* surface) {
    const SDL_PixelFormat* f = surface->format;
    // Drawing code indexes pixels as y * SCREEN_WIDTH + x, so padded rows or another channel order
    // rule out direct drawing.
    return f->BitsPerPixel == 16 && f->Rmask == 0xF800 && f->Gmask == 0x07E0 && f->Bmask == 0x001F &&
           surface->pitch == SCREEN_WIDTH * 2 && surface->w == SCREEN_WIDTH && surface->h == SCREEN_HEIGHT &&
           !SDL_MUSTLOCK(surface) && surface->pixels != nullptr;
}

void attachFramebuffer(SDL_Surface* surface) {
    screenSurface = surface;
    // Drops the wrapper of an earlier attach; SDL_FreeSurface leaves the caller-supplied pixel
    // array alone.
    if (shadowSurface) {
        SDL_FreeSurface(shadowSurface);
        shadowSurface = nullptr;
    }
    if (surfaceIsPlainRgb565(surface)) {
        framebuffer = (Pixel*)surface->pixels;
        return;
    }
    shadowSurface = SDL_CreateRGBSurfaceFrom(shadowFramebuffer, SCREEN_WIDTH, SCREEN_HEIGHT, 16,
                                             SCREEN_WIDTH * 2, 0xF800, 0x07E0, 0x001F, 0);
    framebuffer = shadowFramebuffer;
}

Pixel* currentFramebuffer() { return framebuffer; }

bool framebufferIsDirect() { return framebuffer != shadowFramebuffer; }

void presentFrame() {
    // SDL_BlitSurface converts the pixel format, honours the surface's pitch and
    // locks the destination itself when SDL_MUSTLOCK says so.
    if (shadowSurface) SDL_BlitSurface(shadowSurface, nullptr, screenSurface, nullptr);
    SDL_Flip(screenSurface);
}
