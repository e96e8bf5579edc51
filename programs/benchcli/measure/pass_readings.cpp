#include "programs/benchcli/measure/pass_readings.h"

#include <sched.h>

#include <algorithm>

#include "programs/benchcli/device/heat.h"

// A clock the chain can give, else 0.
static double knownMhz(double mhz) { return mhz >= CLOCK_LEAST_MHZ && mhz <= CLOCK_MOST_MHZ ? mhz : 0; }

// The kernel's kHz below a terahertz, else 0.
static long long knownKhz(long long khz) { return khz > 0 && khz < 1000000000000LL ? khz : 0; }

// The hottest zone's temperature, -1 where none is known.
static double hottestC(const HeatReading& heat) {
    int hottest = hottestZone(heat);
    return hottest < 0 ? -1 : heat.zones[(size_t)hottest].celsius;
}

// The core and package counts together; -1 where neither is known.
static long long throttlesOf(const HeatReading& heat) {
    if (heat.coreThrottles < 0 && heat.packageThrottles < 0) return -1;
    return std::max(0LL, heat.coreThrottles) + std::max(0LL, heat.packageThrottles);
}

// A zone at or above its passive trip: its number and temperature into 'run', unless one was
// found already.
static void seeTrip(const HeatReading& heat, RunSample& run) {
    if (run.tripZone >= 0) return;
    for (const ThermalZone& z : heat.zones)
        if (z.celsius > -1000 && z.passiveTripC > -1000 && z.celsius >= z.passiveTripC && z.number <= 65535) {
            run.tripZone = z.number;
            run.tripC = z.celsius;
            return;
        }
}

PassStart readPassStart(RunSample& run) {
    PassStart start;
    run.cpuStart = std::min(sched_getcpu(), 65535);
    int cpu = std::max(run.cpuStart, 0);
    run.khz = knownKhz(kernelKhz(cpu));
    start.timeInState = timeInState(cpu);
    HeatReading heat = readHeat(cpu);
    run.temperatureC = hottestC(heat);
    start.throttles = throttlesOf(heat);
    run.tripZone = -1;
    run.tripC = -1;
    seeTrip(heat, run);
    run.clockBeforeMhz = knownMhz(measuredClockMhz());
    run.clockMeasureMs = lastClockMeasureMs();
    return start;
}

void readPassEnd(RunSample& run, const PassStart& start) {
    run.clockAfterMhz = knownMhz(measuredClockMhz());
    run.clockMeasureMs += lastClockMeasureMs();
    run.cpuEnd = std::min(sched_getcpu(), 65535);
    int cpu = std::max(run.cpuStart, 0);
    run.khzEnd = knownKhz(kernelKhz(std::max(run.cpuEnd, 0)));
    ClockSpent spent = clockSpent(start.timeInState, timeInState(cpu));
    run.khzMean = knownKhz(spent.meanKhz);
    run.khzLowest = knownKhz(spent.lowestKhz);
    // The counters of the CPU the run started on, read again: a rise is that CPU's.
    HeatReading heat = readHeat(cpu);
    run.temperatureEndC = hottestC(heat);
    int hottest = hottestZone(heat);
    run.hotZone = hottest < 0 ? -1 : std::min(heat.zones[(size_t)hottest].number, 65535);
    long long throttles = throttlesOf(heat);
    run.throttleEvents = start.throttles >= 0 && throttles >= start.throttles ? throttles - start.throttles : -1;
    run.coolingState = run.coolingMax = -1;
    run.coolingDevice = -1;
    for (const CoolingDevice& d : heat.cooling)
        if (slowsProcessor(d) && d.state >= 0 && d.state > run.coolingState && d.number <= 65535) {
            run.coolingState = d.state;
            run.coolingDevice = d.number;
            run.coolingMax = d.maxState;
        }
    seeTrip(heat, run);
    run.alarms = (int)std::min<size_t>(heat.alarms.size(), 65536);
}
