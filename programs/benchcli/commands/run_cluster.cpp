/*
 * Turns the --cluster text into a set of CPUs, confines the run to it and notes it for the
 * results. chooseCluster builds the ClusterChoice, which pinToCluster and recordCluster then read
 * without changing it. An index of -1 means unpinned to all three, whether "all" was asked for or
 * no cluster was usable. With an index of 0 or more, cpus holds at least one CPU, since the empty
 * case ends in a usage error.
 */
#include "programs/benchcli/commands/run_cluster.h"

#include <sched.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "programs/benchcli/device/load.h"
#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/text/utf8.h"

// "0: CPUs 0-3, Cortex-A55, 408-1800 MHz; 1: CPUs 4-7, ..."
static std::string clusterList(const std::vector<CpuCluster>& clusters) {
    std::string text;
    for (size_t i = 0; i < clusters.size(); i++)
        text += (i ? "; " : "") + std::to_string(i) + ": " + clusterText(clusters[i]);
    return printable(text);
}

ClusterChoice chooseCluster(const std::string& given, const char* command) {
    ClusterChoice c;
    c.clusters = readClusters();
    c.allowed = affinityCpus();
    const int count = (int)c.clusters.size();
    if (given == "all") {
        c.index = -1;
        c.cpus = c.allowed;
        return c;
    }
    if (given.empty()) {
        c.index = fastestCluster(c.clusters, c.allowed);
        if (c.index < 0)
            fprintf(stderr, "%s: warning: no cluster has one of the CPUs this run may use (%s): the run is not "
                    "pinned; the clusters: %s\n", programName, cpuListText(c.allowed).c_str(),
                    clusterList(c.clusters).c_str());
    } else {
        // At most five digits reach atoi, so the value fits an int: 99999 goes on to be compared
        // with count, while 123456 or "-1" gives -1 and is refused.
        bool digits = given.size() <= 5 && given.find_first_not_of("0123456789") == std::string::npos;
        c.index = digits ? atoi(given.c_str()) : -1;
        if (c.index < 0 || c.index >= count)
            usageError(command, "--cluster needs the index of a cluster, from 0 to %d, or all, not '%s'; the "
                       "clusters: %s", count - 1, printable(given).c_str(), clusterList(c.clusters).c_str());
    }
    if (c.index < 0) {
        c.cpus = c.allowed;
        return c;
    }
    c.cpus = allowedCpus(c.clusters[(size_t)c.index], c.allowed);
    if (c.cpus.empty())
        usageError(command, "cluster %d (%s) has none of the CPUs this run may use (%s); the clusters: %s", c.index,
                   printable(clusterText(c.clusters[(size_t)c.index])).c_str(), cpuListText(c.allowed).c_str(),
                   clusterList(c.clusters).c_str());
    return c;
}

void pinToCluster(const ClusterChoice& choice) {
    if (choice.index < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : choice.cpus)
        if (cpu < CPU_SETSIZE) CPU_SET(cpu, &set);
    // Process id 0 stands for the calling thread. Threads and processes it starts later inherit
    // the mask, those already running do not, so the pinning has to come before them.
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        failure("cannot pin the run to CPUs %s (cluster %d): %s", cpuListText(choice.cpus).c_str(), choice.index,
                strerror(errno));
}

void recordCluster(const ClusterChoice& choice, RunDevice& d) {
    for (const CpuCluster& cluster : choice.clusters) d.clusters.push_back(validUtf8(clusterText(cluster)));
    d.clusterIndex = choice.index;
    // Unpinned, no single cluster describes the run, so the clock range and the capacity are left
    // untouched.
    if (choice.index < 0) {
        d.clusterCpus = choice.cpus;
        d.clusterKind = "all";
        return;
    }
    const CpuCluster& cluster = choice.clusters[(size_t)choice.index];
    // The whole cluster's CPUs are recorded here, while choice.cpus holds just those the run was
    // pinned to.
    d.clusterCpus = cluster.cpus;
    d.clusterKind = validUtf8(cluster.coreKind);
    d.clusterMinKhz = cluster.minKhz;
    d.clusterMaxKhz = cluster.maxKhz;
    d.clusterCapacity = cluster.capacity;
}
