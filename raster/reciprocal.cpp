#include "raster/reciprocal.h"

// Placeholder until the rasterizer lands.
void initReciprocalTable() {}
