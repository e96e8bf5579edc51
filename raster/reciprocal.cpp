/*
 * Fills the table that reciprocal() reads; until initReciprocalTable runs, every entry is zero.
 */
#include "raster/reciprocal.h"

int32_t reciprocalTable[RECIPROCAL_ENTRIES];

void initReciprocalTable() {
    for (int32_t i = 0; i < RECIPROCAL_ENTRIES; i++) {
        int32_t d = i + RECIPROCAL_MIN;
        reciprocalTable[i] = d == 0 ? RECIPROCAL_ONE : RECIPROCAL_ONE / d;
    }
}
