/*
 * Keeps one shared mesh: initBunny loads and places it once, then renderBunny re-poses, transforms
 * and draws it each frame, so loading must succeed first.
 */
#include "effects/bunny.h"

#include "effects/bunny_texture.h"
#include "geometry/load_mesh.h"
#include "geometry/normals.h"
#include "geometry/transform.h"
#include "platform/framebuffer.h"
#include "profile/profile.h"
#include "raster/render_mesh.h"

Mesh bunnyMesh;

bool initBunny(LoadFailure& failure) {
    if (!loadMesh(BUNNY_MODEL_PATH, bunnyMesh, BUNNY_FLIP_NORMALS, BUNNY_LOAD_SCALE, failure)) return false;
    reverseWinding(bunnyMesh);
    bunnyMesh.posX = BUNNY_POS_X;
    bunnyMesh.posY = BUNNY_POS_Y;
    bunnyMesh.posZ = BUNNY_POS_Z;
    // angleZ stays at this zero; renderBunny overwrites the other two before transforming.
    bunnyMesh.angleX = bunnyMesh.angleY = bunnyMesh.angleZ = 0.0f;
    return true;
}

void renderBunny(int32_t frame, Pixel* framebuffer) {
    clearFramebuffer(framebuffer);
    bunnyMesh.angleX = BUNNY_ANGLE_X;
    bunnyMesh.angleY = bunnyAngleY(frame);
    // Uses the angles just set: at frame 8, angleY is -8 x 0.125 = -1 radian.
    transformMesh(bunnyMesh);
    renderMesh(bunnyMesh, nullptr, bunnyTexture.data(), BUNNY_TEXTURE_SIZE, framebuffer);
}
