// A quick look at a model in the bunny scene: flat-shaded pictures at angle y 0 and a
// quarter turn, side by side on the handheld screen size, as a binary PPM file.
#pragma once

#include "converters/mesh_3do/model.h"

// Grey guide lines mark the rows 30 and 209 (a 180-pixel band) and the screen centre.
// Returns false (with errno set) if the file cannot be written.
bool writePreview(const char* path, const Model& model);
