// The results of a run: each test's figures as the files record them, and what the run was made
// on and with. formats/results_fields.tsv says which member each field of the files is.
#pragma once

#include <string>
#include <vector>

#include "programs/benchcli/device/machine_info.h"
#include "programs/benchcli/measure/figures.h"

// A test's record: its figures, and what the files hold beside them.
struct TestResult : TestFigures {
    int index = 0;
    std::string name;
    int firstFrame = 0;          // the absolute frame number of the test's first frame
    int frames = 0;              // the length of the frame range drawn in each pass
    long long framesDrawn = 0;   // over every run
    double seconds = 0;          // over every run, the sum of its frames' times
    double medianMs = 0, p95Ms = 0, maxMs = 0;  // per-frame times over every run (the first
                                 // two from the runs' samples of their frames)
    bool noisy = false;          // files of format 2: cv above the run's limit
    // With --frame-times: each frame's time in ms over every run, in the order drawn; every
    // frameTimesStride-th frame of each run when there were more than the command keeps.
    std::vector<double> frameTimesMs;
    int frameTimesStride = 0;
    std::vector<int> failedWorkers;  // the workers that failed before finishing this test's passes
};

// What the run was pinned to, and what its clocks and the heat were (files of format 6 on).
struct RunDevice {
    int clusterIndex = -1;            // in readClusters() order; -1 for a run on every CPU (--cluster all)
    std::vector<int> clusterCpus;     // the cluster's CPUs
    std::string clusterKind;          // its cores' kind; "all" for a run on every CPU
    long long clusterMinKhz = 0, clusterMaxKhz = 0;  // its clock range; 0 where unknown
    int clusterCapacity = -1;         // cpu_capacity; -1 where unknown
    std::vector<std::string> clusters;    // clusterText of each cluster, in order
    std::vector<std::string> workerCpus;  // per worker, the CPUs its passes ran on ("5", "4-5")
    // The measured clock in MHz: the run's best (the 90th percentile of its passes'), this
    // machine's kept best before the run (0 where none), the lowest and highest measured.
    double clockBestMhz = 0, clockReferenceMhz = 0, clockLowMhz = 0, clockHighMhz = 0;
    std::vector<std::string> zonesStart, zonesEnd;  // the thermal zones before and after timing: "TYPE 52.6"
    std::vector<std::string> firmware;              // the firmware's throttle word at the end, as phrases
};

struct RunResults {
    RunContext context;
    RunDevice device;
    std::vector<TestResult> tests;
    // False when a signal stopped the run ('tests' holds those finished) or a test has no
    // finished pass (its workers failed).
    bool complete = true;
    bool stopped = false;                     // a signal stopped the run (not in the files)
    std::vector<std::string> workerFailures;  // what happened to each worker that failed
};
