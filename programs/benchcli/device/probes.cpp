/*
 * Takes the readings that surround a timed run: counters of the calling thread, a calibration loop
 * timed by the steady clock, and figures from /sys for the current core and the thermal zones. The
 * thread counters are running totals, so a caller reads them before and after and subtracts. The
 * cycle counter has to be opened before it gives figures, and its descriptor is shared state of
 * the process. Readings from /sys that are missing come back as 0 or -1, never as an error.
 */
#include "programs/benchcli/device/probes.h"

#include <dirent.h>
#include <linux/perf_event.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

double threadCpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

// The kernel's total since the thread began; RUSAGE_THREAD leaves the process's other threads out.
long long involuntarySwitches() {
    rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

// 128 KiB: within the second-level cache of most cores, beyond the first.
static uint32_t sentinelBuffer[32768];
// The volatile store makes the loop's result observable, so the optimiser cannot drop the work
// being timed.
static volatile uint32_t sentinelSink;

// Four independent multiply-add chains (throughput-bound), then stores over the buffer.
static void sentinelLoop() {
    // Unsigned arithmetic wraps modulo 2^32 by definition, so the overflowing chains are well
    // defined.
    uint32_t a = 1, b = 2, c = 3, d = 4;
    for (int i = 0; i < SENTINEL_STEPS; i++) {
        a = a * 1664525u + 1013904223u;
        b = b * 22695477u + 1u;
        c = c * 134775813u + 1u;
        d = d * 1103515245u + 12345u;
    }
    for (int sweep = 0; sweep < 24; sweep++)
        for (uint32_t i = 0; i < 32768; i++) sentinelBuffer[i] = i ^ a ^ (uint32_t)sweep;
    // 32768 is a power of two, so the mask keeps the index within 0 to 32767 whatever 'a' holds.
    sentinelSink = a ^ b ^ c ^ d ^ sentinelBuffer[a & 32767];
}

// Sorting five times and taking the middle one discards up to two disturbed runs: 0.27, 0.27,
// 0.28, 0.30 and 5.0 give 0.28. The buffer is shared between calls, so one thread at a time may
// run this.
double sentinelMs() {
    double times[5];
    for (double& t : times) {
        auto before = std::chrono::steady_clock::now();
        sentinelLoop();
        auto after = std::chrono::steady_clock::now();
        t = std::chrono::duration<double, std::milli>(after - before).count();
    }
    std::sort(times, times + 5);
    return times[2];
}

static int cycleCounter = -1;

void openCycleCounter() {
    // Once open, further calls change nothing; after a failed attempt the next call tries again.
    if (cycleCounter >= 0) return;
    perf_event_attr attr;
    // Zeroed fields matter: 'disabled' at 0 starts the count on opening, and 'read_format' at 0
    // makes a read return the single 64-bit value cycleCount expects.
    memset(&attr, 0, sizeof attr);
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof attr;
    attr.config = PERF_COUNT_HW_CPU_CYCLES;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    // Pid 0 with CPU -1 follows the opening thread across cores, so cycleCount called from another
    // thread still reports the opener's cycles.
    cycleCounter = (int)syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0);
}

long long cycleCount() {
    long long count = 0;
    if (cycleCounter < 0 || read(cycleCounter, &count, sizeof count) != (ssize_t)sizeof count) return -1;
    return count;
}

// A non-negative whole number from the first line of a /sys file, or -1.
static long long sysNumber(const std::string& path) {
    FILE* file = fopen(path.c_str(), "r");
    if (!file) return -1;
    char line[64] = "";
    bool read = fgets(line, sizeof line, file) != nullptr;
    fclose(file);
    char* end = nullptr;
    long long value = read ? strtoll(line, &end, 10) : -1;
    // The number must fill the line: "45000" is taken, while "45000 x", an empty line and "-22"
    // give -1.
    return read && end != line && (*end == '\n' || *end == 0) && value >= 0 ? value : -1;
}

static std::string cpuFolder() {
    // The thread may move to another core after this, so the folder is looked up anew for each
    // reading.
    int cpu = sched_getcpu();
    return "/sys/devices/system/cpu/cpu" + std::to_string(cpu < 0 ? 0 : cpu);
}

long long currentKhz() {
    long long khz = sysNumber(cpuFolder() + "/cpufreq/scaling_cur_freq");
    return khz > 0 ? khz : 0;
}

double hottestZoneC() {
    DIR* folder = opendir("/sys/class/thermal");
    if (!folder) return -1;
    double hottest = -1;
    while (dirent* entry = readdir(folder)) {
        if (strncmp(entry->d_name, "thermal_zone", 12) != 0) continue;
        long long milli = sysNumber(std::string("/sys/class/thermal/") + entry->d_name + "/temp");
        // The kernel gives thousandths of a degree, so 45000 counts as 45.0; a zone with a
        // negative or unreadable value is passed over.
        if (milli >= 0) hottest = std::max(hottest, (double)milli / 1000.0);
    }
    closedir(folder);
    return hottest;
}

long long throttleCount() { return sysNumber(cpuFolder() + "/thermal_throttle/core_throttle_count"); }
