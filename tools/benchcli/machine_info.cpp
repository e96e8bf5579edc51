/*
 * Collects the description of the machine and the build that is stored with a run's figures. The
 * screen size and the build strings are fixed at compile time, while the kernel, processor, core
 * count and time are asked of the system on each call. A question the system does not answer gets
 * a fallback value, so the caller receives a filled record and no error.
 */
#include "machine_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "profile/profile.h"

extern const char* const BENCH_VERSION;  // generated at build time from git describe

// The CPU's name from /proc/cpuinfo: "model name" on x86 and most ARM kernels, else the
// board's "Hardware" or "Processor" line; the machine type when there is none.
static std::string cpuModel(const char* machine) {
    FILE* file = fopen("/proc/cpuinfo", "r");
    std::string found;
    if (file) {
        char line[512];
        // The order is the preference, and the index serves as the rank. A "Processor" line (2) is
        // replaced by a later "Hardware" line (1), and "model name" (0) ends the search, as no k
        // is below 0.
        const char* keys[] = {"model name", "Hardware", "Processor", "cpu model"};
        int foundRank = 99;
        while (fgets(line, sizeof line, file)) {
            for (int k = 0; k < 4 && k < foundRank; k++) {
                size_t n = strlen(keys[k]);
                if (strncmp(line, keys[k], n) != 0) continue;
                const char* colon = strchr(line, ':');
                if (!colon) continue;
                std::string value = colon + 1;
                while (!value.empty() && (value[0] == ' ' || value[0] == '\t')) value.erase(0, 1);
                while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
                if (!value.empty()) {
                    found = value;
                    foundRank = k;
                }
            }
        }
        fclose(file);
    }
    return found.empty() ? std::string(machine) : found;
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
    // sysconf returns -1 when it cannot tell, which is recorded as one core.
    c.cores = cores > 0 ? (int)cores : 1;
    c.compiler = BENCH_COMPILER;
    c.flags = BENCH_CXX_FLAGS;
    c.buildType = BENCH_BUILD_TYPE;
    c.version = BENCH_VERSION;
    char date[32];
    time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    // The text takes 20 characters and a terminator, so it fits the 32 bytes.
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    c.date = date;
    return c;
}
