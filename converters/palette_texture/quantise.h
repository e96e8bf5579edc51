// Reduces a picture to the texture's 256 colours of 6-bit levels.
#pragma once

#include <string>

#include "converters/palette_texture/picture.h"
#include "converters/palette_texture/texture_file.h"

// Quantises with libimagequant, dithering at `dither` (0 none .. 1 full error diffusion).
// The quantiser is told that only the top 6 bits of each channel survive, so it picks
// and matches colours among the ones the file can hold. Unused entries stay black.
bool quantisePicture(const Picture& picture, float dither, PaletteTexture& texture,
                     std::string& error);

// An 8-bit channel value of a palette built on 6 bits per channel, as its 6-bit level.
inline uint8_t levelFromChannel(uint8_t value) { return (uint8_t)(value >> 2); }
