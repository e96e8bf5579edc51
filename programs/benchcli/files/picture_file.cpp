/*
 * Turns RGB565 pixels into the bytes of a BMP or raw file in memory, then hands them to
 * writeWholeFile.
 */
#include "programs/benchcli/files/picture_file.h"

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/surface_bmp.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/files/output_file.h"
#include "programs/benchcli/text/utf8.h"

void savePictureBmp(const std::string& path, const Pixel* pixels, int width, int height) {
    // The surface borrows 'pixels' rather than copying them, and the pitch of width * 2 means rows
    // packed without padding; the last mask, 0, says there is no alpha.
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
        // Low byte first on any machine: 0xF800 is written as 00 F8.
        bytes += (char)(pixels[i] & 0xFF);
        bytes += (char)(pixels[i] >> 8);
    }
    writeWholeFile(path, bytes);
}
