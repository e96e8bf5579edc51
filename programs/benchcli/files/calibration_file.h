// The calibration loop's best of a machine's last runs, kept between runs, so that a run made
// wholly in a slow state of the machine (another guest's thread on the core, a low clock, a hot
// device) can tell it was: within one run there is nothing faster to measure it against.
//
// The file is text: the line "bench565-calibration 1", then a line per machine and build,
// "MS,MS,... KEY": the bests of its last runs (at most 10, oldest first) in milliseconds, KEY
// the CPU model, the compiler and the build's flags, as calibrationKey makes it (printable, no
// line breaks).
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
// warning; one that cannot be read or is not of this form is named in warning, and counts as
// none.
double readCalibration(const std::string& path, const std::string& key, std::string& warning);

// Adds ms to key's last runs (the oldest of ten dropped), the other lines as they were (a file
// not of this form is replaced, as readCalibration warned). The folders are made as needed; two
// runs take turns. False with the reason in warning when it could not be kept.
bool keepCalibration(const std::string& path, const std::string& key, double ms, std::string& warning);
