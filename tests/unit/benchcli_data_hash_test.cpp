// The companion command's record of the data files: the SHA-256 of the bytes the loader read
// and the rest of the same open file, so that a file put in its place after loading is never
// hashed instead; and the loader reads through the record exactly as without it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "effects/palette_texture.h"
#include "platform/data_file.h"
#include "platform/load_failure.h"
#include "programs/benchcli/files/data_hashes.h"
#include "programs/benchcli/files/sha256.h"
#include "temporary_directory.h"

namespace {

void writeBytes(const char* path, const std::string& bytes) {
    FILE* f = fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(fclose(f), 0);
}

// A texture of width x height pixels, the palette and indices from 'seed', then 'tail'.
std::string textureFile(int width, int height, int seed, const std::string& tail) {
    std::string bytes = {(char)width, (char)height};
    for (int i = 0; i < 256 * 3; i++) bytes += (char)((i * seed) % 64);
    for (int i = 0; i < width * height; i++) bytes += (char)(i * seed);
    return bytes + tail;
}

TEST(BenchcliDataHash, TheHashIsOfTheFileTheLoaderReadNotOfOneRenamedOverIt) {
    TemporaryDirectory folder("data-hash");
    ASSERT_TRUE(folder.entered());
    struct Case {
        const char* what;
        std::string loaded, replacement;
    } cases[] = {
        {"no tail", textureFile(4, 3, 7, ""), textureFile(4, 3, 5, "")},
        // The loader stops after the pixels; the hash goes on to the end of the same file.
        {"a long tail", textureFile(2, 2, 3, std::string(300000, 'T')), textureFile(2, 2, 3, "")},
    };
    static Pixel plain[PALETTE_TEXTURE_TEXELS], tapped[PALETTE_TEXTURE_TEXELS];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes("texture.bin", c.loaded);
        LoadFailure failure;
        ASSERT_TRUE(readPaletteTexture("texture.bin", plain, failure)) << failure.message;
        startDataFileHashes();
        ASSERT_TRUE(readPaletteTexture("texture.bin", tapped, failure)) << failure.message;
        setDataFileTap(nullptr);
        EXPECT_EQ(std::vector<Pixel>(plain, plain + PALETTE_TEXTURE_TEXELS),
                  std::vector<Pixel>(tapped, tapped + PALETTE_TEXTURE_TEXELS));
        writeBytes("other.bin", c.replacement);
        ASSERT_EQ(rename("other.bin", "texture.bin"), 0);
        EXPECT_EQ(dataFileSha256("texture.bin"), sha256Hex(c.loaded));
        EXPECT_NE(sha256Hex(c.loaded), sha256Hex(c.replacement));
    }
}

}  // namespace
