// The calibration loop's best of a machine's last runs, kept between runs, so that a run made
// wholly in a slow state of the machine (another guest's thread on the core, a low clock, a hot
// device) can tell it was: within one run there is nothing faster to measure it against.
//
// The file is text: the line "bench565-calibration 1", then a line per machine and build,
// "MS,MS,... KEY": the bests of its last runs (at most 10, oldest first) in milliseconds, KEY
// the CPU model, the compiler and the build's flags, as calibrationKey makes it (printable, no
// line breaks). The lines are in the order they were last kept, and the file is kept within
// 64 KiB, the lines kept longest ago dropped first. A time is one the calibration loop can
// take: from SENTINEL_FASTEST_MS (0.05 ms) to 1e6 ms, written with six decimals; the
// reader and the writer keep the same rule, so what is written is read back.
#pragma once

#include <string>

#include "programs/benchcli/device/machine_info.h"

// $XDG_STATE_HOME/bench565/calibration, else $HOME/.local/state/bench565/calibration; "" when
// neither names an absolute folder.
std::string calibrationFilePath();

// What the kept best is kept under for this machine and build.
std::string calibrationKey(const RunContext& context);

// The machine's usual best for key in ms, 0 when none is kept: the fastest of its last runs, or
// from five runs on the second fastest (the third of ten), so that one lucky run does not set
// it and an old state of the machine is forgotten after ten. A file that is not there is no
// warning. One that cannot be read, is larger than 1 MiB or does not start with the header
// line is named in warning and counts as none. Otherwise each line is read alone: a line not of
// the form, or of a machine and build an earlier line has, is dropped; a time out of the range
// (faster than the calibration loop can run, say) is not used; a file larger than 64 KiB will
// lose its oldest lines; the rest is used, and warning names what was left out (one line).
double readCalibration(const std::string& path, const std::string& key, std::string& warning);

// Adds ms to key's last runs (the oldest of ten dropped) and moves key's line to the end; the
// other lines as they were, less what readCalibration left out (a file not of this form is
// replaced, as readCalibration warned), and less the oldest lines beyond 64 KiB. The folders are
// made as needed; two runs take turns. False with the reason in warning when it could not be
// kept (ms out of the range among them).
bool keepCalibration(const std::string& path, const std::string& key, double ms, std::string& warning);
