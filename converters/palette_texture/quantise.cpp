/*
 * Turns RGB pixels into a palette and one index per pixel with libimagequant. The picture is
 * expanded to opaque RGBA, quantised and remapped into the texture's indices; then the palette is
 * cut to 6-bit levels. The palette is fetched after remapping because remapping may still adjust
 * its colours.
 */
#include "converters/palette_texture/quantise.h"

#include <libimagequant.h>

#include <vector>

bool quantisePicture(const Picture& picture, float dither, PaletteTexture& texture,
                     std::string& error) {
    size_t pixels = (size_t)picture.width * (size_t)picture.height;
    std::vector<liq_color> rgba(pixels);
    for (size_t i = 0; i < pixels; i++) {
        rgba[i] = liq_color{picture.rgb[i * 3], picture.rgb[i * 3 + 1], picture.rgb[i * 3 + 2], 255};
    }

    liq_attr* attr = liq_attr_create();
    liq_set_max_colors(attr, PALETTE_ENTRIES);
    // 2 bits dropped per channel: the palette's 8-bit values are then v6 << 2 | v6 >> 4,
    // so v >> 2 gives the level back exactly and never exceeds 63, and the quantiser
    // measures its error against the colours the file really holds.
    liq_set_min_posterization(attr, 2);
    // The image refers to `rgba` without copying it, so the vector must outlive the image.
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), picture.width, picture.height, 0);
    liq_result* result = nullptr;
    // A null image skips the quantiser, and `result` then stays null for the clean-up below.
    bool ok = image && liq_image_quantize(image, attr, &result) == LIQ_OK;
    if (ok) {
        liq_set_dithering_level(result, dither);
        texture.width = picture.width;
        texture.height = picture.height;
        texture.indices.assign(pixels, 0);
        ok = liq_write_remapped_image(result, image, texture.indices.data(), pixels) == LIQ_OK;
    }
    if (ok) {
        // The palette belongs to `result`, so it must be read before that is destroyed.
        const liq_palette* palette = liq_get_palette(result);
        for (int entry = 0; entry < PALETTE_ENTRIES; entry++) {
            bool used = entry < (int)palette->count;
            texture.levels[entry][0] = used ? levelFromChannel(palette->entries[entry].r) : 0;
            texture.levels[entry][1] = used ? levelFromChannel(palette->entries[entry].g) : 0;
            texture.levels[entry][2] = used ? levelFromChannel(palette->entries[entry].b) : 0;
        }
    } else {
        error = "the quantiser failed";
    }
    if (result) liq_result_destroy(result);
    if (image) liq_image_destroy(image);
    liq_attr_destroy(attr);
    return ok;
}
