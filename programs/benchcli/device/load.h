// How busy the machine is, and what the calling thread got of its core: the load average and
// the CPUs kept busy (/proc/loadavg, /proc/stat) sampled before timing and after it, the CPUs
// the run may use, the thread's CPU time and involuntary switches.
#pragma once

#include <string>
#include <vector>

struct MachineLoad {
    double load[3];              // /proc/loadavg's 1, 5 and 15 minute averages; -1 where unknown
    int cpus;                    // the CPUs /proc/stat shows
    std::vector<int> busyCpus;   // those more than half busy over the sampling time
    std::vector<int> allowed;    // the CPUs this process may run on (its affinity)
    int allowedIdle;             // how many of those were less than BUSY_IDLE busy; -1 unknown
};

// A CPU more than this share busy counts as busy; below BUSY_IDLE, as idle.
constexpr double BUSY_SHARE = 0.5;
constexpr double BUSY_IDLE = 0.1;

// The CPUs this process may run on (its affinity), in increasing order; none where unknown.
std::vector<int> affinityCpus();

// The load now, the CPUs' business measured over 'seconds'.
MachineLoad sampleMachineLoad(double seconds);

// The CPUs as a list, "0-3,6" style.
std::string cpuListText(const std::vector<int>& cpus);

// What makes the machine unfit for timing as a phrase ("CPU 2 busy, load 9.1 on 8 CPUs"), or
// "" when it is fit: none of the allowed CPUs idle, or a load above the CPU count.
std::string loadProblem(const MachineLoad& load);

// The calling thread's CPU time in ms.
double threadCpuMs();

// How often the calling thread was made to give up its core so far.
long long involuntarySwitches();
