// The converter's command line.
#pragma once

#include <string>

struct ConverterOptions {
    const char* input = nullptr;
    const char* output = nullptr;
    int width = 0;  // 0: keep the picture's own size
    int height = 0;
    bool crop = false;
    int cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
    float dither = 1.0f;
    const char* preview = nullptr;
    bool help = false;
};

extern const char CONVERTER_USAGE[];

// False with a message for a command line that cannot be carried out.
bool parseConverterOptions(int argc, char** argv, ConverterOptions& options, std::string& error);
