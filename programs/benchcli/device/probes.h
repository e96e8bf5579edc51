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

// The steps of the calibration loop's multiply-add chains: each step of a chain is a 32-bit
// multiply and an add on its result, and waits for the step before it.
inline constexpr int SENTINEL_STEPS = 200000;

// Less time than the calibration loop can take on any core, in ms: a time below it was not
// measured (a clock that jumped, a planted file). A step waits for a multiply, which takes 3
// cycles or more on every core in use, so even at 6 GHz a chain makes 2 steps a nanosecond;
// this allows 4 a nanosecond, twice that, and leaves out the buffer's stores: 50 us (an x86-64
// server core at about 3 GHz takes 0.27 ms).
inline constexpr double SENTINEL_FASTEST_MS = SENTINEL_STEPS / 4.0 / 1e6;

// A counter of the thread's CPU cycles, opened once; -1 from cycleCount where the kernel
// gives none (no hardware counters, a virtual machine, perf_event_paranoid).
void openCycleCounter();
long long cycleCount();

// The current core's frequency in kHz (0 where /sys shows none), the hottest thermal zone in
// degrees Celsius (-1 where none) and the core's thermal throttle count (-1 where none).
long long currentKhz();
double hottestZoneC();
long long throttleCount();
