// The cluster of like cores a run is pinned to (--cluster): the run sets its own affinity to
// the cluster's CPUs that it may use before the checkpoints, and its workers inherit it, so
// that every pass runs on one kind of core.
#pragma once

#include <string>
#include <vector>

#include "programs/benchcli/device/topology.h"
#include "programs/benchcli/measure/run_results.h"

struct ClusterChoice {
    std::vector<CpuCluster> clusters;  // readClusters(), slowest first
    std::vector<int> allowed;          // the CPUs the run may use, before pinning
    int index;                         // the cluster chosen; -1 for every CPU (all)
    std::vector<int> cpus;             // the CPUs the run is pinned to: the cluster's allowed ones
};

// The cluster --cluster names ("" for the default: the fastest with a CPU the run may use;
// "all": none). A text that is no index, an index beyond the clusters, or a cluster with none
// of the CPUs the run may use is a usage error (status 2, of 'command') naming the clusters.
// Where no cluster has one of them, the default is every CPU, with a warning.
ClusterChoice chooseCluster(const std::string& given, const char* command = "run");

// The run process's affinity set to the choice's CPUs (nothing for all); stops with status 1
// when the kernel refuses it.
void pinToCluster(const ClusterChoice& choice);

// What the files record of the choice: the cluster, its CPUs, kind, clock range and capacity,
// and every cluster's text.
void recordCluster(const ClusterChoice& choice, RunDevice& device);
