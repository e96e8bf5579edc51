// The built-in 8 x 8 font and text drawing.
#pragma once

void buildGlyphMasks();
