// What makes two runs comparable: the machine, the build, the library, the data, the options
// and the time of the run.
#pragma once

#include <string>
#include <vector>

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

    std::string label;       // the user's name for the machine; the host name by default
    std::string os;          // /etc/os-release's PRETTY_NAME, or "unknown"
    long long memoryBytes;   // physical memory, 0 if unknown
    // CPU 0's frequency limits in kHz and governor where /sys shows them, else 0 and "".
    long long cpuMinKhz, cpuMaxKhz;
    std::string governor;

    std::string sdlCompiled, sdlLinked;  // "1.2.15"
    std::string mode;         // "headless" or "window"
    std::string videoDriver;  // SDL_VideoDriverName in a window, "" headless

    // The options that change the figures.
    std::vector<int> tests;   // the tests run, in order
    int frames;               // --frames, 0 for each test's whole range
    double scale;             // --scale
    double minSeconds;        // --min-seconds
    int repeat;               // --repeat: runs of each test in each worker
    int workers, maxWorkers;  // --workers, --max-workers
    double tolerance;         // --tolerance as a fraction
    double settleSeconds;     // --settle, 0 when not given

    std::string textureSha256, modelSha256;  // of the data files read

    // The checkpoint check made before timing: "passed", "failed" (the run went on as asked)
    // or "" when it was not made.
    std::string verification;
    int checkpointsDiffering;

    // The run conditions: the CPUs the run could use, and the load average and the busy CPUs
    // just before timing and just after; the calibration loop's fastest time over the run.
    std::vector<int> affinity;
    double loadStart, loadEnd;          // 1-minute load average, -1 where unknown
    std::vector<int> busyStart, busyEnd;
    double settledSeconds;              // how long the run waited for the machine to settle
    std::string conditionWarning;       // what made the machine unfit for timing at the start, or ""
    double sentinelBestMs;              // 0 where not measured (files before format 3)
    double sentinelReferenceMs = 0;     // the machine's kept best before the run; 0 where none
};

// The machine and build; the run fills in the rest.
RunContext currentRunContext();

// The SDL video driver in use, "" when SDL video is not running.
std::string currentVideoDriver();
