// The results screen as the benchmark draws it, with a run's measured figures, saved as a BMP.
#pragma once

#include <string>

#include "programs/benchcli/measure/run_results.h"

// Draws the screen once its bars have grown and writes it to 'path' (or "-").
void saveResultsScreen(const std::string& path, const RunResults& results);
