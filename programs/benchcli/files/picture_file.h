// A picture saved as a file, written whole or not at all.
#pragma once

#include <cstddef>
#include <string>

#include "platform/pixel.h"

// Save an RGB565 picture as a BMP (top row first in 'pixels'), or as raw little-endian RGB565,
// each through a temporary file renamed into place.
void savePictureBmp(const std::string& path, const Pixel* pixels, int width, int height);
void savePictureRaw(const std::string& path, const Pixel* pixels, size_t count);
