#include "programs/benchcli/measure/figures.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

double runClockMhz(const RunSample& run) {
    double before = run.clockBeforeMhz, after = run.clockAfterMhz;
    return before > 0 && after > 0 ? std::min(before, after) : std::max(0.0, std::max(before, after));
}

long long runKernelKhz(const RunSample& run) {
    if (run.khzMean > 0) return run.khzMean;
    if (run.khz > 0 && run.khzEnd > 0) return std::min(run.khz, run.khzEnd);
    return std::max(0LL, std::max(run.khz, run.khzEnd));
}

// Whether the run's clock, measured or the kernel's, is below these shares of the run's best.
static bool clockDropped(const RunSample& run, const RunBests& bests, const DisturbanceLimits& limits) {
    double clock = runClockMhz(run);
    return bests.clockMhz > 0 && clock > 0 && clock < (1 - limits.clockDrop) * bests.clockMhz;
}

static bool frequencyDropped(const RunSample& run, const RunBests& bests, const DisturbanceLimits& limits) {
    long long khz = runKernelKhz(run);
    return bests.khz > 0 && khz > 0 && (double)khz < limits.frequencyShare * (double)bests.khz;
}

int disturbanceOf(const RunSample& run, const RunBests& bests, const DisturbanceLimits& limits) {
    int causes = 0;
    if (run.wallMs > 0 && run.cpuMs < limits.cpuShare * run.wallMs) causes |= TIME_SLICED;
    if (frequencyDropped(run, bests, limits)) causes |= FREQUENCY_DROP;
    if (run.throttleEvents > 0 || run.coolingState > 0 || run.tripZone >= 0 || run.alarms > 0) causes |= THROTTLED;
    // The whole run's best clock below the machine's usual best: the run never left a slow
    // state of the machine.
    if (bests.referenceMhz > 0 && bests.clockMhz > 0 && bests.clockMhz < (1 - limits.machineDrop) * bests.referenceMhz)
        causes |= SLOW_MACHINE;
    if (clockDropped(run, bests, limits)) causes |= CLOCK_DROP;
    return causes;
}

static std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
static std::string printed(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// A zone or a cooling device of the run's own reading by its number; null where it has none.
template <class T>
static const T* numbered(const std::vector<T>& all, int number) {
    for (const T& one : all)
        if (one.number == number) return &one;
    return nullptr;
}

std::vector<std::string> seenIn(const RunSample& run, const RunBests& bests, const DisturbanceLimits& limits,
                                const std::string& who) {
    std::vector<std::string> seen;
    int causes = disturbanceOf(run, bests, limits);
    if (causes & TIME_SLICED)
        seen.push_back(who + printed("on its CPU %.0f %% of the time", 100 * run.cpuMs / run.wallMs));
    if (causes & FREQUENCY_DROP) {
        double khz = (double)runKernelKhz(run);
        seen.push_back(who + printed("kernel clock %.0f MHz, %.0f %% of the %.0f MHz it showed", khz / 1000,
                                     100 * khz / (double)bests.khz, (double)bests.khz / 1000));
    }
    if (causes & CLOCK_DROP) {
        double clock = runClockMhz(run);
        seen.push_back(who + printed("clock %.0f MHz, %.1f %% below the run's best %.0f MHz", clock,
                                     100 * (1 - clock / bests.clockMhz), bests.clockMhz));
    }
    if (run.throttleEvents > 0) seen.push_back(who + printed("throttle counters rose by %lld", run.throttleEvents));
    if (run.coolingState > 0) {
        const CoolingDevice* device = numbered(bests.heat.cooling, run.coolingDevice);
        std::string name = device ? device->type : "cooling_device" + std::to_string(run.coolingDevice);
        seen.push_back(who + printed("cooling device %s at state %lld of %lld", name.c_str(), run.coolingState,
                                     run.coolingMax));
    }
    if (run.tripZone >= 0) {
        const ThermalZone* zone = numbered(bests.heat.zones, run.tripZone);
        std::string name = zone ? zone->type : "thermal_zone" + std::to_string(run.tripZone);
        if (zone && zone->passiveTripC > -1000)
            seen.push_back(who + printed("%s at %.1f °C, %s its passive trip %.1f °C", name.c_str(), run.tripC,
                                         run.tripC > zone->passiveTripC ? "above" : "at", zone->passiveTripC));
        else
            seen.push_back(who + printed("%s at %.1f °C, at or above its passive trip", name.c_str(), run.tripC));
    }
    if (run.alarms > 0) {
        std::string names;
        for (const std::string& a : bests.heat.alarms) names += (names.empty() ? "" : ", ") + a;
        seen.push_back(who + printed("%d hwmon alarm%s set", run.alarms, run.alarms > 1 ? "s" : "") +
                       (names.empty() ? "" : " (" + names + ")"));
    }
    return seen;
}

std::vector<std::string> disturbanceNames(int causes) {
    static const struct {
        int bit;
        const char* name;
    } NAMES[] = {{TIME_SLICED, "time-sliced"}, {SLOW_CORE, "slow core"}, {FREQUENCY_DROP, "frequency drop"},
                 {THROTTLED, "throttled"}, {SLOW_MACHINE, "slow machine"}, {CLOCK_DROP, "clock drop"}};
    std::vector<std::string> names;
    for (const auto& n : NAMES)
        if (causes & n.bit) names.push_back(n.name);
    return names;
}

std::string disturbanceText(int causes, const char* between) {
    std::string text;
    for (const std::string& name : disturbanceNames(causes)) text += (text.empty() ? "" : between) + name;
    return text;
}

int disturbanceOfName(const std::string& name) {
    for (int bit = 1; bit <= DISTURBANCE_LAST; bit <<= 1)
        if (disturbanceNames(bit) == std::vector<std::string>{name}) return bit;
    return 0;
}

std::string clockText(double mhz) {
    return mhz >= 999.5 ? printed("%.2f GHz", mhz / 1000) : printed("%.0f MHz", mhz);
}

int countedWorkers(const TestFigures& f) { return (int)std::count(f.workerUsed.begin(), f.workerUsed.end(), true); }

// Per frame number, the fastest time over the passes of these runs.
static std::vector<double> fastestPerFrame(int frames, const std::vector<const RunSample*>& runs) {
    std::vector<double> fastest((size_t)frames, INFINITY);
    for (const RunSample* r : runs)
        for (size_t i = 0; i < fastest.size() && i < r->fastestMs.size(); i++)
            fastest[i] = std::min(fastest[i], r->fastestMs[i]);
    return fastest;
}

// Frames per second of a range drawn at these frame times.
static double rangeFps(const std::vector<double>& frameMs) {
    double sum = 0;
    for (double ms : frameMs) sum += ms;
    return sum > 0 ? (double)frameMs.size() * 1000.0 / sum : 0;
}

// Frames per second of a run: its frames drawn over the sum of their times.
static double runFps(const RunSample& r) { return r.sumMs > 0 ? (double)r.framesDrawn * 1000.0 / r.sumMs : 0; }

// The frames of these runs slower than 'factor' times the fastest of their number: each run's
// sampled frames, each for the frames it stands for (every frame where the sample holds all).
static long long slowFrames(const std::vector<RunSample>& runs, const std::vector<double>& fastest, double factor) {
    long long slow = 0;
    for (const RunSample& r : runs)
        for (size_t j = 0; j < r.sampleMs.size(); j++)
            if (r.sampleMs[j] > factor * fastest[(size_t)sampledFrame(r, j)]) slow += sampledWeight(r, j);
    return slow;
}

static double meanOf(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / (double)values.size();
}

// Of the workers that count whose index has this parity (0: even, 1: odd, -1: all), the
// fastest half (rounded up), and at least two where there are two: the workers that met the
// machine's best state, and enough for an interval. On a shared core a worker's process runs
// wholly in one state of the machine or another, and the slower states say nothing of the
// code.
static std::vector<size_t> fastestHalfWorkers(const TestFigures& f, int parity) {
    std::vector<size_t> counted;
    for (size_t w = 0; w < f.workerFps.size(); w++)
        if (f.workerUsed[w] && (parity < 0 || (int)(w % 2) == parity)) counted.push_back(w);
    std::stable_sort(counted.begin(), counted.end(), [&](size_t a, size_t b) { return f.workerFps[a] > f.workerFps[b]; });
    counted.resize(std::min(counted.size(), std::max<size_t>(2, (counted.size() + 1) / 2)));
    return counted;
}

// Their figures, fastest first.
static std::vector<double> fastestHalf(const TestFigures& f, int parity) {
    std::vector<double> figures;
    for (size_t w : fastestHalfWorkers(f, parity)) figures.push_back(f.workerFps[w]);
    return figures;
}

// The clock the headline was drawn at: the mean of its workers' clocks; 0 where one is unknown.
static double headlineClock(const TestFigures& f) {
    std::vector<double> clocks;
    for (size_t w : fastestHalfWorkers(f, -1)) {
        if (w >= f.workersClockMhz.size() || !(f.workersClockMhz[w] > 0)) return 0;
        clocks.push_back(f.workersClockMhz[w]);
    }
    return meanOf(clocks);
}

// The headline's 95 % interval: Student's t over the fastest half's workers, from their sample
// standard deviation.
static void headlineInterval(TestFigures& f, const std::vector<double>& fastest) {
    f.low = f.high = f.fps;
    if (fastest.size() < 2) return;
    double squares = 0;
    for (double v : fastest) squares += (v - f.fps) * (v - f.fps);
    double deviation = std::sqrt(squares / (double)(fastest.size() - 1));
    double half = studentT95((int)fastest.size() - 1) * deviation / std::sqrt((double)fastest.size());
    f.low = std::max(0.0, f.fps - half);
    f.high = f.fps + half;
}

// What a test's runs showed of the clocks and the heat: the measured clocks' range and the
// median run's share of the run's best; the kernel's clocks, the hottest zone, the throttle
// events.
static void clocksAndHeat(const std::vector<RunSample>& runs, const RunBests& bests, TestFigures& f) {
    std::vector<double> clocks;
    for (const RunSample& r : runs) {
        for (double mhz : {r.clockBeforeMhz, r.clockAfterMhz})
            if (mhz > 0) {
                f.clockLowMhz = f.clockLowMhz > 0 ? std::min(f.clockLowMhz, mhz) : mhz;
                f.clockHighMhz = std::max(f.clockHighMhz, mhz);
            }
        if (runClockMhz(r) > 0) clocks.push_back(runClockMhz(r));
        for (long long khz : {r.khz, r.khzEnd, r.khzLowest})
            if (khz > 0) f.khzLow = f.khzLow ? std::min(f.khzLow, khz) : khz;
        f.khzHigh = std::max({f.khzHigh, r.khz, r.khzEnd});
        f.temperatureC = std::max({f.temperatureC, r.temperatureC, r.temperatureEndC});
        if (r.throttleEvents >= 0) f.throttleEvents = std::max(0LL, f.throttleEvents) + r.throttleEvents;
    }
    f.clockShare = clocks.empty() || bests.clockMhz <= 0 ? 0 : medianOf(clocks) / bests.clockMhz;
}

static void see(TestFigures& f, const std::string& text) {
    if (f.seen.size() < SEEN_MOST) f.seen.push_back(text);
}

// Per worker the median of its runs' clocks (0 where none was measured), recorded beside its
// figure. A worker's clock leaves nothing out of itself: on a steady shared machine the workers
// of one test ran 2-4 % apart in clock, second by second, their figures with them, and the
// fastest half of the workers already keeps those that met the best state; a pass that met a
// clock step or throttling (10 % down) is left out by the pass rule.
static void recordWorkerClocks(const std::vector<std::vector<const RunSample*>>& every, TestFigures& f) {
    for (const auto& runs : every) {
        std::vector<double> clocks;
        for (const RunSample* r : runs)
            if (runClockMhz(*r) > 0) clocks.push_back(runClockMhz(*r));
        f.workersClockMhz.push_back(clocks.empty() ? 0 : medianOf(clocks));
    }
}

TestFigures figuresOf(int frames, const std::vector<RunSample>& runs, const RunBests& bests,
                      const DisturbanceLimits& limits) {
    TestFigures f = {};
    int workers = 0;
    for (const RunSample& r : runs) workers = std::max(workers, r.worker + 1);
    std::vector<std::vector<const RunSample*>> undisturbed((size_t)workers), every((size_t)workers);
    double wall = 0, cpu = 0, cycles = 0;
    long long switches = 0, drawn = 0;
    bool counted = true;
    f.temperatureC = -1;
    f.throttleEvents = -1;
    for (const RunSample& r : runs) {
        int causes = disturbanceOf(r, bests, limits);
        every[(size_t)r.worker].push_back(&r);
        if (causes) {
            f.runsLeftOut++;
            f.causes |= causes;
            std::string who = printed("worker %d pass %zu: ", r.worker, every[(size_t)r.worker].size());
            for (const std::string& text : seenIn(r, bests, limits, who)) see(f, text);
        } else {
            undisturbed[(size_t)r.worker].push_back(&r);
        }
        f.runsFps.push_back(runFps(r));
        wall += r.wallMs;
        cpu += r.cpuMs;
        switches += r.involuntarySwitches;
        drawn += r.framesDrawn;
        counted = counted && r.cycles >= 0;
        cycles += (double)r.cycles;
    }
    clocksAndHeat(runs, bests, f);
    f.typical = spreadOf(f.runsFps);
    f.cpuShare = wall > 0 ? cpu / wall : 1;
    f.switchesPerSecond = wall > 0 ? (double)switches * 1000.0 / wall : 0;
    f.cyclesPerFrame = counted && drawn ? cycles / (double)drawn : -1;

    // With no undisturbed run anywhere, the figure is of what there was, and says so.
    f.disturbed = f.runsLeftOut == (int)runs.size();
    for (int w = 0; w < workers; w++) {
        const auto& chosen = f.disturbed ? every[(size_t)w] : undisturbed[(size_t)w];
        f.workerFps.push_back(every[(size_t)w].empty() ? 0 : rangeFps(fastestPerFrame(frames, every[(size_t)w])));
        f.workerUsed.push_back(!chosen.empty());
        if (!chosen.empty()) f.workerFps.back() = rangeFps(fastestPerFrame(frames, chosen));
    }
    recordWorkerClocks(every, f);
    std::vector<double> fastest = fastestHalf(f, -1);
    f.fps = meanOf(fastest);
    f.halfFps[0] = meanOf(fastestHalf(f, 0));
    f.halfFps[1] = meanOf(fastestHalf(f, 1));
    f.settled = f.halfFps[0] > 0 && f.halfFps[1] > 0 &&
                std::fabs(f.halfFps[0] / f.halfFps[1] - 1) <= limits.tolerance;
    headlineInterval(f, fastest);
    f.headlineClockMhz = headlineClock(f);

    std::vector<const RunSample*> all;
    for (const RunSample& r : runs) all.push_back(&r);
    long long slow = slowFrames(runs, fastestPerFrame(frames, all), limits.slowFrameFactor);
    f.slowFrameShare = drawn ? (double)slow / (double)drawn : 0;
    return f;
}
