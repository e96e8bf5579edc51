#include "programs/benchcli/device/machine_info.h"

#include <SDL.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "profile/profile.h"
#include "programs/benchcli/device/sys_files.h"
#include "programs/benchcli/text/utf8.h"

extern const char* const BENCH_VERSION;  // generated at build time from git describe

// The CPU's name from /proc/cpuinfo: "model name" on x86 and most ARM kernels, else the
// board's "Hardware" or "Processor" line; the machine type when there is none.
static std::string cpuModel(const char* machine) {
    std::string found;
    const char* keys[] = {"model name", "Hardware", "Processor", "cpu model"};
    // Rank of the key behind 'found', lower being better; 99 lies above every index, so the first
    // usable line wins at once.
    int foundRank = 99;
    for (const std::string& line : sysLines("/proc/cpuinfo")) {
        // k < foundRank lets just a better key replace the value: after "Hardware" (1), a
        // "Processor" line (2) is passed over but "model name" (0) still wins. Among lines with
        // the same key the first stays, so a many-core machine reports its first processor's name.
        for (int k = 0; k < 4 && k < foundRank; k++) {
            size_t n = strlen(keys[k]);
            if (strncmp(line.c_str(), keys[k], n) != 0) continue;
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            while (!value.empty() && (value[0] == ' ' || value[0] == '\t')) value.erase(0, 1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
            // An empty value does not claim the rank, which leaves a lesser key free to supply the
            // name.
            if (!value.empty()) {
                found = value;
                foundRank = k;
            }
        }
    }
    return found.empty() ? std::string(machine) : found;
}

static std::string operatingSystem() {
    FILE* file = fopen("/etc/os-release", "r");
    if (!file) return "unknown";
    char line[512];
    std::string found = "unknown";
    while (fgets(line, sizeof line, file)) {
        if (strncmp(line, "PRETTY_NAME=", 12) != 0) continue;
        // PRETTY_NAME="Some OS 1" loses the line break and closing quote from the back, then the
        // opening quote; an unquoted value passes through the same steps unharmed.
        std::string value = line + 12;
        while (!value.empty() && (value.back() == '\n' || value.back() == '"')) value.pop_back();
        if (!value.empty() && value[0] == '"') value.erase(0, 1);
        if (!value.empty()) found = value;
    }
    fclose(file);
    return found;
}

static long long memoryBytes() {
    // sysconf gives -1 for what it does not know, hence the sign tests. The product is widened
    // first: 1048576 pages of 4096 bytes are 2^32, too much for a 32-bit long.
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? (long long)pages * pageSize : 0;
}

static std::string versionText(const SDL_version& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

std::string currentVideoDriver() {
    char name[64];
    return SDL_VideoDriverName(name, sizeof name) ? validUtf8(name) : "";
}

RunContext currentRunContext() {
    RunContext c;
    c.profile = BENCH_PROFILE_NAME;
    c.width = SCREEN_WIDTH;
    c.height = SCREEN_HEIGHT;
    struct utsname u;
    if (uname(&u) == 0) {
        c.kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;
        c.cpuModel = cpuModel(u.machine);
    } else {
        c.kernel = "unknown";
        c.cpuModel = cpuModel("unknown");
    }
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    c.cores = cores > 0 ? (int)cores : 1;
    c.compiler = BENCH_COMPILER;
    c.flags = BENCH_CXX_FLAGS;
    c.buildType = BENCH_BUILD_TYPE;
    c.version = BENCH_VERSION;
    char date[32];
    time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    c.date = date;

    // The zeroed array and the size less one keep the last byte 0, since gethostname need not
    // terminate a name it cuts short.
    char host[256] = "";
    c.label = gethostname(host, sizeof host - 1) == 0 && host[0] ? host : "unknown";
    c.os = operatingSystem();
    c.memoryBytes = memoryBytes();
    // sysNumber's -1 for unknown becomes 0 here, the value RunContext uses for a limit that is not
    // shown.
    c.cpuMinKhz = std::max(sysNumber("/sys/devices/system/cpu/cpu0/cpufreq/scaling_min_freq"), 0LL);
    c.cpuMaxKhz = std::max(sysNumber("/sys/devices/system/cpu/cpu0/cpufreq/scaling_max_freq"), 0LL);
    c.governor = sysText("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor");
    // What the system and the build say goes into JSON, which holds UTF-8 only: /proc/cpuinfo,
    // os-release, the host name and the kernel's strings are whatever bytes they were given.
    for (std::string* text : {&c.kernel, &c.cpuModel, &c.compiler, &c.flags, &c.buildType, &c.version, &c.label,
                              &c.os, &c.governor})
        *text = validUtf8(*text);
    // The version of the headers built against; SDL_Linked_Version reports the library loaded at
    // run time, which can differ when SDL is a shared library.
    SDL_version compiled;
    SDL_VERSION(&compiled);
    c.sdlCompiled = versionText(compiled);
    c.sdlLinked = versionText(*SDL_Linked_Version());
    // RunContext gives these numbers no initialisers, so a new plain number there needs a value
    // here too, or it would be read uninitialised. The loads start at -1 because 0 is a real load
    // average.
    c.mode = "headless";
    c.frames = 0;
    c.scale = 1.0;
    c.minSeconds = 0;
    c.repeat = c.workers = c.maxWorkers = 1;
    c.tolerance = 0;
    c.settleSeconds = 0;
    c.checkpointsDiffering = 0;
    c.loadStart = c.loadEnd = -1;
    c.settledSeconds = 0;
    c.sentinelBestMs = 0;
    return c;
}
