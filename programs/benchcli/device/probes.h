// What the machine did around a timed run: the thread's CPU time and involuntary switches, a
// small calibration loop, and, where the kernel shows them, cycles, frequency, temperature and
// throttling. None of it runs inside a timed frame.
#pragma once

// The calling thread's CPU time in ms.
double threadCpuMs();

// How often the calling thread was made to give up its core so far.
long long involuntarySwitches();

// The median of five timings, in ms, of a fixed calibration loop (integer work in registers
// and stores into a buffer of the size of a second-level cache): it runs slower on a core
// that something else slows, whatever that is.
double sentinelMs();

// A counter of the thread's CPU cycles, opened once; -1 from cycleCount where the kernel
// gives none (no hardware counters, a virtual machine, perf_event_paranoid).
void openCycleCounter();
long long cycleCount();

// The current core's frequency in kHz (0 where /sys shows none), the hottest thermal zone in
// degrees Celsius (-1 where none) and the core's thermal throttle count (-1 where none).
long long currentKhz();
double hottestZoneC();
long long throttleCount();
