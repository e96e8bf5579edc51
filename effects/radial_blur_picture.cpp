#include "effects/radial_blur_picture.h"

#include <cstdint>

#include "platform/fixed_point.h"

// The picture is computed by the compiler from the integer generator below: the same bits on
// every architecture, no libm, no build-time tool. Channels are 8-bit integers; fractions
// are 16.16 (FIXED16_ONE is 1.0) unless a comment says otherwise.

namespace {

constexpr int WIDTH = RADIAL_BLUR_PICTURE_WIDTH;
constexpr int ROWS = RADIAL_BLUR_PICTURE_ROWS;

// The generated pixels. A plain array in a struct: the compiler evaluates element writes to it
// much faster than through std::array's operator[].
struct PictureData {
    Pixel pixels[RADIAL_BLUR_PICTURE_PIXELS];
};

struct Rgb {
    int r, g, b;  // 0 .. 255
};

// a + (b - a) t, t a fraction.
constexpr int mixInt(int a, int b, int t) { return a + (int)(((int64_t)(b - a) * t) >> FIXED16_SHIFT); }
constexpr Rgb mixRgb(Rgb a, Rgb b, int t) { return {mixInt(a.r, b.r, t), mixInt(a.g, b.g, t), mixInt(a.b, b.b, t)}; }

// Ordered dithering (4 x 4 Bayer, 0 .. 15) before the 8-bit channels are cut to 5/6/5 bits.
constexpr int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

constexpr Pixel toPixel(Rgb c, int x, int row) {
    const int d = BAYER[row & 3][x & 3];
    const int r = c.r + d / 2, g = c.g + d / 4, b = c.b + d / 2;
    return rgb565FromRgb8(r > 255 ? 255 : r, g > 255 ? 255 : g, b > 255 ? 255 : b);
}

#if defined(BENCH_PROFILE_HANDHELD)

constexpr int clampFraction(int v) { return v < 0 ? 0 : v > FIXED16_ONE ? FIXED16_ONE : v; }

// An integer hash (xorshift-multiply finaliser) for the noise lattice.
constexpr uint32_t mix32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// A lattice value, 0 .. 65535.
constexpr int lattice(int ix, int iy, uint32_t seed) {
    return (int)(mix32((uint32_t)ix * 0x9E3779B1u ^ mix32((uint32_t)iy * 0x85EBCA77u + seed)) >> 16);
}

// 3t^2 - 2t^3 of a fraction.
constexpr int smoothStep(int t) {
    const int64_t f = t;
    return (int)((f * f * (3 * (int64_t)FIXED16_ONE - 2 * f)) >> 32);
}

// Value noise: random lattice values at the corners of cells, blended with a smooth step.
// Across, it repeats every picture width, as the picture does on the screen.
//
// 2D noise is made a row at a time: per octave, the lattice rows above and below the
// picture row are blended once per lattice column, then each pixel blends its two columns.
// Constant evaluation is slow, so the per-pixel part is kept to one blend per octave.
constexpr int OCTAVES = 4;
constexpr int OCTAVE_WEIGHTS[OCTAVES] = {400, 220, 121, 66};  // each a little over half the last
constexpr int OCTAVE_WEIGHT_SUM = 400 + 220 + 121 + 66;
constexpr int NOISE_MAX_COLUMNS = 64;  // lattice columns an octave may have (cells of 4 pixels)

// Row y of fractal noise, 0 .. 65535 per pixel, with cells of cellWidth x cellHeight pixels
// at the coarsest octave, halving with each octave.
constexpr void noiseRow(int cellWidth, int cellHeight, uint32_t seed, int y, int (&out)[WIDTH]) {
    for (int x = 0; x < WIDTH; x++) out[x] = 0;
    for (int o = 0; o < OCTAVES; o++) {
        const int w = cellWidth >> o, h = cellHeight >> o, columns = WIDTH / w;
        const int iy = y / h, wy = smoothStep(y % h * FIXED16_ONE / h);
        const uint32_t octaveSeed = seed + 977u * (uint32_t)o;
        int line[NOISE_MAX_COLUMNS + 1] = {};
        for (int ix = 0; ix < columns; ix++)
            line[ix] = mixInt(lattice(ix, iy, octaveSeed), lattice(ix, iy + 1, octaveSeed), wy) * OCTAVE_WEIGHTS[o];
        line[columns] = line[0];
        int weight[WIDTH] = {};  // blend weight across one cell
        for (int k = 0; k < w; k++) weight[k] = smoothStep(k * FIXED16_ONE / w);
        for (int ix = 0, x = 0; ix < columns; ix++) {
            const int left = line[ix], difference = line[ix + 1] - line[ix];
            for (int k = 0; k < w; k++, x++) out[x] += left + (int)(((int64_t)difference * weight[k]) >> FIXED16_SHIFT);
        }
    }
    for (int x = 0; x < WIDTH; x++) out[x] /= OCTAVE_WEIGHT_SUM;
}

// 1D fractal noise across the picture: cells of cellWidth pixels at the coarsest of
// octaves octaves, each of half the amplitude of the one before. 0 .. 65535.
constexpr int lineNoise(int x, int cellWidth, int octaves, uint32_t seed) {
    int sum = 0, weight = 0, amplitude = 1 << 10;
    for (int o = 0; o < octaves; o++, cellWidth >>= 1, amplitude >>= 1) {
        const int columns = WIDTH / cellWidth, ix = x / cellWidth;
        const int t = smoothStep(x % cellWidth * FIXED16_ONE / cellWidth);
        const uint32_t octaveSeed = seed + 131u * (uint32_t)o;
        sum += mixInt(lattice(ix, 0, octaveSeed), lattice((ix + 1) % columns, 0, octaveSeed), t) * amplitude;
        weight += amplitude;
    }
    return sum / weight;
}

// A sunset: an indigo-to-orange sky, a low sun, bands of dark clouds with glowing edges,
// a hazy far ridge and a near-black mountain ridge in front. Rows counted from the top.
struct SkyStop {
    int row;
    Rgb colour;
};
constexpr SkyStop SKY[] = {{0, {14, 8, 40}},      {50, {40, 18, 80}},     {95, {112, 34, 104}},
                           {130, {192, 60, 86}},  {155, {236, 110, 58}}, {175, {250, 158, 66}},
                           {195, {255, 200, 104}}, {255, {255, 220, 150}}};

constexpr Rgb skyColour(int row) {
    int s = 0;
    while (SKY[s + 1].row < row) s++;
    const int t = (row - SKY[s].row) * FIXED16_ONE / (SKY[s + 1].row - SKY[s].row);
    return mixRgb(SKY[s].colour, SKY[s + 1].colour, t);
}

constexpr int SUN_X = 148, SUN_Y = 158, SUN_RADIUS = 16, GLOW_RADIUS = 110;
constexpr int CLOUD_TOP = 12, CLOUD_BOTTOM = 172;  // rows that can hold cloud

// Ridge lines: the row of the top of each ridge per column; peaks sharpened by folding the
// noise about its middle.
constexpr int ridgeRow(int x, int base, int height, int cellWidth, uint32_t seed) {
    const int n = lineNoise(x, cellWidth, 6, seed);
    const int fold = FIXED16_ONE - 2 * (n > FIXED16_ONE / 2 ? n - FIXED16_ONE / 2 : FIXED16_ONE / 2 - n);  // 1 at n = 0.5
    return base - (int)(((int64_t)(n + 2 * fold) / 3 * height) >> FIXED16_SHIFT);
}

// Cloud density is quantised to this many steps; each row mixes its cloud colours once per step.
constexpr int CLOUD_STEPS = 32;

constexpr PictureData generatePicture() {
    int farRidge[WIDTH] = {}, nearRidge[WIDTH] = {};
    for (int x = 0; x < WIDTH; x++) {
        farRidge[x] = ridgeRow(x, 214, 46, 64, 777u);
        nearRidge[x] = ridgeRow(x, 250, 58, 128, 4242u);
    }
    PictureData picture{};
    int density[WIDTH] = {};
    for (int stored = 0; stored < ROWS; stored++) {
        const int row = ROWS - 1 - stored;  // stored bottom row first
        const Rgb sky = skyColour(row);
        const Rgb far = mixRgb({96, 42, 86}, {56, 24, 58}, clampFraction((row - 150) * FIXED16_ONE / 80));
        const Rgb near = mixRgb({30, 13, 36}, {8, 4, 12}, clampFraction((row - 185) * FIXED16_ONE / 60));
        Pixel farPixel[4] = {}, nearPixel[4] = {};
        for (int d = 0; d < 4; d++) {
            farPixel[d] = toPixel(far, d, row);
            nearPixel[d] = toPixel(near, d, row);
        }

        // Clouds: dark bodies with edges glowing in the light of the sky, densest in the
        // middle of the sky and thinning out above and toward the horizon.
        const bool cloudy = row > CLOUD_TOP && row < CLOUD_BOTTOM;
        Rgb cloud[CLOUD_STEPS + 1] = {};
        if (cloudy) {
            const Rgb dark = mixRgb({30, 16, 42}, {84, 34, 56}, clampFraction((row - 30) * FIXED16_ONE / 140));
            const Rgb glow = mixRgb({150, 60, 110}, {255, 150, 80}, clampFraction((row - 40) * FIXED16_ONE / 120));
            for (int step = 0; step <= CLOUD_STEPS; step++) {
                const int t = step * (FIXED16_ONE / CLOUD_STEPS);
                const int edge = (int)(((int64_t)t * (FIXED16_ONE - t)) >> 14);  // 1 at half density
                cloud[step] = mixRgb(mixRgb(sky, glow, edge / 3), dark, t);
            }
            const int band = row < 90 ? clampFraction((row - CLOUD_TOP) * FIXED16_ONE / 78)
                                      : clampFraction((CLOUD_BOTTOM - row) * FIXED16_ONE / 82);
            const int threshold = FIXED16_ONE * 62 / 100 - band / 5;
            noiseRow(128, 24, 12345u, row, density);
            for (int x = 0; x < WIDTH; x++) {
                const int d = (density[x] - threshold) * 7 / (FIXED16_ONE / CLOUD_STEPS);
                density[x] = d < 0 ? 0 : d > CLOUD_STEPS ? CLOUD_STEPS : d;
            }
        }

        const int dy = row - SUN_Y;
        for (int x = 0; x < WIDTH; x++) {
            Pixel p = 0;
            if (row >= nearRidge[x]) {
                p = nearPixel[x & 3];
            } else if (row >= farRidge[x]) {
                p = farPixel[x & 3];
            } else {
                Rgb c = cloudy ? cloud[density[x]] : sky;
                // The sun's disc, and its glow over sky and clouds: (1 - d^2 / R^2)^2, fading
                // smoothly to nothing at R.
                const int dx = x - SUN_X, d2 = dx * dx + dy * dy;
                if (d2 <= SUN_RADIUS * SUN_RADIUS && (!cloudy || density[x] < CLOUD_STEPS / 2)) {
                    c = {255, 246, 204};
                } else if (d2 < GLOW_RADIUS * GLOW_RADIUS) {
                    const int t = (GLOW_RADIUS * GLOW_RADIUS - d2) * 256 / (GLOW_RADIUS * GLOW_RADIUS);  // 0 .. 256
                    // Dense cloud lets half of it through.
                    const int cover = cloudy ? density[x] : 0;
                    c = mixRgb(c, {255, 230, 160}, t * t * 3 / 4 * (2 * CLOUD_STEPS - cover) / (2 * CLOUD_STEPS));
                }
                p = toPixel(c, x, row);
            }
            picture.pixels[stored * WIDTH + x] = p;
        }
    }
    return picture;
}

#elif defined(BENCH_PROFILE_DESKTOP)

// A regular grid of framed rectangles: 4 x 10 cells of 64 x 50 pixels, each a rectangle with
// a bevelled light frame around a green-to-blue diagonal gradient, on a dark blue ground.
constexpr int CELL_WIDTH = 64, CELL_HEIGHT = 50, GAP = 3, FRAME = 4;
static_assert(WIDTH % CELL_WIDTH == 0 && ROWS % CELL_HEIGHT == 0, "whole cells across and down");

constexpr Rgb gridPixel(int x, int row) {
    const int cx = x % CELL_WIDTH, cy = row % CELL_HEIGHT;
    const int left = cx - GAP, top = cy - GAP;  // inside the rectangle from 0
    const int width = CELL_WIDTH - 2 * GAP, height = CELL_HEIGHT - 2 * GAP;
    if (left < 0 || top < 0 || left >= width || top >= height) return {10, 18, 40};
    const int right = width - 1 - left, bottom = height - 1 - top;
    const int border = left < top ? (left < right ? (left < bottom ? left : bottom) : (right < bottom ? right : bottom))
                                  : (top < right ? (top < bottom ? top : bottom) : (right < bottom ? right : bottom));
    if (border < FRAME) {
        // Light from the top left: the top and left sides bright, the others shaded.
        const bool lit = (border == top || border == left) && !(border == bottom || border == right);
        return lit ? Rgb{196, 240, 220} : Rgb{36, 104, 112};
    }
    if (border == FRAME) return {6, 30, 36};
    const int t = (left + top - 2 * FRAME) * FIXED16_ONE / (width + height - 4 * FRAME);
    return mixRgb({52, 206, 84}, {34, 82, 222}, t);
}

constexpr PictureData generatePicture() {
    PictureData picture{};
    for (int stored = 0; stored < ROWS; stored++) {
        const int row = ROWS - 1 - stored;  // stored bottom row first
        for (int x = 0; x < WIDTH; x++) picture.pixels[stored * WIDTH + x] = toPixel(gridPixel(x, row), x, row);
    }
    return picture;
}

#else
#error "unknown build profile"
#endif

// constexpr: evaluated by the compiler, an error if it could not be.
constexpr PictureData pictureData = generatePicture();

}  // namespace

const Pixel (&radialBlurPicture)[RADIAL_BLUR_PICTURE_PIXELS] = pictureData.pixels;
