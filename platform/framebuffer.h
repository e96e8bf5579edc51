// The video surface and the Framebuffer that every drawing function writes into.
#pragma once

#include <SDL.h>

#include <cstring>

#include "platform/pixel.h"
#include "profile/profile.h"

// The surface returned by SDL_SetVideoMode; owned by SDL, released by SDL_Quit.
extern SDL_Surface* screenSurface;

// Decide how frames reach the surface. When the surface is RGB565 with a pitch of
// SCREEN_WIDTH pixels (and no page flipping), the Framebuffer is its own pixel array; a
// surface that SDL says must be locked is kept locked while frames are drawn. Otherwise
// (another pixel format or row length) the drawing goes to a static shadow Framebuffer that
// presentFrame converts into the surface.
void attachFramebuffer(SDL_Surface* surface);

// The Framebuffer for the current frame. Stable between attachFramebuffer calls.
Pixel* currentFramebuffer();

// True when drawing goes straight into the surface's pixels.
bool framebufferIsDirect();

// Put the Framebuffer on the screen: convert a shadow Framebuffer into the surface if
// one is used, then SDL_Flip (with the surface unlocked for it, if it is kept locked).
// Every loop that shows a frame calls this.
void presentFrame();

// Every pixel of framebuffer set to 0 (black). Inline, so that a draw function that starts by
// clearing does the one memset in its own code.
inline void clearFramebuffer(Pixel* framebuffer) { memset(framebuffer, 0, SCREEN_PIXELS * sizeof(Pixel)); }
