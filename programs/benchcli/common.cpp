/*
 * Shared helpers for a command-line tool: messages that end the process, text cleaning, name and
 * count parsing, data file lookup, start-up of the tests, and picture checksums and files. Text
 * from outside goes through printable before it reaches a message, and both text cleaners rest on
 * one UTF-8 decoder. Order matters around prepareTests: it may change the current directory, so
 * relative paths must be made absolute and checked against the data files before it runs.
 */
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/start.h"
#include "bench/schedule.h"
#include "platform/surface_bmp.h"
#include "effects/bunny.h"
#include "effects/bunny_texture.h"
#include "effects/palette_texture.h"
#include "effects/radial_blur_picture.h"
#include "programs/benchcli/cli.h"
#include "programs/benchcli/output_file.h"
#include "text/font.h"

const char* programName = "benchcli";

// Ends the process with status 2, which marks a wrong command line; failure uses 1 for work that
// went wrong. Neither returns, so callers need no path after them.
void usageError(const char* command, const char* format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(stderr, "%s %s: ", programName, command);
    vfprintf(stderr, format, args);
    fprintf(stderr, "\n(see %s %s --help)\n", programName, command);
    va_end(args);
    exit(2);
}

void failure(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(stderr, "%s: ", programName);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    // SDL_Quit may be called even where SDL was never started, so failures before prepareTests can
    // come through here too.
    SDL_Quit();
    exit(1);
}

// The length of the well-formed UTF-8 sequence that starts text[i] (no overlong forms, no
// surrogates, nothing above U+10FFFF), with its code point; 0 when none starts there.
static size_t utf8SequenceAt(const std::string& text, size_t i, uint32_t& codePoint) {
    unsigned char lead = (unsigned char)text[i];
    size_t length;
    uint32_t lowest;
    // Leads 0x80 to 0xC1 fall through to the refusal: they are continuation bytes, or could only
    // start overlong forms. 0xF5 and above would pass U+10FFFF.
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, lowest = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, lowest = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, lowest = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read; i is
    // below size(), so the subtraction cannot wrap.
    if (text.size() - i < length) return 0;
    for (size_t k = 1; k < length; k++) {
        unsigned char next = (unsigned char)text[i + k];
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    // The lead's range alone lets some bad forms by: E0 80 80 decodes to 0, below 0x800, and F4 90
    // 80 80 to 0x110000.
    if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

std::string validUtf8(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint;
        size_t length = utf8SequenceAt(text, i, codePoint);
        if (length) {
            out.append(text, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
            // Moving on by one byte lets a good sequence right after a bad byte survive; a cut-off
            // E2 82 becomes two replacement characters.
            i++;
        }
    }
    return out;
}

std::string printable(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        uint32_t codePoint;
        size_t length = utf8SequenceAt(text, i, codePoint);
        // C0 and C1 controls and DEL steer a terminal; a byte outside UTF-8 may be read as one.
        bool shown = length && codePoint >= 32 && codePoint != 127 && !(codePoint >= 0x80 && codePoint < 0xA0);
        if (shown) {
            out.append(text, i, length);
        } else {
            // A control character is escaped byte by byte, so U+0085 prints as \xc2\x85; a byte
            // that starts no sequence is escaped alone.
            for (size_t k = 0; k < (length ? length : 1); k++) {
                char escaped[8];
                snprintf(escaped, sizeof escaped, "\\x%02x", (unsigned char)text[i + k]);
                out += escaped;
            }
        }
        i += length ? length : 1;
    }
    return out;
}

static std::string normalisedName(const std::string& name) {
    std::string out;
    // The cast keeps bytes above 0x7F from reaching tolower as negative values, which it does not
    // accept.
    for (char c : name) out += c == '-' || c == '_' ? ' ' : (char)tolower((unsigned char)c);
    return out;
}

int32_t parseCount(const std::string& text) {
    // Ten digits hold INT32_MAX and cannot overflow the long long; 2147483648 gets through the
    // loop and is refused at the end.
    if (text.empty() || text.size() > 10) return -1;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value > INT32_MAX ? -1 : (int32_t)value;
}

int findTest(const std::string& name) {
    int32_t index = parseCount(name);
    // Text that parses as a count is taken as an index alone: out of range it gives -1 and is not
    // tried as a name.
    if (index >= 0) return index < TEST_COUNT ? index : -1;
    for (int t = 0; t < TEST_COUNT; t++)
        if (normalisedName(name) == normalisedName(testTable[t].name)) return t;
    return -1;
}

const BuiltInPicture* findBuiltInPicture(const std::string& name) {
    // Static, so the pointer returned stays valid after the call. These names must match exactly,
    // unlike the tests' names.
    static const BuiltInPicture PICTURES[] = {
        {"picture", radialBlurPicture, RADIAL_BLUR_PICTURE_WIDTH, RADIAL_BLUR_PICTURE_ROWS, true},
        {"texture", bunnyTexture.data(), BUNNY_TEXTURE_SIZE, BUNNY_TEXTURE_SIZE, false},
        {"palette-texture", paletteTexture, PALETTE_TEXTURE_SIZE, PALETTE_TEXTURE_SIZE, false},
    };
    for (const BuiltInPicture& p : PICTURES)
        if (name == p.name) return &p;
    return nullptr;
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) failure("cannot read the current directory: %s", strerror(errno));
    return std::string(cwd) + "/" + path;
}

// A data file's name without the "./" its reader opens it by.
static std::string dataFileName(const char* path) {
    std::string name = path;
    if (name.compare(0, 2, "./") == 0) name.erase(0, 2);
    return name;
}

// Whether the folder ("" for the current directory) holds one of the data files, by any kind
// of entry: one that cannot be used is reported by its reader.
static bool holdsDataFile(const std::string& folder) {
    for (const char* name : {PALETTE_TEXTURE_FILE, BUNNY_MODEL_PATH}) {
        std::string path = folder.empty() ? std::string(name) : folder + "/" + dataFileName(name);
        struct stat info;
        // lstat does not follow links, so even a link to nowhere counts as present.
        if (lstat(path.c_str(), &info) == 0) return true;
    }
    return false;
}

std::string dataFolder(const std::string& given) {
    if (!given.empty()) return given;
    if (holdsDataFile("")) return "";
    if (holdsDataFile(BENCH_INSTALLED_DATA_DIR)) return BENCH_INSTALLED_DATA_DIR;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) failure("cannot read the current directory: %s", strerror(errno));
    failure("no data files (%s, %s) in the current directory (%s) nor in %s; give their folder "
            "with --data DIR",
            dataFileName(PALETTE_TEXTURE_FILE).c_str(), dataFileName(BUNNY_MODEL_PATH).c_str(),
            printable(cwd).c_str(), BENCH_INSTALLED_DATA_DIR);
}

void checkNotDataFile(const char* command, const char* option, const std::string& path, const std::string& dataDir) {
    for (const char* name : {PALETTE_TEXTURE_FILE, BUNNY_MODEL_PATH}) {
        // A relative dataDir is resolved against the directory current now, so this must run
        // before prepareTests enters that folder.
        std::string data = absolutePath((dataDir.empty() ? std::string(".") : dataDir) + "/" + dataFileName(name));
        if (sameFile(path, data))
            usageError(command, "%s %s is the data file %s; give another name", option, printable(path).c_str(),
                       printable(data).c_str());
    }
}

void prepareTests(const std::string& dataDir, bool window) {
    setupTestTable();
    // The folder is entered before anything is loaded, because the loaders open their files by
    // relative names.
    if (!dataDir.empty() && chdir(dataDir.c_str()) != 0)
        failure("cannot use data directory %s: %s", printable(dataDir).c_str(), strerror(errno));
    if (window) {
        initVideo();  // SDL, the profile's video mode, glyphs and every test's data
        return;
    }
    buildGlyphMasks();
    initAssets();
}

uint32_t pictureCrc32(const Pixel* pixels, size_t count) {
    static uint32_t table[256];
    // Entry 1 tells whether the table is built: it is never 0 once filled, while entry 0 always
    // is.
    if (!table[1])
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; i++) {
        // Low byte first, whatever the host's byte order, so recorded values hold on every
        // machine. With no pixels the result is 0.
        crc = table[(crc ^ (pixels[i] & 0xFF)) & 0xFF] ^ (crc >> 8);
        crc = table[(crc ^ (pixels[i] >> 8)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

void savePictureBmp(const std::string& path, const Pixel* pixels, int width, int height) {
    // The surface borrows the pixels without copying them, as packed rows of 5-6-5 colour (width *
    // 2 bytes each); freeing it leaves them to the caller.
    SDL_Surface* surface = SDL_CreateRGBSurfaceFrom((void*)pixels, width, height, 16, width * 2, 0xF800,
                                                    0x07E0, 0x001F, 0);
    if (!surface) failure("cannot make a picture for %s: %s", printable(path).c_str(), SDL_GetError());
    std::vector<uint8_t> bytes;
    bool made = surfaceBmpBytes(surface, bytes);
    SDL_FreeSurface(surface);
    if (!made) failure("cannot make a picture for %s: %s", printable(path).c_str(), SDL_GetError());
    writeWholeFile(path, std::string(bytes.begin(), bytes.end()));
}

void savePictureRaw(const std::string& path, const Pixel* pixels, size_t count) {
    std::string bytes;
    bytes.reserve(count * 2);
    for (size_t i = 0; i < count; i++) {
        // The same byte order as in pictureCrc32, so a zlib CRC-32 of the file equals the
        // picture's.
        bytes += (char)(pixels[i] & 0xFF);
        bytes += (char)(pixels[i] >> 8);
    }
    writeWholeFile(path, bytes);
}
