#include "programs/benchcli/measure/figures.h"

#include <algorithm>
#include <cmath>

int disturbanceOf(const RunSample& run, const RunBests& bests, const DisturbanceLimits& limits) {
    int causes = 0;
    if (run.wallMs > 0 && run.cpuMs < limits.cpuShare * run.wallMs) causes |= TIME_SLICED;
    if (bests.sentinelMs > 0 && run.sentinelMs > limits.sentinelSlowdown * bests.sentinelMs) causes |= SLOW_CORE;
    if (bests.khz > 0 && run.khz > 0 && (double)run.khz < limits.frequencyShare * (double)bests.khz)
        causes |= FREQUENCY_DROP;
    if (run.throttleEvents > 0) causes |= THROTTLED;
    // The whole run's best calibration loop slower than the machine's usual best: the run never
    // left a slow state of the machine.
    if (bests.referenceMs > 0 && bests.sentinelMs > limits.machineSlowdown * bests.referenceMs)
        causes |= SLOW_MACHINE;
    return causes;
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
    for (int bit = 1; bit <= CLOCK_DROP; bit <<= 1)
        if (disturbanceNames(bit) == std::vector<std::string>{name}) return bit;
    return 0;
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

// Of the workers that count whose index has this parity (0: even, 1: odd, -1: all), the
// fastest half (rounded up), and at least two where there are two: the workers that met the
// machine's best state, and enough for an interval. On a shared core a worker's process runs
// wholly in one state of the machine or another, and the slower states say nothing of the
// code.
static std::vector<double> fastestHalf(const TestFigures& f, int parity) {
    std::vector<double> counted;
    for (size_t w = 0; w < f.workerFps.size(); w++)
        if (f.workerUsed[w] && (parity < 0 || (int)(w % 2) == parity)) counted.push_back(f.workerFps[w]);
    std::sort(counted.begin(), counted.end(), [](double a, double b) { return a > b; });
    counted.resize(std::min(counted.size(), std::max<size_t>(2, (counted.size() + 1) / 2)));
    return counted;
}

static double meanOf(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / (double)values.size();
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
    std::vector<double> sentinels;
    for (const RunSample& r : runs) {
        int causes = disturbanceOf(r, bests, limits);
        every[(size_t)r.worker].push_back(&r);
        if (causes) {
            f.runsLeftOut++;
            f.causes |= causes;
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
        if (r.khz > 0) {
            f.khzLow = f.khzLow ? std::min(f.khzLow, r.khz) : r.khz;
            f.khzHigh = std::max(f.khzHigh, r.khz);
        }
        f.temperatureC = std::max(f.temperatureC, r.temperatureC);
        if (r.throttleEvents >= 0) f.throttleEvents = std::max(0LL, f.throttleEvents) + r.throttleEvents;
        if (bests.sentinelMs > 0) sentinels.push_back(r.sentinelMs / bests.sentinelMs);
    }
    f.typical = spreadOf(f.runsFps);
    f.cpuShare = wall > 0 ? cpu / wall : 1;
    f.switchesPerSecond = wall > 0 ? (double)switches * 1000.0 / wall : 0;
    f.cyclesPerFrame = counted && drawn ? cycles / (double)drawn : -1;
    f.sentinelSlowdown = sentinels.empty() ? 1 : medianOf(sentinels);

    // With no undisturbed run anywhere, the figure is of what there was, and says so.
    f.disturbed = f.runsLeftOut == (int)runs.size();
    for (int w = 0; w < workers; w++) {
        const auto& chosen = f.disturbed ? every[(size_t)w] : undisturbed[(size_t)w];
        f.workerFps.push_back(every[(size_t)w].empty() ? 0 : rangeFps(fastestPerFrame(frames, every[(size_t)w])));
        f.workerUsed.push_back(!chosen.empty());
        if (!chosen.empty()) f.workerFps.back() = rangeFps(fastestPerFrame(frames, chosen));
    }
    std::vector<double> fastest = fastestHalf(f, -1);
    f.fps = meanOf(fastest);
    f.halfFps[0] = meanOf(fastestHalf(f, 0));
    f.halfFps[1] = meanOf(fastestHalf(f, 1));
    f.settled = f.halfFps[0] > 0 && f.halfFps[1] > 0 &&
                std::fabs(f.halfFps[0] / f.halfFps[1] - 1) <= limits.tolerance;
    headlineInterval(f, fastest);

    std::vector<const RunSample*> all;
    for (const RunSample& r : runs) all.push_back(&r);
    long long slow = slowFrames(runs, fastestPerFrame(frames, all), limits.slowFrameFactor);
    f.slowFrameShare = drawn ? (double)slow / (double)drawn : 0;
    return f;
}
