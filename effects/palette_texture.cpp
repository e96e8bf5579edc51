#include "effects/palette_texture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/start.h"

Pixel paletteTexture[PALETTE_TEXTURE_TEXELS];

// File layout: width byte, height byte, 256 x (red, green, blue) 6-bit levels, then
// width x height palette indices, rows top to bottom. Nothing after them is read.
constexpr long PALETTE_FILE_HEADER_BYTES = 2 + 256 * 3;

namespace {
struct TextureFile {
    FILE* file;
    long position;      // bytes read so far
    int width, height;  // 0 until read
};
}  // namespace

// The next byte of the file; stops the program at the end of the file or on a read error
// (a directory in place of the file fails here).
static unsigned readByte(TextureFile& in) {
    const int c = fgetc(in.file);
    if (c != EOF) {
        in.position++;
        return (unsigned)c;
    }
    if (ferror(in.file))
        fatalError("cannot read %s: %s (after %ld bytes)", PALETTE_TEXTURE_FILE, strerror(errno), in.position);
    if (in.height == 0)
        fatalError("%s is truncated: it ends after %ld of the 2 bytes of width and height", PALETTE_TEXTURE_FILE,
                   in.position);
    fatalError("%s is truncated: %d x %d pixels need %ld bytes, the file ends after %ld", PALETTE_TEXTURE_FILE,
               in.width, in.height, PALETTE_FILE_HEADER_BYTES + (long)in.width * in.height, in.position);
}

void loadPaletteTexture() {
    TextureFile in = {fopen(PALETTE_TEXTURE_FILE, "rb"), 0, 0, 0};
    if (!in.file) fatalError("cannot open %s: %s", PALETTE_TEXTURE_FILE, strerror(errno));

    const int width = (int)readByte(in);
    const int height = (int)readByte(in);
    if (width == 0 || height == 0)
        fatalError("%s declares an empty picture (%d x %d pixels)", PALETTE_TEXTURE_FILE, width, height);
    if (width > PALETTE_TEXTURE_SIZE || height > PALETTE_TEXTURE_SIZE)
        fatalError("%s declares %d x %d pixels, more than the %d x %d texture", PALETTE_TEXTURE_FILE, width,
                   height, PALETTE_TEXTURE_SIZE, PALETTE_TEXTURE_SIZE);
    in.width = width;
    in.height = height;
    // Texels the file does not cover are black, also when a file is loaded a second time.
    memset(paletteTexture, 0, sizeof(paletteTexture));

    Pixel palette[256];
    for (Pixel& entry : palette) {
        const unsigned red = readByte(in);
        const unsigned green = readByte(in);
        const unsigned blue = readByte(in);
        entry = paletteColour(red, green, blue);
    }
    // width, height <= 128 and an index is one byte: every write and look-up is in range.
    for (int i = 0; i < height; i++)
        for (int j = 0; j < width; j++) paletteTexture[i * PALETTE_TEXTURE_SIZE + j] = palette[readByte(in)];
    fclose(in.file);
}
