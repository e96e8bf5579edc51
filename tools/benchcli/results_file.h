// The results of a headless run, and their JSON and CSV files.
#pragma once

#include <string>
#include <vector>

#include "machine_info.h"

struct TestResult {
    int index;
    std::string name;
    int firstFrame;  // the absolute frame number of the test's first frame
    int frames;
    double seconds;  // from before the first frame to after the last
    double fps;      // frames / seconds
    double medianMs, p95Ms, maxMs;  // per-frame times
};

struct RunResults {
    RunContext context;
    std::vector<TestResult> tests;
};

void writeResultsJson(const std::string& path, const RunResults& results);
void writeResultsCsv(const std::string& path, const RunResults& results);

// Reads a file written by writeResultsJson; stops with status 1 and a message if it is not one.
RunResults readResultsJson(const std::string& path);
