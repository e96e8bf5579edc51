// What the machine showed around a timed run, read outside its frames: the measured clock just
// before and just after it, the CPU it ran on, the kernel's clock, the heat and throttling.
#pragma once

#include "programs/benchcli/device/clock.h"
#include "programs/benchcli/measure/run_sample.h"

// What the end of a run is read against.
struct PassStart {
    TimeInState timeInState;  // of the CPU the run started on
    long long throttles;      // its core and package throttle counts together; -1 unknown
};

// The readings at the run's start into 'run' (the CPU, the kernel's clock, the heat), then the
// measured clock: the last thing before the first frame.
PassStart readPassStart(RunSample& run);

// The measured clock first, just after the last frame, then the readings at the run's end.
// Every value is one the worker's line carries (worker_protocol.h): one beyond its field's
// range is taken as unknown.
void readPassEnd(RunSample& run, const PassStart& start);
