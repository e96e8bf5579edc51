// The companion command: headless timed runs, frame dumps, output verification, comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pixel.h"

// The command's name as the user typed it, for messages.
extern const char* programName;

// Wrong usage: the message and a pointer to --help on stderr, exit status 2.
[[noreturn]] void usageError(const char* command, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Any other failure (a file that cannot be read or written): message on stderr, exit status 1.
[[noreturn]] void failure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text with every byte that could steer a terminal shown as \xNN: the control characters
// (below 32, 127, and U+0080 .. U+009F) and every byte that is not part of well-formed UTF-8.
// For printing anything that comes from files, the system or the command line.
std::string printable(const std::string& text);

// The text as well-formed UTF-8: every byte that is not part of a well-formed sequence is
// replaced by U+FFFD. For strings from the system before they go into a JSON file.
std::string validUtf8(const std::string& text);

// A test by index ("0" .. "6") or name, case-insensitive, with '-' or '_' for spaces; -1 if none.
int findTest(const std::string& name);

// A non-negative decimal integer that fits in int32, or -1.
int32_t parseCount(const std::string& text);

// Absolute form of a path given relative to the directory the command was started in.
std::string absolutePath(const std::string& path);

// The folder to read the data files from: 'given' (--data) when not empty; else the current
// directory ("") when it holds either data file; else BENCH_INSTALLED_DATA_DIR, the installed
// ones, when it holds either. Otherwise stops with status 1, naming the folders searched and
// --data.
std::string dataFolder(const std::string& given);

// Stops with status 2 when the output 'path' (absolute) is one of the data files the command
// reads from dataDir (the current directory when empty), by whatever name: writing it would
// replace the data.
void checkNotDataFile(const char* command, const char* option, const std::string& path, const std::string& dataDir);

// Fill the test table and load every test's data, the data files read from dataDir (the
// current directory when empty) like the programs do. With a window, SDL video starts too.
void prepareTests(const std::string& dataDir, bool window);

// A picture carried by the program or loaded at start-up, as frame and verify name it.
struct BuiltInPicture {
    const char* name;       // "picture", "texture", "palette-texture"
    const Pixel* pixels;    // row-major
    int width, height;
    bool bottomRowFirst;    // stored bottom row first; shown upright in a BMP
};

// The built-in picture of that name, or null. Its pixels are valid once prepareTests ran.
const BuiltInPicture* findBuiltInPicture(const std::string& name);

// CRC-32 (the zlib polynomial) of a picture's pixels taken as little-endian 16-bit words.
uint32_t pictureCrc32(const Pixel* pixels, size_t count);

// Save an RGB565 picture as a BMP (top row first in 'pixels'), or as raw little-endian RGB565,
// each through a temporary file renamed into place.
void savePictureBmp(const std::string& path, const Pixel* pixels, int width, int height);
void savePictureRaw(const std::string& path, const Pixel* pixels, size_t count);

int runCommand(int argc, char** argv);
int frameCommand(int argc, char** argv);
int verifyCommand(int argc, char** argv);
int compareCommand(int argc, char** argv);
int listCommand(int argc, char** argv);
