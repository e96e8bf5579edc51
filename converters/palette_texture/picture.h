// An opaque RGB picture in memory: loading it, cutting a region out and resizing it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, row-major
};

// Loads any picture stb_image decodes (PNG, JPEG, BMP, TGA, GIF, ...). Transparent
// pixels are laid over black, since the texture has no transparency.
bool loadPicture(const char* path, Picture& picture, std::string& error);

// The region x, y, width, height; the caller keeps it inside the picture.
Picture cropPicture(const Picture& picture, int x, int y, int width, int height);

// Resamples to width x height (a plain copy when the size is already right). Edges wrap
// around, as the texture itself does on screen, so a seamless picture stays seamless.
bool resizePicture(const Picture& picture, int width, int height, Picture& resized);
