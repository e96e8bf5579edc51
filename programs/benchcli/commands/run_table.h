// What a run prints once it has its figures: the table of tests and the warnings about them.
#pragma once

#include <cstdio>
#include <string>

#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/measure/run_results.h"

// The table: the run's machine and build, its cluster and clocks, a line per test, the run
// conditions.
void printTable(FILE* out, const RunResults& results);

// A run whose best clock was never as high as this machine's kept best (in the file 'kept').
void warnAboutMachine(const RunResults& results, const std::string& kept, const DisturbanceLimits& limits);

// Warnings for the tests whose figures are not what they should be: disturbed, unsettled, and
// what the passes left out showed.
void warnAboutFigures(const RunResults& results);
