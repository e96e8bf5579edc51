/*
 * Sorts the machine's online CPUs into clusters of like cores and answers which of them a run may
 * use. readClusters joins three sources by CPU number: the core's kind from /proc/cpuinfo, its
 * capacity and clock limits from /sys, and its cpufreq policy. CPUs that agree in kind, capacity
 * and limits share a cluster, and the clusters are ordered from weakest to strongest.
 * fastestCluster depends on that order, walking back from the end to the first cluster with an
 * allowed CPU. Files are read through the sys_files functions, hence beneath the device root.
 */
#include "programs/benchcli/device/topology.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>

#include "programs/benchcli/device/load.h"
#include "programs/benchcli/device/sys_files.h"

static const std::string CPU_FOLDER = "/sys/devices/system/cpu";

// What /proc/cpuinfo says of one processor (or of all, in the lines after the last one's).
struct CpuinfoFields {
    // -1 stands for a code that is absent or unreadable; kindOf needs both codes to name a core by
    // them.
    int implementer = -1, part = -1;
    std::string modelName;
};

// "key<blanks>: value" -> the key and value without their blanks; false for a line without ':'.
static bool keyAndValue(const std::string& line, std::string& key, std::string& value) {
    // The split is at the first colon, so a value may contain more of them.
    size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    key = line.substr(0, colon);
    value = line.substr(colon + 1);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    size_t start = value.find_first_not_of(" \t");
    value = start == std::string::npos ? "" : value.substr(start);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    return true;
}

// "0x41" -> 0x41; -1 for anything else.
static int hexNumber(const std::string& text) {
    // At most eight digits after "0x". They are checked before strtol, which would otherwise
    // accept a sign, blanks or trailing text.
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return -1;
    if (text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) return -1;
    long value = strtol(text.c_str() + 2, nullptr, 16);
    // Where long has 32 bits, strtol caps "0xffffffff" at LONG_MAX; that is above the bound too,
    // so the answer is -1 on either width.
    return value >= 0 && value <= 0xffffff ? (int)value : -1;
}

// A decimal number from 0 to 65535; -1 for anything else.
static int cpuNumber(const std::string& text) {
    long long value = wholeNumber(text);
    // Only the upper bound needs a test, as wholeNumber's sole negative result is the -1 passed on
    // here.
    return value <= 65535 ? (int)value : -1;
}

// /proc/cpuinfo per processor number, and the lines that belong to none (old Arm kernels
// name the core once, after the processors).
static void readCpuinfo(std::map<int, CpuinfoFields>& perCpu, CpuinfoFields& shared) {
    // -1 sends a line's fields to 'shared'. That holds before the first "processor" line, after a
    // blank line and after a processor number that cannot be read.
    int current = -1;
    for (const std::string& line : sysLines("/proc/cpuinfo")) {
        std::string key, value;
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            current = -1;  // a blank line ends a processor's lines
            continue;
        }
        if (!keyAndValue(line, key, value)) continue;
        if (key == "processor") {
            current = cpuNumber(value);
            continue;
        }
        // perCpu[current] creates the entry before the key is examined, so any "key: value" line
        // after "processor" records that CPU, even one with no field of interest. onlineCpus
        // relies on these entries when /sys has no list.
        CpuinfoFields& fields = current >= 0 ? perCpu[current] : shared;
        if (key == "CPU implementer") fields.implementer = hexNumber(value);
        else if (key == "CPU part") fields.part = hexNumber(value);
        else if (key == "model name" && !value.empty()) fields.modelName = value;
    }
}

static std::string kindOf(const CpuinfoFields& fields) {
    // The codes go first because Arm kernels can give different cores the same general "model
    // name". The result may be empty, and readClusters then falls back.
    if (fields.implementer >= 0 && fields.part >= 0) return armCoreName(fields.implementer, fields.part);
    return fields.modelName;
}

std::string armCoreName(int implementer, int part) {
    static const struct {
        int part;
        const char* name;
    } armParts[] = {
        {0xc05, "Cortex-A5"},   {0xc07, "Cortex-A7"},   {0xc08, "Cortex-A8"},   {0xc09, "Cortex-A9"},
        {0xc0d, "Cortex-A12"},  {0xc0e, "Cortex-A17"},  {0xc0f, "Cortex-A15"},  {0xd01, "Cortex-A32"},
        {0xd03, "Cortex-A53"},  {0xd04, "Cortex-A35"},  {0xd05, "Cortex-A55"},  {0xd07, "Cortex-A57"},
        {0xd08, "Cortex-A72"},  {0xd09, "Cortex-A73"},  {0xd0a, "Cortex-A75"},  {0xd0b, "Cortex-A76"},
        {0xd0c, "Neoverse-N1"}, {0xd0d, "Cortex-A77"},  {0xd41, "Cortex-A78"},  {0xd44, "Cortex-X1"},
        {0xd46, "Cortex-A510"}, {0xd47, "Cortex-A710"}, {0xd48, "Cortex-X2"},   {0xd4d, "Cortex-A715"},
        {0xd4e, "Cortex-X3"},   {0xd80, "Cortex-A520"}, {0xd81, "Cortex-A720"},
    };
    char text[64];
    // Part numbers have meaning only within one implementer, so the table is consulted for 0x41
    // alone. A part not in it still gets a text of its own, 0xfff becoming "Arm part 0xfff", which
    // keeps unlike cores in separate clusters.
    if (implementer == 0x41) {
        for (const auto& p : armParts)
            if (p.part == part) return p.name;
        snprintf(text, sizeof text, "Arm part 0x%x", part);
    } else {
        snprintf(text, sizeof text, "implementer 0x%x part 0x%x", implementer, part);
    }
    return text;
}

// The online CPUs: the kernel's list of them, else of those present, else /proc/cpuinfo's
// processors, else CPU 0 alone (the one this runs on, at the least).
static std::vector<int> onlineCpus(const std::map<int, CpuinfoFields>& perCpu) {
    // A missing file and an unreadable list both parse to an empty one, which moves on to the next
    // source. Each source yields increasing numbers, and readClusters needs that for cpus.front()
    // to be the lowest CPU.
    std::vector<int> cpus = parseCpuList(sysText(CPU_FOLDER + "/online"));
    if (cpus.empty()) cpus = parseCpuList(sysText(CPU_FOLDER + "/present"));
    if (cpus.empty())
        for (const auto& entry : perCpu) cpus.push_back(entry.first);
    // With this the list is never empty, so readClusters returns at least one cluster.
    if (cpus.empty()) cpus.push_back(0);
    return cpus;
}

// Each CPU's cpufreq policy, from the policies' related_cpus (affected_cpus where there is
// none; policyM alone for CPU M where neither names it).
static std::map<int, int> policyOfCpus() {
    std::map<int, int> policyOf;
    std::vector<int> policies = numberedEntries(CPU_FOLDER + "/cpufreq", "policy");
    for (int policy : policies) {
        std::string folder = CPU_FOLDER + "/cpufreq/policy" + std::to_string(policy);
        std::vector<int> cpus = parseCpuList(sysText(folder + "/related_cpus"));
        if (cpus.empty()) cpus = parseCpuList(sysText(folder + "/affected_cpus"));
        // emplace keeps an existing entry, so a CPU named by two policies stays with the
        // lower-numbered one.
        for (int cpu : cpus) policyOf.emplace(cpu, policy);
    }
    // Runs after all the lists are in, so it fills gaps without overriding them. If policy4 has no
    // readable list, CPU 4 alone is given to it and CPUs 5 to 7 get no policy.
    for (int policy : policies) policyOf.emplace(policy, policy);
    return policyOf;
}

static bool contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::vector<CpuCluster> readClusters() {
    std::map<int, CpuinfoFields> perCpu;
    CpuinfoFields shared;
    readCpuinfo(perCpu, shared);
    // Used for a CPU whose own lines name no kind, as with kernels that describe the core once for
    // all processors.
    std::string sharedKind = kindOf(shared);
    std::vector<int> performanceCores = parseCpuList(sysText("/sys/devices/cpu_core/cpus"));
    std::vector<int> efficientCores = parseCpuList(sysText("/sys/devices/cpu_atom/cpus"));
    std::map<int, int> policyOf = policyOfCpus();

    std::vector<CpuCluster> clusters;
    for (int cpu : onlineCpus(perCpu)) {
        std::string folder = CPU_FOLDER + "/cpu" + std::to_string(cpu);
        auto fields = perCpu.find(cpu);
        std::string kind = fields != perCpu.end() ? kindOf(fields->second) : "";
        if (kind.empty()) kind = sharedKind;
        if (kind.empty()) kind = "unknown";
        // On hybrid x86 machines both sorts of core carry the same model name; the suffix is what
        // tells them apart when the clusters are matched.
        if (contains(performanceCores, cpu)) kind += " P-core";
        else if (contains(efficientCores, cpu)) kind += " E-core";
        long long capacity = sysNumber(folder + "/cpu_capacity");
        long long minKhz = std::max(sysNumber(folder + "/cpufreq/cpuinfo_min_freq"), 0LL);
        long long maxKhz = std::max(sysNumber(folder + "/cpufreq/cpuinfo_max_freq"), 0LL);
        // A capacity that is unknown or too large for int becomes -1, which still compares equal
        // between CPUs that lack it.
        int capacityValue = capacity >= 0 && capacity <= INT_MAX ? (int)capacity : -1;
        auto policy = policyOf.find(cpu);

        // Looked up afresh for each CPU, because push_back may move the vector's elements and
        // leave an older pointer dangling.
        CpuCluster* cluster = nullptr;
        for (CpuCluster& c : clusters)
            if (c.coreKind == kind && c.capacity == capacityValue && c.minKhz == minKhz && c.maxKhz == maxKhz)
                cluster = &c;
        if (!cluster) {
            clusters.push_back({{}, kind, minKhz, maxKhz, capacityValue, {}});
            cluster = &clusters.back();
        }
        cluster->cpus.push_back(cpu);
        // The policy is not part of the match, so a cluster can gather several: eight like CPUs
        // with a policy each form one cluster with eight policies.
        if (policy != policyOf.end() && !contains(cluster->policies, policy->second))
            cluster->policies.push_back(policy->second);
    }
    for (CpuCluster& c : clusters) std::sort(c.policies.begin(), c.policies.end());
    // Capacity decides first, then the highest clock: capacity 446 comes before 1024 whatever the
    // clocks. Where no CPU shows a capacity all are -1 and the clock decides. The lowest CPU
    // number breaks ties, so equal clusters keep a fixed order. front() is valid because each
    // cluster receives a CPU as soon as it is made.
    std::sort(clusters.begin(), clusters.end(), [](const CpuCluster& a, const CpuCluster& b) {
        return std::make_tuple(a.capacity, a.maxKhz, a.cpus.front()) <
               std::make_tuple(b.capacity, b.maxKhz, b.cpus.front());
    });
    return clusters;
}

// With clusters of CPUs 0-3 and 4-7 and only 0, 1 and 2 allowed, index 1 has nothing to offer and
// 0 is returned. The result is -1 when no cluster holds an allowed CPU. 'clusters' must be in
// readClusters' order.
int fastestCluster(const std::vector<CpuCluster>& clusters, const std::vector<int>& allowed) {
    for (int i = (int)clusters.size() - 1; i >= 0; i--)
        if (!allowedCpus(clusters[i], allowed).empty()) return i;
    return -1;
}

// Keeps the cluster's own order, whatever the order of 'allowed'; allowed CPUs outside the cluster
// are ignored.
std::vector<int> allowedCpus(const CpuCluster& cluster, const std::vector<int>& allowed) {
    std::vector<int> cpus;
    for (int cpu : cluster.cpus)
        if (contains(allowed, cpu)) cpus.push_back(cpu);
    return cpus;
}

// kHz as whole MHz, rounded.
static long long mhz(long long khz) { return (khz + 500) / 1000; }

std::string clusterText(const CpuCluster& cluster) {
    std::string text = (cluster.cpus.size() == 1 ? "CPU " : "CPUs ") + cpuListText(cluster.cpus) + ", " +
                       cluster.coreKind + ", ";
    char clock[64];
    // The upper limit is tested first, since a lower limit alone is not shown. With 408000 and
    // 1799999 kHz the text is "408-1800 MHz", as mhz adds 500 before dividing.
    if (cluster.maxKhz <= 0) snprintf(clock, sizeof clock, "clock unknown");
    else if (cluster.minKhz <= 0) snprintf(clock, sizeof clock, "up to %lld MHz", mhz(cluster.maxKhz));
    else snprintf(clock, sizeof clock, "%lld-%lld MHz", mhz(cluster.minKhz), mhz(cluster.maxKhz));
    return text + clock;
}
