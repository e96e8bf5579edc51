/*
 * Decodes an image file to tightly packed 8-bit RGB and derives cropped or resampled copies from
 * it. Loading explains a failure in `error`, resizing reports one only through its result, and
 * cropping checks no bounds at all. The row arithmetic throughout assumes rows without padding.
 */
#include "converters/palette_texture/picture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <stb_image.h>
#include <stb_image_resize.h>

bool loadPicture(const char* path, Picture& picture, std::string& error) {
    FILE* file = fopen(path, "rb");
    if (!file) {
        error = std::string("cannot open ") + path + ": " + strerror(errno);
        return false;
    }
    int width = 0, height = 0, channels = 0;
    // The final 4 asks for RGBA whatever the file holds, so the loop can count on an alpha byte;
    // `channels` only receives the file's own count.
    uint8_t* rgba = stbi_load_from_file(file, &width, &height, &channels, 4);
    fclose(file);
    if (!rgba) {
        error = std::string("cannot read picture ") + path + ": " + stbi_failure_reason();
        return false;
    }
    picture.width = width;
    picture.height = height;
    // Widened before multiplying, so the pixel count is not computed in int.
    size_t pixels = (size_t)width * (size_t)height;
    picture.rgb.resize(pixels * 3);
    for (size_t i = 0; i < pixels; i++) {
        // With alpha 128, a channel of 200 becomes (25600 + 127) / 255 = 100.
        unsigned alpha = rgba[i * 4 + 3];
        for (int c = 0; c < 3; c++) {
            // Over black, rounded to nearest: opaque pixels keep their colour exactly.
            picture.rgb[i * 3 + c] = (uint8_t)((rgba[i * 4 + c] * alpha + 127) / 255);
        }
    }
    stbi_image_free(rgba);
    return true;
}

Picture cropPicture(const Picture& picture, int x, int y, int width, int height) {
    Picture region;
    region.width = width;
    region.height = height;
    region.rgb.resize((size_t)width * (size_t)height * 3);
    for (int row = 0; row < height; row++) {
        // In a 64-wide picture, x 30 and y 1 start at pixel 94, byte 282.
        const uint8_t* from = &picture.rgb[((size_t)(y + row) * picture.width + x) * 3];
        std::copy(from, from + (size_t)width * 3, &region.rgb[(size_t)row * width * 3]);
    }
    return region;
}

bool resizePicture(const Picture& picture, int width, int height, Picture& resized) {
    if (width == picture.width && height == picture.height) {
        resized = picture;
        return true;
    }
    resized.width = width;
    resized.height = height;
    resized.rgb.assign((size_t)width * (size_t)height * 3, 0);
    // Filtered in linear light, as sRGB pictures should be.
    return stbir_resize_uint8_srgb_edgemode(picture.rgb.data(), picture.width, picture.height, 0,
                                            resized.rgb.data(), width, height, 0, 3,
                                            STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_WRAP) == 1;
}
