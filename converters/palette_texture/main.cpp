// make_palette_texture: a picture in, a palette texture file for the rotozoomer out.
// Exit status 0 on success, 1 when a file cannot be read or written, 2 on wrong usage.
#include <cstdio>
#include <string>

#include "converters/palette_texture/options.h"
#include "converters/palette_texture/picture.h"
#include "converters/palette_texture/preview.h"
#include "converters/palette_texture/quantise.h"
#include "converters/palette_texture/texture_file.h"

// Hands the status back so that a caller can report and return in one statement; only wrong usage,
// status 2, adds the hint about the help text.
static int fail(int status, const std::string& message) {
    fprintf(stderr, "make_palette_texture: %s\n", message.c_str());
    if (status == 2) fprintf(stderr, "Try 'make_palette_texture --help'.\n");
    return status;
}

int main(int argc, char** argv) {
    ConverterOptions options;
    std::string error;
    if (!parseConverterOptions(argc, argv, options, error)) return fail(2, error);
    if (options.help) {
        fputs(CONVERTER_USAGE, stdout);
        return 0;
    }

    Picture picture;
    if (!loadPicture(options.input, picture, error)) return fail(1, error);
    // The option parser admits only offsets from 0 and sizes from 1, so just the right and bottom
    // edges need checking. Cropping comes before the size is chosen: a 100 x 80 crop of a larger
    // picture, with no size given, yields a 100 x 80 texture.
    if (options.crop) {
        // Compared in 64 bits: x + width may exceed the int range.
        if ((long long)options.cropX + options.cropWidth > picture.width ||
            (long long)options.cropY + options.cropHeight > picture.height) {
            return fail(2, "the crop region leaves " + std::string(options.input) + " (" +
                               std::to_string(picture.width) + " x " +
                               std::to_string(picture.height) + ")");
        }
        picture = cropPicture(picture, options.cropX, options.cropY, options.cropWidth,
                              options.cropHeight);
    }
    // Zero means that no size was given.
    int width = options.width != 0 ? options.width : picture.width;
    int height = options.height != 0 ? options.height : picture.height;
    // Sizes from the options are already limited by the parser, so only a picture or crop that
    // keeps its own size can fail here.
    if (width > TEXTURE_MAX_SIDE || height > TEXTURE_MAX_SIDE) {
        return fail(1, std::string(options.input) + " is " + std::to_string(width) + " x " +
                           std::to_string(height) +
                           ", the texture holds at most 128 x 128: give --size or --width/--height");
    }
    Picture resized;
    if (!resizePicture(picture, width, height, resized)) {
        return fail(1, std::string("cannot resize ") + options.input);
    }

    PaletteTexture texture;
    if (!quantisePicture(resized, options.dither, texture, error)) {
        return fail(1, error + " on " + options.input);
    }
    if (!writePaletteTexture(options.output, texture, error)) return fail(1, error);
    // The preview is optional, null when not asked for. It comes after the texture, so if it fails
    // the exit status is 1 although the texture file has been written.
    if (options.preview && !writePreview(options.preview, texture, 2, error)) {
        return fail(1, error);
    }
    printf("make_palette_texture: wrote %s, %d x %d\n", options.output, width, height);
    return 0;
}
