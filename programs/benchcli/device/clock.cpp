// Compiled once for every program (an object library of its own, without a profile), so that
// the chain is the same machine code, at the same alignment, wherever it runs.
#include "programs/benchcli/device/clock.h"

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "programs/benchcli/device/sys_files.h"

static_assert(CLOCK_CHAIN_ADDS % CLOCK_CHAIN_UNROLL == 0, "the chain is whole loop steps");
static_assert(CLOCK_CHAIN_UNROLL == 64, "the loop step below has 64 adds");

// One add of the chain: the empty asm says x is read and changed there (it holds no
// instruction), so the compiler makes every add and can neither merge nor move them.
#define CLOCK_ADD x += step; asm("" : "+r"(x));
#define CLOCK_ADD4 CLOCK_ADD CLOCK_ADD CLOCK_ADD CLOCK_ADD
#define CLOCK_ADD16 CLOCK_ADD4 CLOCK_ADD4 CLOCK_ADD4 CLOCK_ADD4
#define CLOCK_ADD64 CLOCK_ADD16 CLOCK_ADD16 CLOCK_ADD16 CLOCK_ADD16

// Never inlined nor copied into a specialised clone: one body, at the start of a cache line.
#if defined(__has_attribute) && __has_attribute(noipa)
#define CLOCK_CHAIN_FUNCTION __attribute__((noipa, aligned(64)))
#else
#define CLOCK_CHAIN_FUNCTION __attribute__((noinline, aligned(64)))
#endif

CLOCK_CHAIN_FUNCTION unsigned long clockChain(unsigned long start, unsigned long step) {
    unsigned long x = start;
    for (long i = 0; i < CLOCK_CHAIN_ADDS / CLOCK_CHAIN_UNROLL; i++) {
        CLOCK_ADD64
    }
    return x;
}

// The step, read from memory at each measuring: the compiler cannot know the chain's result.
static volatile unsigned long clockStep = 1;
static volatile unsigned long clockSink;
static thread_local double lastMeasureMs = 0;

typedef std::chrono::steady_clock Clock;

double measuredClockMhz() {
    Clock::time_point begin = Clock::now();
    double microseconds[CLOCK_TIMINGS];
    for (double& us : microseconds) {
        unsigned long step = clockStep;
        Clock::time_point before = Clock::now();
        unsigned long x = clockChain(0, step);
        Clock::time_point after = Clock::now();
        clockSink = x;
        us = std::chrono::duration<double, std::micro>(after - before).count();
    }
    std::sort(microseconds, microseconds + CLOCK_TIMINGS);
    double median = microseconds[CLOCK_TIMINGS / 2];
    lastMeasureMs = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    return median > 0 ? (double)CLOCK_CHAIN_ADDS / median : 0;
}

double lastClockMeasureMs() { return lastMeasureMs; }

static std::string cpufreqFolder(int cpu) { return "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq"; }

long long kernelKhz(int cpu) {
    if (cpu < 0) return 0;
    long long khz = sysNumber(cpufreqFolder(cpu) + "/scaling_cur_freq");
    return khz > 0 ? khz : 0;
}

// The words of a line, split at blanks.
static std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> found;
    size_t i = 0;
    while (true) {
        i = line.find_first_not_of(" \t\r", i);
        if (i == std::string::npos) return found;
        size_t end = std::min(line.find_first_of(" \t\r", i), line.size());
        found.push_back(line.substr(i, end - i));
        i = end;
    }
}

TimeInState timeInState(int cpu) {
    TimeInState states;
    if (cpu < 0) return states;
    for (const std::string& line : sysLines(cpufreqFolder(cpu) + "/stats/time_in_state", 64 * 1024)) {
        std::vector<std::string> pair = words(line);
        if (pair.empty()) continue;
        long long khz = pair.size() == 2 ? wholeNumber(pair[0]) : -1, time = pair.size() == 2 ? wholeNumber(pair[1]) : -1;
        if (khz <= 0 || time < 0) return {};  // a line that is not a clock and its time
        states.push_back({khz, time});
    }
    std::sort(states.begin(), states.end());
    for (size_t i = 1; i < states.size(); i++)
        if (states[i].first == states[i - 1].first) return {};  // a clock listed twice
    return states;
}

ClockSpent clockSpent(const TimeInState& before, const TimeInState& after) {
    if (before.empty() || after.empty()) return {0, 0};
    long long lowest = 0;
    double weighted = 0, total = 0;
    for (const auto& state : after) {
        long long earlier = 0;
        for (const auto& b : before)
            if (b.first == state.first) earlier = b.second;
        long long spent = state.second - earlier;
        if (spent < 0) return {0, 0};  // a counter that went back: the readings are not of one run
        if (spent == 0) continue;
        if (lowest == 0) lowest = state.first;
        weighted += (double)state.first * (double)spent;
        total += (double)spent;
    }
    if (total <= 0) return {0, 0};
    return {lowest, (long long)(weighted / total + 0.5)};
}

static int cycleCounter = -1;

void openCycleCounter() {
    if (cycleCounter >= 0) return;
    perf_event_attr attr;
    memset(&attr, 0, sizeof attr);
    attr.type = PERF_TYPE_HARDWARE;
    attr.size = sizeof attr;
    attr.config = PERF_COUNT_HW_CPU_CYCLES;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    cycleCounter = (int)syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0);
}

long long cycleCount() {
    long long count = 0;
    if (cycleCounter < 0 || read(cycleCounter, &count, sizeof count) != (ssize_t)sizeof count) return -1;
    return count;
}
