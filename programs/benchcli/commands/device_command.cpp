// benchcli device: what the device readers see of this machine, as plain lines.
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "programs/benchcli/commands/cli.h"
#include "programs/benchcli/device/clock.h"
#include "programs/benchcli/device/heat.h"
#include "programs/benchcli/device/sys_files.h"
#include "programs/benchcli/device/topology.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/text/utf8.h"

// Prints a snapshot of the machine's CPUs, clocks and heat as plain lines. deviceCommand reads the
// clusters once and hands the same list to printClusters and to printHeat, which takes from it the
// CPUs whose throttle counters it asks for. Missing readings arrive as negative numbers, empty
// strings or temperatures of -1000 and below; the small formatters turn them into words, so a
// machine that shows little still gets a line for each subject.
static const char* const HELP =
    "usage: %s device\n"
    "\n"
    "What a run reads of this machine's kernel: the CPU clusters, slowest first (the numbers\n"
    "run's --cluster takes), their cpufreq policies with governor and the kernel's clock, the\n"
    "clock measured on the CPU this runs on, the thermal zones with their passive trips, the\n"
    "cooling devices, the CPUs' throttle counters, the hwmon alarms set and the firmware's\n"
    "throttle word. \"unknown\" or \"none\" where the kernel shows nothing.\n"
    "BENCH565_DEVICE_ROOT, when set, names a folder to read /sys and /proc beneath instead (a\n"
    "copy of a device's, for tests).\n";

// Zero is a real reading, such as a cooling device in state 0, so only negative values count as
// missing.
static std::string number(long long value) { return value < 0 ? "unknown" : std::to_string(value); }

// -1000 lies below absolute zero, so no real temperature can be taken for the mark of a missing
// one.
static std::string celsius(double c) {
    if (c <= -1000) return "unknown";
    char text[32];
    // The literal is split before the C because a hex escape swallows every hex digit that follows
    // it, and C is one.
    snprintf(text, sizeof text, "%.1f \xc2\xb0" "C", c);
    return text;
}

// Rounds to the nearest MHz: 1800499 kHz gives 1800, 1800500 gives 1801. Unlike in number, 0 is
// unknown here too.
static std::string mhz(long long khz) { return khz > 0 ? std::to_string((khz + 500) / 1000) + " MHz" : "unknown"; }

static void printClusters(const std::vector<CpuCluster>& clusters) {
    for (size_t i = 0; i < clusters.size(); i++) {
        const CpuCluster& c = clusters[i];
        // The index printed is the number run's --cluster takes, so the clusters must stay in the
        // order readClusters gave them.
        printf("cluster %zu: %s; capacity %s\n", i, printable(clusterText(c)).c_str(), number(c.capacity).c_str());
        if (c.policies.empty()) printf("  cpufreq policies: none\n");
        for (int policy : c.policies) {
            std::string folder = "/sys/devices/system/cpu/cpufreq/policy" + std::to_string(policy);
            std::string governor = sysText(folder + "/scaling_governor");
            printf("  policy%d: governor %s, kernel clock %s\n", policy,
                   governor.empty() ? "unknown" : printable(governor).c_str(),
                   mhz(sysNumber(folder + "/scaling_cur_freq")).c_str());
        }
    }
}

static void printMeasuredClock() {
    // The scheduler can move the process while the clock is measured, so the CPU is asked for on
    // both sides. If the two differ, the figure may cover more than one CPU, and the line says so.
    int before = sched_getcpu();
    double clock = measuredClockMhz();
    int after = sched_getcpu();
    printf("measured clock: %.0f MHz on CPU %d", clock, after);
    if (before != after) printf(" (moved from CPU %d)", before);
    printf("\n");
}

static void printHeat(const std::vector<CpuCluster>& clusters) {
    HeatReading heat = readHeat(-1);
    if (heat.zones.empty()) printf("thermal zones: none\n");
    for (const ThermalZone& z : heat.zones)
        printf("thermal zone %d: %s, %s, passive trip %s\n", z.number, printable(z.type).c_str(),
               celsius(z.celsius).c_str(), z.passiveTripC <= -1000 ? "none" : celsius(z.passiveTripC).c_str());
    if (heat.cooling.empty()) printf("cooling devices: none\n");
    for (const CoolingDevice& d : heat.cooling)
        printf("cooling device %d: %s, state %s of %s%s\n", d.number, printable(d.type).c_str(),
               number(d.state).c_str(), number(d.maxState).c_str(), slowsProcessor(d) ? ", slows the processor" : "");
    std::vector<int> cpus;
    for (const CpuCluster& c : clusters) cpus.insert(cpus.end(), c.cpus.begin(), c.cpus.end());
    // Clusters come slowest first, which need not follow CPU numbers: clusters {4,5} and {0,1}
    // would otherwise list CPU 4 before CPU 0.
    std::sort(cpus.begin(), cpus.end());
    bool counters = false;
    for (int cpu : cpus) {
        ThrottleCounts counts = throttleCounts(cpu);
        // A CPU is skipped only when both counters are missing; with one of them, the other prints
        // as "unknown".
        if (counts.core < 0 && counts.package < 0) continue;
        printf("throttle counters of CPU %d: core %s, package %s\n", cpu, number(counts.core).c_str(),
               number(counts.package).c_str());
        counters = true;
    }
    if (!counters) printf("throttle counters: none\n");
    if (heat.alarms.empty()) printf("hwmon alarms: none\n");
    for (const std::string& alarm : heat.alarms) printf("hwmon alarm: %s\n", printable(alarm).c_str());
    long long word = firmwareThrottled();
    // Only a negative word means there is none. A word of 0 is a valid answer and goes on to print
    // "0x0: nothing set" when it yields no phrases.
    if (word < 0) {
        printf("firmware throttle word: none\n");
        return;
    }
    std::string phrases;
    for (const std::string& phrase : firmwareThrottleText(word)) {
        if (!phrases.empty()) phrases += ", ";
        phrases += phrase;
    }
    printf("firmware throttle word: 0x%llx: %s\n", word, phrases.empty() ? "nothing set" : phrases.c_str());
}

int deviceCommand(int argc, char** argv) {
    for (int i = 0; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            printf(HELP, programName);
            return 0;
        }
        usageError("device", "unknown argument '%s'", printable(a).c_str());
    }
    std::vector<CpuCluster> clusters = readClusters();
    printClusters(clusters);
    printMeasuredClock();
    printHeat(clusters);
    return 0;
}
