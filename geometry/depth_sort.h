// Painter's order for the render modes without a depth buffer: farthest face first.
#pragma once

#include "geometry/mesh.h"

// One key per face; smaller keys are drawn first.
extern int32_t depthKeys[MESH_CAPACITY];
// Face indices in drawing order. 32-bit, so meshes with more than 65536 faces sort right.
extern uint32_t faceOrder[MESH_CAPACITY];

// key[i] = -((z0 + z1 + z2) >> 2) from the transformed corners; faceOrder becomes the
// identity.
void computeDepthKeys(int32_t* keys, const Mesh& mesh);

// Sorts keys lo .. hi (inclusive) ascending, applying every exchange to faceOrder too.
void sortFaces(int32_t lo, int32_t hi, int32_t* keys);
