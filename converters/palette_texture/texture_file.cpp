/*
 * Checks a palette texture against the format's limits and writes it as width, height, palette
 * levels and one index per pixel. The check comes before the file is opened, so a refused texture
 * leaves an existing file untouched. Once opened, the old content is gone, and a failed write
 * removes the incomplete regular file.
 */
#include "converters/palette_texture/texture_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

// Returns the first problem found, or an empty string if the texture fits.
std::string paletteTextureProblem(const PaletteTexture& texture) {
    if (texture.width < 1 || texture.width > TEXTURE_MAX_SIDE || texture.height < 1 ||
        texture.height > TEXTURE_MAX_SIDE) {
        return "size " + std::to_string(texture.width) + " x " + std::to_string(texture.height) +
               " is outside 1 .. 128";
    }
    if (texture.indices.size() != (size_t)texture.width * (size_t)texture.height) {
        return "pixel count does not match the size";
    }
    for (int entry = 0; entry < PALETTE_ENTRIES; entry++) {
        for (int channel = 0; channel < 3; channel++) {
            if (texture.levels[entry][channel] > LEVEL_MAX) {
                return "palette entry " + std::to_string(entry) + " has a level above 63";
            }
        }
    }
    return "";
}

bool writePaletteTexture(const char* path, const PaletteTexture& texture, std::string& error) {
    std::string problem = paletteTextureProblem(texture);
    if (!problem.empty()) {
        error = std::string("not writing ") + path + ": " + problem;
        return false;
    }
    FILE* file = fopen(path, "wb");
    if (!file) {
        error = std::string("cannot create ") + path + ": " + strerror(errno);
        return false;
    }
    // Only a regular file is removed after a failure, never a device such as /dev/full.
    struct stat info;
    bool regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    // Sides were checked to be 1 to 128, so each fits in a byte.
    uint8_t header[2] = {(uint8_t)texture.width, (uint8_t)texture.height};
    bool ok = fwrite(header, 1, 2, file) == 2 &&
              fwrite(texture.levels, 1, sizeof texture.levels, file) == sizeof texture.levels &&
              fwrite(texture.indices.data(), 1, texture.indices.size(), file) ==
                  texture.indices.size();
    // Saved at once, because fclose and remove may change errno before the message is built.
    int writeErrno = errno;
    // fclose flushes the buffer: a full disk often shows only here.
    if (fclose(file) != 0 && ok) {
        // Reached only if all writes succeeded, so an earlier error keeps its own errno.
        ok = false;
        writeErrno = errno;
    }
    if (!ok) {
        if (regular) remove(path);
        error = std::string("cannot write ") + path + ": " + strerror(writeErrno);
        return false;
    }
    return true;
}
