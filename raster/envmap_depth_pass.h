// The render pass of the bunny's mode, RENDER_ENVMAP with RENDER_DEPTH, done in one sweep
// over the vertices and one over the faces. It draws exactly the pixels (and leaves exactly
// the depths) of the plain pass: rotateFaceNormals, rotateVertexNormals, the depth buffer
// cleared, the environment coordinates, then fillEnvMappedDepth with shift 2 for every face
// from the last to the first whose rotated normal's z is not negative.
//
// What it leaves out is work the picture does not read: of a rotated face normal only z is
// formed, and only in the face loop; of a rotated vertex normal only x and y, straight into
// vertexTexCoords. Neither rotatedFaceNormals nor rotatedVertexNormals is written.
//
// How it is fast: the faces are read in drawing order from compact records (see
// prepareEnvMappedDepthPass) a chunk at a time, the normal test listing the facing ones;
// the faces at most two rows high that lie on the screen, nearly all of a detailed model,
// have their at most two spans formed without products or jumps that depend on the face
// (four faces at once where SSE2 is available); every other face is walked whole. The
// pixels are written in the order the plain pass writes them, which decides between equal
// depths.
#pragma once

#include "app/pixel.h"
#include "geometry/mesh.h"

// texture: 64 x 64 RGB565 texels (shift 2), row-major.
void renderEnvMappedDepthPass(const Mesh& mesh, const Pixel* texture, Pixel* framebuffer);

// Copies mesh's faces (corner indices and face normals) into the compact records the pass
// reads, last face first. Until it is called again, the pass draws that mesh (the same
// Mesh, face array, face normal array and face count) from the records and any other mesh
// from its arrays; call it again after changing a face's corners or normals in place. A
// mesh with no faces or with a face normal component outside -512 .. 511 leaves nothing
// prepared.
void prepareEnvMappedDepthPass(const Mesh& mesh);
