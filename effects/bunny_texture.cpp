// The glow is computed at compile time in integers only, so every compiler and target
// carries the same bits and no host tool is needed to make it.
#include "effects/bunny_texture.h"

#include <cstdint>

namespace {

constexpr uint32_t integerSquareRoot(uint32_t n) {
    uint32_t root = 0;
    for (uint32_t bit = 1u << 30; bit != 0; bit >>= 2) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return root;
}
static_assert(integerSquareRoot(0) == 0 && integerSquareRoot(15) == 3 && integerSquareRoot(16) == 4 &&
                  integerSquareRoot(4096u << 16) == 16384,
              "square root rounds down");

struct Colour {
    int32_t r, g, b;  // 0 .. 255
};

// Colour stops along the radius, radius in 1/256 of the rim radius.
struct Stop {
    int32_t at;
    Colour colour;
};
constexpr Stop GLOW[] = {
    {0, {255, 255, 255}},    // white centre
    {40, {236, 240, 255}},   // still nearly white
    {90, {150, 176, 255}},   // pale blue
    {140, {64, 80, 232}},    // blue
    {190, {112, 40, 176}},   // violet
    {230, {40, 8, 64}},      // dark violet
    {256, {0, 0, 0}},        // black rim and beyond
};
constexpr int GLOW_STOPS = sizeof(GLOW) / sizeof(GLOW[0]);

constexpr int32_t mix(int32_t a, int32_t b, int32_t weight, int32_t span) { return a + (b - a) * weight / span; }

constexpr Colour glowAt(int32_t radius) {
    if (radius >= GLOW[GLOW_STOPS - 1].at) return GLOW[GLOW_STOPS - 1].colour;
    int i = 0;
    while (GLOW[i + 1].at <= radius) i++;
    const Stop& from = GLOW[i];
    const Stop& to = GLOW[i + 1];
    int32_t weight = radius - from.at, span = to.at - from.at;
    return {mix(from.colour.r, to.colour.r, weight, span), mix(from.colour.g, to.colour.g, weight, span),
            mix(from.colour.b, to.colour.b, weight, span)};
}

constexpr std::array<Pixel, BUNNY_TEXTURE_PIXELS> makeGlow() {
    std::array<Pixel, BUNNY_TEXTURE_PIXELS> texels{};
    for (int y = 0; y < BUNNY_TEXTURE_SIZE; y++) {
        for (int x = 0; x < BUNNY_TEXTURE_SIZE; x++) {
            // Texel centres in half-texel units: -63 .. 63 around the middle of the square,
            // so the picture is symmetric; the rim circle touches the square's sides.
            int32_t dx = 2 * x - (BUNNY_TEXTURE_SIZE - 1), dy = 2 * y - (BUNNY_TEXTURE_SIZE - 1);
            uint32_t distanceSquared = (uint32_t)(dx * dx + dy * dy);
            // sqrt(d^2 << 16) is the distance x 256; the rim radius is 64 half-texels.
            int32_t radius = (int32_t)(integerSquareRoot(distanceSquared << 16) / BUNNY_TEXTURE_SIZE);
            Colour c = glowAt(radius);
            texels[y * BUNNY_TEXTURE_SIZE + x] = rgb565FromRgb8((unsigned)c.r, (unsigned)c.g, (unsigned)c.b);
        }
    }
    return texels;
}

}  // namespace

constexpr std::array<Pixel, BUNNY_TEXTURE_PIXELS> bunnyTexture = makeGlow();
