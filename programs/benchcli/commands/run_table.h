// What a run prints once it has its figures: the table of tests and the warnings about them.
#pragma once

#include <cstdio>
#include <string>

#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/measure/run_results.h"

// The table: the run's machine and build, a line per test, the run conditions.
void printTable(FILE* out, const RunResults& results);

// A run whose calibration loop was never as fast as this machine's kept best (in 'kept').
void warnAboutMachine(const RunContext& c, const std::string& kept, const DisturbanceLimits& limits);

// Warnings for the tests whose figures are not what they should be: disturbed, unsettled.
void warnAboutFigures(const RunResults& results);
