// The CPU topology: the machine's cores in clusters of like cores, from the cpufreq policies
// and their related_cpus, cpu_capacity, cpuinfo_min_freq/cpuinfo_max_freq, /proc/cpuinfo's
// CPU part (Arm) or model name, and the hybrid x86 kinds (cpu_core, cpu_atom).
#pragma once

#include <string>
#include <vector>

struct CpuCluster {
    std::vector<int> cpus;     // its online CPUs, in increasing order
    std::string coreKind;      // "Cortex-A76", "ARMv7 Processor rev 3 (v7l)", the x86 model name
                               // ("... P-core" / "... E-core" on a hybrid), or "unknown"
    long long minKhz, maxKhz;  // cpuinfo_min_freq / cpuinfo_max_freq (the lowest and highest over
                               // its policies); 0 where unknown
    int capacity;              // cpu_capacity (the biggest core 1024); -1 where unknown
    std::vector<int> policies; // the cpufreq policies of its CPUs (policyN), none where unknown
};

// The clusters, slowest first (by capacity, then highest clock, then first CPU), so that the
// numbering of a big.LITTLE chip is LITTLE 0, big 1. CPUs of one kind, capacity and clock range
// form one cluster, over one policy or several (two Cortex-A76 policies of one range are one
// cluster; of two ranges, two). A machine the kernel shows nothing of (a virtual machine) has
// one cluster of every online CPU, its kind the model name, its clock unknown. The online CPUs:
// cpu/online, else cpu/present, else /proc/cpuinfo's processors, else CPU 0. A CPU's kind: its
// /proc/cpuinfo CPU implementer and part where it shows them (armhf kernels too), else its
// model name, else the lines after the processors' (older Arm kernels), else "unknown".
// A capacity unknown sorts before every known one.
std::vector<CpuCluster> readClusters();

// The index of the fastest cluster (the last) that has one of the CPUs in 'allowed'; -1 if none.
int fastestCluster(const std::vector<CpuCluster>& clusters, const std::vector<int>& allowed);

// The cluster's CPUs that are in 'allowed'.
std::vector<int> allowedCpus(const CpuCluster& cluster, const std::vector<int>& allowed);

// "CPUs 4-7, Cortex-A76, 408-2400 MHz"; "CPU 5, ..." for a single CPU, "CPUs 0,2, ..." apart;
// "up to 2400 MHz" without a lowest clock, "clock unknown" without a highest (MHz rounded).
std::string clusterText(const CpuCluster& cluster);

// The Arm core's name for /proc/cpuinfo's "CPU implementer" and "CPU part" (0x41, 0xd0b ->
// "Cortex-A76"); "Arm part 0xd99" or "implementer 0x51 part 0x801" for one not in the table.
std::string armCoreName(int implementer, int part);
