#include "platform/surface_bmp.h"

#include <climits>

bool surfaceBmpBytes(SDL_Surface* surface, std::vector<uint8_t>& bytes) {
    bytes.clear();
    // Room for the largest file SDL writes for this size: the 14-byte file header, an info
    // header of up to 124 bytes, a 256-entry palette, and rows of at most 4 bytes a pixel
    // (8- and 24-bit rows padded to 4 bytes take no more). One byte more, so that a file that
    // fills the room is known to be cut.
    const size_t room = 14 + 124 + 256 * 4 + (size_t)surface->h * (size_t)surface->w * 4 + 1;
    if (room > INT_MAX) {
        SDL_SetError("a %d x %d picture is too large for a BMP file in memory", surface->w, surface->h);
        return false;
    }
    bytes.resize(room);
    SDL_RWops* memory = SDL_RWFromMem(bytes.data(), (int)room);
    if (!memory) {
        bytes.clear();
        return false;
    }
    const int saved = SDL_SaveBMP_RW(surface, memory, 0);
    const int end = SDL_RWtell(memory);
    SDL_RWclose(memory);
    // SDL leaves the stream at the end of the file, whose size the file header repeats.
    const uint32_t headerSize = end >= 6 ? (uint32_t)bytes[2] | (uint32_t)bytes[3] << 8 |
                                               (uint32_t)bytes[4] << 16 | (uint32_t)bytes[5] << 24
                                         : 0;
    if (saved < 0 || end < 54 || (size_t)end >= room || bytes[0] != 'B' || bytes[1] != 'M' ||
        headerSize != (uint32_t)end) {
        if (saved >= 0) SDL_SetError("SDL made an incomplete BMP file (%d bytes)", end);
        bytes.clear();
        return false;
    }
    bytes.resize((size_t)end);
    return true;
}
