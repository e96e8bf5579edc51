// The tests made ready to draw, and the pictures they carry or load.
#pragma once

#include <string>

#include "platform/pixel.h"

// Fill the test table and load every test's data, the data files read from dataDir (the
// current directory when empty) like the programs do. With a window, SDL video starts too.
void prepareTests(const std::string& dataDir, bool window);

// A picture carried by the program or loaded at start-up, as frame and verify name it.
struct BuiltInPicture {
    const char* name;       // "picture", "texture", "palette-texture"
    const Pixel* pixels;    // row-major
    int width, height;
    bool bottomRowFirst;    // stored bottom row first; shown upright in a BMP
};

// The built-in picture of that name, or null. Its pixels are valid once prepareTests ran.
const BuiltInPicture* findBuiltInPicture(const std::string& name);
