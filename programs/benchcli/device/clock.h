// The core's clock: measured by a timed dependent chain of adds (what the core really ran at),
// and what the kernel claims (cpufreq), with the time it spent at each clock.
#pragma once

#include <utility>
#include <vector>

// The adds of the chain: each waits for the one before it, one cycle on every core in use, so
// that timing the chain gives the clock. The loop around it (one step in CLOCK_CHAIN_UNROLL
// adds) runs beside the chain and costs no cycle of it on any core that issues two instructions
// at once.
inline constexpr long CLOCK_CHAIN_ADDS = 1L << 22;
inline constexpr int CLOCK_CHAIN_UNROLL = 64;

// The calling thread's core's clock in MHz: the median of CLOCK_TIMINGS timings of the chain.
// The same code in every program and profile (one translation unit, no profile in it).
inline constexpr int CLOCK_TIMINGS = 5;
double measuredClockMhz();

// How long measuredClockMhz took last, in ms, on this thread (for deadlines); 0 before the first.
double lastClockMeasureMs();

// The chain itself, untimed: 'start' plus CLOCK_CHAIN_ADDS times 'step', added one by one
// (wrapping), so that its result shows every add was made.
unsigned long clockChain(unsigned long start, unsigned long step);

// The kernel's claim for a CPU: its policy's scaling_cur_freq in kHz (cpuN/cpufreq/); 0 where
// unknown.
long long kernelKhz(int cpu);

// The time the CPU's policy has spent at each clock since boot (cpufreq/stats/time_in_state:
// pairs of kHz and 10 ms units), in increasing kHz; none where the kernel has no such file or
// one of its lines is not such a pair.
typedef std::vector<std::pair<long long, long long>> TimeInState;
TimeInState timeInState(int cpu);

// Between two readings of one policy: the lowest clock it spent time at, and the mean clock
// over that time (weighted), in kHz; 0 and 0 where nothing was spent or a reading is missing.
struct ClockSpent {
    long long lowestKhz;
    long long meanKhz;
};
ClockSpent clockSpent(const TimeInState& before, const TimeInState& after);

// A counter of the thread's CPU cycles, opened once; -1 from cycleCount where the kernel
// gives none (no hardware counters, a virtual machine, perf_event_paranoid).
void openCycleCounter();
long long cycleCount();
