// The machine's conditions before timing: the load and the busy CPUs, waited on with --settle.
#pragma once

#include "programs/benchcli/device/machine_info.h"

// Samples the load and the busy CPUs into 'context': a warning when the machine is unfit, or
// with 'settle' seconds a wait, sampling every second, until it is fit or the time is up.
void checkConditions(RunContext& context, double settle);
