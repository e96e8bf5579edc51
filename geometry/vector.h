// Integer vector operations shared by the geometry code. Components wrap around in 32 bits.
#pragma once

#include "geometry/mesh.h"
#include "platform/fixed_point.h"

// a x b.
Vector3 vecCross(Vector3 a, Vector3 b);
// a . b, 32-bit.
int32_t vecDot(Vector3 a, Vector3 b);
// v scaled to length FIXED8_ONE (or a little less, by truncation); (0, 0, 0) if v is too short.
Vector3 vecNormalize(Vector3 v);
Vector3 vecNegate(Vector3 v);
