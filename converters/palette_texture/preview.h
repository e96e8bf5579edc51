// A PNG of a palette texture as the benchmark shows it, for judging pictures and seams.
#pragma once

#include <string>

#include "converters/palette_texture/texture_file.h"

// Each texel goes through RGB565 as the benchmark converts it (red and blue lose their
// lowest level bit) and back to 8 bits; the texture is repeated tiles x tiles times.
bool writePreview(const char* path, const PaletteTexture& texture, int tiles, std::string& error);
