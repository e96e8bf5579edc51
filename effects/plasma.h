// Test 1: a palette plasma from three integer sine tables.
#pragma once

#include <cstdint>

#include "app/pixel.h"

void initPlasma();
void renderPlasma(int32_t frame, Pixel* framebuffer);
