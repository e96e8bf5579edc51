// What the results files' writers and reader share beside the table of fields
// (formats/results_fields.tsv, expanded from the results_fields.inc made of it in the build tree).
#pragma once

#include <cstring>

// The format's name and the version written, from the table's lines "format" (its range is
// the name) and "format_version" (the versions read, 1 to the one written).
const char* formatName();
int formatVersion();

// 2 added the label, operating system, memory, CPU frequency, SDL, mode, options, data files,
// the checkpoint check and "complete"; 3 made "fps" the headline figure of undisturbed passes
// over worker processes, with the typical figure, the disturbance measured and the run
// conditions beside it; 4 took the headline from the fastest half of the workers, added the
// calibration loop's kept best ("sentinel_reference_ms") and the cause "slow machine"; 5 added
// the workers that failed ("worker_failures", each test's "failed_workers"); 6 replaced the
// calibration loop by the measured clock (the run's best and the kept best, each test's and
// worker's clocks, the cause "clock drop"), and added the cluster the run was pinned to, the
// CPUs of each worker, the heat before and after, and what each test's left-out passes showed
// ("seen"). Files of versions 1 to 5 are still read.

inline const char* const HEADLINE_FIGURE =
    "per worker, per frame number the fastest time over its undisturbed passes, summed; the mean over the fastest "
    "half of the workers";

// Whether a field of the table is in files of 'version' (until 0: still written).
inline bool fieldIn(int version, int since, int until) { return since <= version && (!until || version <= until); }

inline bool same(const char* a, const char* b) { return strcmp(a, b) == 0; }
