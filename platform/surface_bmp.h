// A surface as the bytes of a BMP file, made in memory so that writing them can be checked.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

// The BMP file SDL_SaveBMP would write for surface, byte for byte, into bytes. False when SDL
// cannot make it (SDL_GetError says why); bytes is then empty.
bool surfaceBmpBytes(SDL_Surface* surface, std::vector<uint8_t>& bytes);
