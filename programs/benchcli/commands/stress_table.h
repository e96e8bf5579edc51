// The stress run's table: its loops, each test's best and worst loop and stability, the verdict.
#pragma once

#include <cstdio>

#include "programs/benchcli/measure/stress_results.h"

void printStressTable(FILE* out, const StressResults& results);
