/*
 * Renders a palette texture, repeated in both directions, into an RGB buffer and saves it as a
 * PNG. Each output pixel goes from index to palette levels, is packed to RGB565 and unpacked
 * again, so the picture shows that format's colour loss.
 */
#include "converters/palette_texture/preview.h"

#include <stb_image_write.h>

#include <vector>

#include "platform/pixel.h"

bool writePreview(const char* path, const PaletteTexture& texture, int tiles, std::string& error) {
    int width = texture.width * tiles;
    int height = texture.height * tiles;
    std::vector<uint8_t> rgb((size_t)width * (size_t)height * 3);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // The remainders repeat the texture: at width 6, column 7 shows texel 1.
            uint8_t index = texture.indices[(size_t)(y % texture.height) * texture.width +
                                            x % texture.width];
            const uint8_t* level = texture.levels[index];
            Pixel p = rgb565(level[0] >> 1, level[1], level[2] >> 1);
            uint8_t* out = &rgb[((size_t)y * width + x) * 3];
            out[0] = rgb565Red8(p);
            out[1] = rgb565Green8(p);
            out[2] = rgb565Blue8(p);
        }
    }
    if (!stbi_write_png(path, width, height, 3, rgb.data(), width * 3)) {
        error = std::string("cannot write preview ") + path;
        return false;
    }
    return true;
}
