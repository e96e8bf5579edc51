#include "geometry/vector.h"

#include <cmath>

#include "platform/fixed_point.h"

Vector3 vecCross(Vector3 a, Vector3 b) {
    return {wrapSub(wrapMul(a.y, b.z), wrapMul(a.z, b.y)), wrapSub(wrapMul(a.z, b.x), wrapMul(a.x, b.z)),
            wrapSub(wrapMul(a.x, b.y), wrapMul(a.y, b.x))};
}

int32_t vecDot(Vector3 a, Vector3 b) {
    return wrapAdd(wrapAdd(wrapMul(a.x, b.x), wrapMul(a.y, b.y)), wrapMul(a.z, b.z));
}

Vector3 vecNormalize(Vector3 v) {
    // The sum of squares in double so that it cannot overflow; the length is at most
    // sqrt(3) * 2^31, so it is kept in 64 bits.
    double sum = (double)v.x * v.x + (double)v.y * v.y + (double)v.z * v.z;
    int64_t length = (int64_t)std::sqrt(sum);
    if (length == 0) return {0, 0, 0};
    // component * FIXED8_ONE in 32 bits, then division truncating toward zero.
    return {(int32_t)(wrapMul(v.x, FIXED8_ONE) / length), (int32_t)(wrapMul(v.y, FIXED8_ONE) / length),
            (int32_t)(wrapMul(v.z, FIXED8_ONE) / length)};
}

Vector3 vecNegate(Vector3 v) { return {wrapSub(0, v.x), wrapSub(0, v.y), wrapSub(0, v.z)}; }
