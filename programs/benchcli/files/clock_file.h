// The measured clock's best of a machine's last runs, kept between runs, so that a run made
// wholly in a slow state of the machine (a low clock the whole time, a hot device, another
// guest's thread on the core) can tell it was: within one run there is nothing faster to
// measure it against.
//
// The file is text: the line "bench565-clock 1", then a line per machine, cluster and build,
// "MHZ,MHZ,... KEY": the bests of its last runs (at most 10, oldest first) in MHz, KEY the CPU
// model, the cluster's core kind and CPUs, the compiler and the build's flags, as clockKey
// makes it (printable, no line breaks). The lines are in the order they were last kept, and
// the file is kept within 64 KiB, the lines kept longest ago dropped first. A clock is one the
// chain of adds can give: from CLOCK_LEAST_MHZ to CLOCK_MOST_MHZ (measure/run_sample.h),
// written with three decimals; the reader and the writer keep the same rule, so what is
// written is read back. The chain is the same code in both profiles' programs: the profile is
// not in the key.
#pragma once

#include <string>

#include "programs/benchcli/measure/run_results.h"

// $XDG_STATE_HOME/bench565/clock, else $HOME/.local/state/bench565/clock; "" when neither
// names an absolute folder.
std::string clockFilePath();

// What the kept best is kept under for this machine, cluster and build:
// "CPU | KIND CPUs LIST | COMPILER | FLAGS" ("all CPUs LIST" for a run on every CPU).
std::string clockKey(const RunContext& context, const RunDevice& device);

// The machine's usual best for key in MHz, 0 when none is kept: the highest of its last runs,
// or from five runs on the second highest (the third of ten), so that one lucky run does not
// set it and an old state of the machine is forgotten after ten. A file that is not there is
// no warning. One that cannot be read, is larger than 1 MiB or does not start with the header
// line is named in warning and counts as none. Otherwise each line is read alone: a line not
// of the form, or of a key an earlier line has, is dropped; a clock out of the range (faster
// than any core runs, say) is not used; a file larger than 64 KiB will lose its oldest lines;
// the rest is used, and warning names what was left out (one line).
double readKeptClock(const std::string& path, const std::string& key, std::string& warning);

// Adds mhz to key's last runs (the oldest of ten dropped) and moves key's line to the end; the
// other lines as they were, less what readKeptClock left out (a file not of this form is
// replaced, as readKeptClock warned), and less the oldest lines beyond 64 KiB. The folders are
// made as needed; two runs take turns. False with the reason in warning when it could not be
// kept (mhz out of the range among them).
bool keepClock(const std::string& path, const std::string& key, double mhz, std::string& warning);
