// Fuzz target: the palette image reader on arbitrary bytes, into a texture of exactly
// 128 x 128 texels on the heap, so that the address sanitizer sees any write beyond it.
#include <cstring>
#include <string>

#include "effects/palette_texture.h"
#include "fuzz/fuzz_input.h"

namespace {

constexpr size_t PALETTE_BYTES = 2 + 256 * 3;
constexpr Pixel UNWRITTEN = 0xA5A5;  // fills the texture first, to show which texels were written

// Whether the bytes are a valid palette image; if not, a phrase the reader's message must
// contain, with the sizes it must report.
struct Verdict {
    bool valid;
    std::string problem;
};

Verdict judge(const uint8_t* data, size_t size) {
    if (size < 2) return {false, "is truncated: it ends after " + std::to_string(size) + " of the 2 bytes"};
    const int width = data[0], height = data[1];
    const std::string declared = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width == 0 || height == 0) return {false, "declares an empty picture (" + declared + ")"};
    if (width > 128 || height > 128) return {false, "declares " + declared + ", more than the 128 x 128 texture"};
    const size_t needed = PALETTE_BYTES + (size_t)width * height;
    if (size < needed)
        return {false, declared + " need " + std::to_string(needed) + " bytes, the file ends after " +
                           std::to_string(size)};
    return {true, ""};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = inputFile(data, size);
    Pixel* texture = new Pixel[PALETTE_TEXTURE_TEXELS];
    for (int i = 0; i < PALETTE_TEXTURE_TEXELS; i++) texture[i] = UNWRITTEN;
    const int freeDescriptor = lowestFreeDescriptor();
    LoadFailure failure;
    const bool loaded = readPaletteTexture(path, texture, failure);
    REQUIRE(lowestFreeDescriptor() == freeDescriptor, "the palette image was left open");

    const Verdict verdict = judge(data, size);
    if (!loaded) {
        REQUIRE(!verdict.valid, "a valid palette image of %zu bytes was refused: %s", size, failure.message);
        const std::string message = failure.message;
        REQUIRE(message.rfind(path, 0) == 0 && message.find(verdict.problem) != std::string::npos,
                "the message \"%s\" does not begin with the file and name \"%s\"", failure.message,
                verdict.problem.c_str());
        // A bad header is refused before the texture is touched.
        if (size >= 2 && verdict.problem.rfind("declares", 0) == 0)
            for (int i = 0; i < PALETTE_TEXTURE_TEXELS; i++)
                REQUIRE(texture[i] == UNWRITTEN, "a refused header wrote texel %d", i);
    } else {
        REQUIRE(verdict.valid, "an invalid palette image (%s) was read", verdict.problem.c_str());
        const int width = data[0], height = data[1];
        for (int row = 0; row < PALETTE_TEXTURE_SIZE; row++)
            for (int column = 0; column < PALETTE_TEXTURE_SIZE; column++) {
                Pixel expected = 0;  // black where the file has no pixel
                if (column < width && row < height) {
                    const uint8_t* level = data + 2 + 3 * data[PALETTE_BYTES + row * width + column];
                    expected = paletteColour(level[0], level[1], level[2]);
                }
                REQUIRE(texture[row * PALETTE_TEXTURE_SIZE + column] == expected,
                        "texel (%d, %d) of a %d x %d image is %#x, not %#x", column, row, width, height,
                        texture[row * PALETTE_TEXTURE_SIZE + column], expected);
            }
    }
    delete[] texture;
    return 0;
}
