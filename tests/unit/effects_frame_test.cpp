// Every frame of the six 2D tests is determined by its frame number alone: drawn into
// garbage after other frames it equals the same frame drawn first. Whole-frame checksums
// guard against unnoticed changes behind the tests that work out their pixels.
#include <gtest/gtest.h>

#include "effects/fill.h"
#include "effects/plasma.h"
#include "effects/radial_blur.h"
#include "effects/rotozoom.h"
#include "effects_test_support.h"

struct EffectCase {
    const char* name;
    DrawFunction draw;
    int32_t firstFrame;   // the first frame of the test in the profile's run
    uint32_t checksum;    // of the frame drawn at firstFrame + 37
};

#if defined(BENCH_PROFILE_HANDHELD)
const EffectCase EFFECTS[] = {
    {"Blitting Test", renderFill, 0, 0xA054BDC5u},
    {"Plasma", renderPlasma, 3000, 0xB7601DC1u},
    {"Rotozoomer", renderRotozoomer, 6000, 0xCF92643Au},
    {"Rotozoomer Near", renderRotozoomerNear, 8000, 0x592DA225u},
    {"Rotozoomer Far", renderRotozoomerFar, 10500, 0x6914425Bu},
    {"Radial Blur", renderRadialBlur, 12000, 0xE9D015F0u},
};
#else
const EffectCase EFFECTS[] = {
    {"Blitting Test", renderFill, 0, 0x45FD1DC5u},
    {"Plasma", renderPlasma, 9000, 0x9BEC7952u},
    {"Rotozoomer", renderRotozoomer, 18000, 0xE50BC4A7u},
    {"Rotozoomer Near", renderRotozoomerNear, 24000, 0xB3D93587u},
    {"Rotozoomer Far", renderRotozoomerFar, 31500, 0x7A7B7586u},
    {"Radial Blur", renderRadialBlur, 36000, 0x0C1294F5u},
};
#endif

class EffectFrames : public TemporaryDirectoryTest {
protected:
    void SetUp() override {
        TemporaryDirectoryTest::SetUp();
        initPlasma();
        writeFile("draculf.bin", textureFileBytes(testTexture(128, 128)));
        LoadFailure failure{};
        ASSERT_TRUE(loadPaletteTexture(failure)) << failure.message;
        initRadialBlur();
    }
};

TEST_F(EffectFrames, EachFrameDependsOnlyOnItsNumber) {
    for (const EffectCase& effect : EFFECTS) {
        const int32_t f = effect.firstFrame + 37;
        std::vector<Pixel> fresh(SCREEN_PIXELS, 0);
        effect.draw(f, fresh.data());
        for (int32_t other : {f + 1, f - 20, f + 400, 0}) {
            std::vector<Pixel> scratch = garbageFrame(other);
            effect.draw(other, scratch.data());
        }
        std::vector<Pixel> again = garbageFrame(f);
        effect.draw(f, again.data());
        EXPECT_TRUE(again == fresh) << effect.name;
        EXPECT_EQ(frameChecksum32(fresh), effect.checksum) << effect.name;
    }
}
