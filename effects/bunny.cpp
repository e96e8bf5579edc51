#include "effects/bunny.h"

#include <bit>
#include <cstring>

#include "effects/bunny_texture.h"
#include "geometry/normals.h"
#include "geometry/transform.h"
#include "profile/profile.h"
#include "raster/render_mesh.h"

Mesh bunnyMesh;

// Slightly below pi; its single-precision cosine is exactly -1, so the model is turned
// upside down and front to back.
constexpr float BUNNY_ANGLE_X = std::bit_cast<float>(0x40490E9Du);
static_assert(BUNNY_ANGLE_X == 3.141517f, "the upside-down angle");

void initBunny() {
    loadMesh(BUNNY_MODEL_PATH, bunnyMesh, 0, 2.0f);
    reverseWinding(bunnyMesh);
    bunnyMesh.posX = 0.0f;
    bunnyMesh.posY = 4096.0f;
    bunnyMesh.posZ = 8192.0f;
    bunnyMesh.angleX = bunnyMesh.angleY = bunnyMesh.angleZ = 0.0f;
}

void clearFramebuffer(Pixel* framebuffer) { memset(framebuffer, 0, SCREEN_PIXELS * sizeof(Pixel)); }

void renderBunny(int32_t frame, Pixel* framebuffer) {
    clearFramebuffer(framebuffer);
    bunnyMesh.angleX = BUNNY_ANGLE_X;
    // From the frame number alone, never accumulated: every frame can be drawn by itself.
    bunnyMesh.angleY = (float)(-(double)frame * 0.125);
    transformMesh(bunnyMesh);
    renderMesh(bunnyMesh, nullptr, bunnyTexture.data(), BUNNY_TEXTURE_SIZE, framebuffer);
}
