/*
 * Finds how busy each CPU is by reading the kernel's running totals twice and comparing the growth
 * of busy and total time. sampleMachineLoad does this around a sleep, so it holds up its caller
 * for the whole sampling time; loadProblem then turns the result into a phrase. The thread's own
 * figures are separate, direct readings. No state is kept between calls.
 */
#include "programs/benchcli/device/load.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "programs/benchcli/device/sys_files.h"

// Per CPU, its busy and total jiffies since boot, from /proc/stat.
struct CpuTimes {
    int cpu;
    unsigned long long busy, total;
};

static std::vector<CpuTimes> cpuTimes() {
    std::vector<CpuTimes> times;
    // The CPUs' lines come first: a quarter of a MiB holds those of some thousands.
    for (const std::string& line : sysLines("/proc/stat", 256 * 1024)) {
        int cpu;
        unsigned long long v[8] = {};
        // A digit must follow "cpu", which leaves out the line that sums all the CPUs.
        if (strncmp(line.c_str(), "cpu", 3) != 0 || line[3] < '0' || line[3] > '9') continue;
        // Five values are the CPU number and the first four times. Any later field that is missing
        // stays 0 from the initialiser.
        if (sscanf(line.c_str() + 3, "%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &v[0], &v[1], &v[2], &v[3],
                   &v[4], &v[5], &v[6], &v[7]) < 5)
            continue;
        // user nice system idle iowait irq softirq steal: idle and iowait are the idle time.
        unsigned long long total = 0;
        for (unsigned long long x : v) total += x;
        // For times 100 0 50 800 50 0 0 0 the total is 1000 and the busy part 1000 - 800 - 50 =
        // 150.
        times.push_back({cpu, total - v[3] - v[4], total});
    }
    return times;
}

std::vector<int> affinityCpus() {
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; c++)
            if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

MachineLoad sampleMachineLoad(double seconds) {
    MachineLoad m = {{-1, -1, -1}, 0, {}, {}, 0};
    std::string loadavg = sysText("/proc/loadavg");
    if (sscanf(loadavg.c_str(), "%lf %lf %lf", &m.load[0], &m.load[1], &m.load[2]) != 3)
        m.load[0] = m.load[1] = m.load[2] = -1;
    m.allowed = affinityCpus();
    std::vector<CpuTimes> before = cpuTimes();
    // Splits the seconds into whole ones and nanoseconds: 1.5 becomes 1 and 500000000.
    timespec pause = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
    // A signal can end the sleep early. nanosleep then writes the time left into pause, so the
    // next turn sleeps only the remainder.
    while (nanosleep(&pause, &pause) != 0) {
    }
    std::vector<CpuTimes> after = cpuTimes();
    m.cpus = (int)after.size();
    int allowedMeasured = 0;
    for (const CpuTimes& a : after)
        for (const CpuTimes& b : before) {
            // Readings are paired by CPU number, not by position, so a CPU present in only one of
            // them drops out. The total must have grown, or the division below would be by zero or
            // by a wrapped unsigned difference.
            if (a.cpu != b.cpu || a.total <= b.total) continue;
            double share = (double)(a.busy - b.busy) / (double)(a.total - b.total);
            if (share > BUSY_SHARE) m.busyCpus.push_back(a.cpu);
            for (int c : m.allowed)
                if (c == a.cpu) {
                    // Counts the allowed CPUs that could be measured, which tells "none idle" (0)
                    // from "not known" (-1) at the end.
                    allowedMeasured++;
                    if (share < BUSY_IDLE) m.allowedIdle++;
                }
        }
    // Unknown where no allowed CPU's time moved in /proc/stat (none, or a copy of one).
    if (allowedMeasured == 0) m.allowedIdle = -1;
    return m;
}

// Expects increasing numbers. For 0 1 2 3 6, j runs from 0 to the 3 and writes "0-3", then i
// restarts at the 6 and adds ",6".
std::string cpuListText(const std::vector<int>& cpus) {
    std::string text;
    for (size_t i = 0; i < cpus.size();) {
        size_t j = i;
        while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) j++;
        char range[32];
        if (j > i) snprintf(range, sizeof range, "%s%d-%d", text.empty() ? "" : ",", cpus[i], cpus[j]);
        else snprintf(range, sizeof range, "%s%d", text.empty() ? "" : ",", cpus[i]);
        text += range;
        i = j + 1;
    }
    return text;
}

std::string loadProblem(const MachineLoad& m) {
    std::string problem;
    char text[160];
    // Only a count of exactly 0 is a problem; -1 for unknown raises none. An unknown load of -1
    // likewise never exceeds the CPU count below.
    if (!m.allowed.empty() && m.allowedIdle == 0) {
        snprintf(text, sizeof text, "none of the CPUs this run may use (%s) is idle",
                 cpuListText(m.allowed).c_str());
        problem = text;
    }
    if (m.cpus > 0 && m.load[0] > (double)m.cpus) {
        snprintf(text, sizeof text, "%sthe load average is %.1f on %d CPUs", problem.empty() ? "" : "; ", m.load[0],
                 m.cpus);
        problem += text;
    }
    return problem;
}

double threadCpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

// The count runs from the thread's start, so the switches within a stretch of work are the
// difference of two calls.
long long involuntarySwitches() {
    rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}
