/*
 * Turns the command line into a ConverterOptions in one pass over the arguments, then checks what
 * depends on several of them: how the sizes combine and whether both file names are there. Options
 * and file names may come in any order. On failure the function returns false with a message in
 * error, and the options may be partly filled in. The stored file names point into argv and are
 * not copied.
 */
#include "converters/palette_texture/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "converters/palette_texture/texture_file.h"

const char CONVERTER_USAGE[] =
    "usage: make_palette_texture [options] INPUT OUTPUT\n"
    "Turns a picture (PNG, JPEG, BMP, TGA, GIF, ...) into a palette texture file:\n"
    "a width and a height byte, 256 palette entries of 6-bit red, green, blue levels,\n"
    "then one palette index per pixel; at most 128 x 128 pixels.\n"
    "\n"
    "  --size N            resize to N x N (1 .. 128)\n"
    "  --width W --height H\n"
    "                      resize to W x H (each 1 .. 128)\n"
    "                      without a size the picture keeps its own, which must fit\n"
    "  --crop X,Y,W,H      first cut out this region of the picture\n"
    "  --dither D          error diffusion from 0 (none) to 1 (full, the default)\n"
    "  --preview FILE.png  also write the result as the benchmark shows it, tiled 2 x 2\n"
    "  --help              show this text\n"
    "\n"
    "Resizing wraps around the edges, as the texture does on screen.\n";

// A whole decimal number within [low, high]; nothing may follow it.
static bool parseInt(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    long parsed = strtol(text, &end, 10);
    // end == text catches text without digits, and *end catches a tail such as the x in 12x. On
    // failure value keeps what it held.
    if (end == text || *end != '\0' || errno != 0 || parsed < low || parsed > high) return false;
    value = (int)parsed;
    return true;
}

static bool parseCrop(const char* text, ConverterOptions& options) {
    int* fields[4] = {&options.cropX, &options.cropY, &options.cropWidth, &options.cropHeight};
    std::string rest = text;
    for (int i = 0; i < 4; i++) {
        size_t comma = rest.find(',');
        // The first three fields must be followed by a comma and the last must not: 1,2,3 fails at
        // the third field, 1,2,3,4,5 at the fourth.
        if ((i < 3) != (comma != std::string::npos)) return false;
        std::string field = rest.substr(0, comma);
        int low = i < 2 ? 0 : 1;
        // The cap keeps each field within int, but an offset plus a size can still reach 2^31, so
        // their sum needs a wider type.
        if (!parseInt(field.c_str(), low, 1 << 30, *fields[i])) return false;
        rest = i < 3 ? rest.substr(comma + 1) : "";
    }
    return true;
}

bool parseConverterOptions(int argc, char** argv, ConverterOptions& options, std::string& error) {
    int size = 0;
    const char* positional[2] = {nullptr, nullptr};
    int positionals = 0;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            // Returns before the final checks, so the input and output may still be unset; the
            // caller must test help first. A bad argument before this one is still reported as an
            // error.
            options.help = true;
            return true;
        }
        bool takesValue = strcmp(arg, "--size") == 0 || strcmp(arg, "--width") == 0 ||
                          strcmp(arg, "--height") == 0 || strcmp(arg, "--crop") == 0 ||
                          strcmp(arg, "--dither") == 0 || strcmp(arg, "--preview") == 0;
        if (takesValue) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            // The next argument is taken as the value even if it starts with a dash, so --width -5
            // is reported as a bad value and not as an unknown option.
            const char* value = argv[++i];
            bool ok = true;
            if (strcmp(arg, "--size") == 0) {
                ok = parseInt(value, 1, TEXTURE_MAX_SIDE, size);
            } else if (strcmp(arg, "--width") == 0) {
                ok = parseInt(value, 1, TEXTURE_MAX_SIDE, options.width);
            } else if (strcmp(arg, "--height") == 0) {
                ok = parseInt(value, 1, TEXTURE_MAX_SIDE, options.height);
            } else if (strcmp(arg, "--crop") == 0) {
                ok = options.crop = parseCrop(value, options);
            } else if (strcmp(arg, "--dither") == 0) {
                char* end = nullptr;
                options.dither = strtof(value, &end);
                // A NaN fails both comparisons and is rejected along with values outside 0 to 1.
                ok = end != value && *end == '\0' && options.dither >= 0.0f &&
                     options.dither <= 1.0f;
            } else {
                options.preview = value;
            }
            if (!ok) {
                error = std::string("bad value for ") + arg + ": '" + value + "'";
                return false;
            }
        } else if (arg[0] == '-' && arg[1] != '\0') {
            error = std::string("unknown option '") + arg + "'";
            return false;
        } else {
            if (positionals == 2) {
                error = std::string("unexpected argument '") + arg + "'";
                return false;
            }
            // A lone dash also lands here and counts as a file name.
            positional[positionals++] = arg;
        }
    }
    // Kept apart from width and height until now, so that a conflict is found whichever option
    // came first.
    if (size != 0) {
        if (options.width != 0 || options.height != 0) {
            error = "give either --size or --width and --height";
            return false;
        }
        options.width = options.height = size;
    }
    // The parser accepts no size below 1, so 0 can only mean that the option was absent.
    if ((options.width == 0) != (options.height == 0)) {
        error = "--width and --height go together";
        return false;
    }
    if (positionals != 2) {
        error = "an input and an output file are needed";
        return false;
    }
    options.input = positional[0];
    options.output = positional[1];
    return true;
}
