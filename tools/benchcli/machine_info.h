// What makes two runs comparable: the machine, the build and the time of the run.
#pragma once

#include <string>

struct RunContext {
    std::string profile;  // "handheld" or "desktop"
    int width, height;
    std::string cpuModel;
    int cores;
    std::string kernel;      // "Linux 6.1.0-... x86_64"
    std::string compiler;    // e.g. "GNU 12.2.0"
    std::string flags;       // the C++ flags of the build
    std::string buildType;   // Release, Debug, ...
    std::string version;     // git describe of the sources built
    std::string date;        // UTC, ISO 8601
};

RunContext currentRunContext();
