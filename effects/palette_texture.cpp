#include "effects/palette_texture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/data_file.h"

Pixel paletteTexture[PALETTE_TEXTURE_TEXELS];

// File layout: width byte, height byte, 256 x (red, green, blue) 6-bit levels, then
// width x height palette indices, rows top to bottom. Nothing after them is read.
constexpr long PALETTE_FILE_HEADER_BYTES = 2 + 256 * 3;

namespace {
struct TextureFile {
    FILE* file;
    const char* path;
    LoadFailure& failure;
    long position;      // bytes read so far
    int width, height;  // 0 until read
};
}  // namespace

// The next byte of the file into byte; false at the end of the file or on a read error
// (a directory in place of the file fails here).
static bool readByte(TextureFile& in, unsigned& byte) {
    const int c = fgetc(in.file);
    if (c != EOF) {
        in.position++;
        byte = (unsigned)c;
        return true;
    }
    if (ferror(in.file))
        return failLoad(in.failure, "cannot read %s: %s (after %ld bytes)", in.path, strerror(errno), in.position);
    if (in.height == 0)
        return failLoad(in.failure, "%s is truncated: it ends after %ld of the 2 bytes of width and height", in.path,
                        in.position);
    return failLoad(in.failure, "%s is truncated: %d x %d pixels need %ld bytes, the file ends after %ld", in.path,
                    in.width, in.height, PALETTE_FILE_HEADER_BYTES + (long)in.width * in.height, in.position);
}

// Everything after opening; stops at the first fault.
static bool readTexture(TextureFile& in, Pixel* texture) {
    unsigned width = 0, height = 0;
    if (!readByte(in, width) || !readByte(in, height)) return false;
    if (width == 0 || height == 0)
        return failLoad(in.failure, "%s declares an empty picture (%u x %u pixels)", in.path, width, height);
    if (width > PALETTE_TEXTURE_SIZE || height > PALETTE_TEXTURE_SIZE)
        return failLoad(in.failure, "%s declares %u x %u pixels, more than the %d x %d texture", in.path, width,
                        height, PALETTE_TEXTURE_SIZE, PALETTE_TEXTURE_SIZE);
    in.width = (int)width;
    in.height = (int)height;
    // Texels the file does not cover are black, also when a file is loaded a second time.
    memset(texture, 0, PALETTE_TEXTURE_TEXELS * sizeof(Pixel));

    Pixel palette[256];
    for (Pixel& entry : palette) {
        unsigned red = 0, green = 0, blue = 0;
        if (!readByte(in, red) || !readByte(in, green) || !readByte(in, blue)) return false;
        entry = paletteColour(red, green, blue);
    }
    // width, height <= 128 and an index is one byte: every write and look-up is in range.
    for (int i = 0; i < in.height; i++)
        for (int j = 0; j < in.width; j++) {
            unsigned index = 0;
            if (!readByte(in, index)) return false;
            texture[i * PALETTE_TEXTURE_SIZE + j] = palette[index];
        }
    return true;
}

bool readPaletteTexture(const char* path, Pixel* texture, LoadFailure& failure) {
    const char* notRegular = nullptr;
    TextureFile in = {openDataFile(path, notRegular), path, failure, 0, 0, 0};
    if (notRegular) return failLoad(failure, "%s is not a regular file (%s)", path, notRegular);
    if (!in.file) return failLoad(failure, "cannot open %s: %s", path, strerror(errno));
    const bool complete = readTexture(in, texture);
    fclose(in.file);
    return complete;
}

bool loadPaletteTexture(LoadFailure& failure) {
    return readPaletteTexture(PALETTE_TEXTURE_FILE, paletteTexture, failure);
}
