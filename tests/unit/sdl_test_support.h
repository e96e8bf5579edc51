// Shared set-up for tests that use the real SDL with its dummy video driver (no window).
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/framebuffer.h"
#include "platform/run_state.h"
#include "profile/profile.h"

// Opens SDL's video subsystem once; sets the profile's 16-bit mode and attaches the
// Framebuffer to it. Returns the surface.
SDL_Surface* openTestVideo(int bitsPerPixel = SCREEN_BITS_PER_PIXEL);

// Drops every queued event without acting on it.
void drainEvents();

// Queues one key press (and nothing else) through SDL's real event queue.
void pushKeyDown(SDLKey key);
void pushKeyUp(SDLKey key);
void pushQuit();
void pushMouseMotion();

// Resets the run-state globals to what they are at program start.
void resetRunState();

// A fixture for tests that need video and clean input state.
class SdlTest : public ::testing::Test {
protected:
    void SetUp() override {
        surface = openTestVideo();
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        drainEvents();
        resetRunState();
    }
    void TearDown() override { drainEvents(); }
    SDL_Surface* surface = nullptr;
};
