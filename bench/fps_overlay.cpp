#include "bench/fps_overlay.h"

// Placeholder until the font lands: draws nothing.
void drawFpsOverlay(Pixel*) {}
