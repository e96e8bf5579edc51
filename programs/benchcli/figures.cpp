/*
 * Turns the timed runs of a test into its figures: a headline frame rate with a 95 % interval, the
 * disturbances met, and side figures such as CPU share and slow frames. figuresOf passes over the
 * runs once, filing each under its worker as disturbanceOf judges it. Each worker then gets one
 * rate from its fastest time per frame number, and the headline is the mean rate of the workers
 * that count. headlineInterval reads that mean, so it has to run after it.
 */
#include "programs/benchcli/figures.h"

#include <algorithm>
#include <cmath>

int disturbanceOf(const RunSample& run, double sentinelBestMs, long long khzHighest, const DisturbanceLimits& limits) {
    int causes = 0;
    if (run.wallMs > 0 && run.cpuMs < limits.cpuShare * run.wallMs) causes |= TIME_SLICED;
    // A reference of 0 turns this test off, and the next one needs both clocks known, so a missing
    // reference does not count against a run.
    if (sentinelBestMs > 0 && run.sentinelMs > limits.sentinelSlowdown * sentinelBestMs) causes |= SLOW_CORE;
    if (khzHighest > 0 && run.khz > 0 && (double)run.khz < limits.frequencyShare * (double)khzHighest)
        causes |= FREQUENCY_DROP;
    if (run.throttleEvents > 0) causes |= THROTTLED;
    return causes;
}

std::vector<std::string> disturbanceNames(int causes) {
    static const struct {
        int bit;
        const char* name;
    } NAMES[] = {{TIME_SLICED, "time-sliced"}, {SLOW_CORE, "slow core"}, {FREQUENCY_DROP, "frequency drop"},
                 {THROTTLED, "throttled"}};
    std::vector<std::string> names;
    for (const auto& n : NAMES)
        if (causes & n.bit) names.push_back(n.name);
    return names;
}

// Per frame number, the fastest time over the passes of these runs.
static std::vector<double> fastestPerFrame(int frames, const std::vector<const RunSample*>& runs) {
    // Infinity lets the first time for a frame number win; a number that no run drew stays
    // infinite, and rangeFps then gives 0.
    std::vector<double> fastest((size_t)frames, INFINITY);
    // A run may hold several passes one after another: with 3 frames, its time at index 4 belongs
    // to frame 1 of the second pass. frames must be above 0 here, being the divisor.
    for (const RunSample* r : runs)
        for (size_t i = 0; i < r->frameMs.size(); i++)
            fastest[i % (size_t)frames] = std::min(fastest[i % (size_t)frames], r->frameMs[i]);
    return fastest;
}

// Frames per second of a range drawn at these frame times.
static double rangeFps(const std::vector<double>& frameMs) {
    double sum = 0;
    for (double ms : frameMs) sum += ms;
    // Frames over total time, not the mean of the single rates: 10 ms and 30 ms give 2 * 1000 / 40
    // = 50 fps, where the mean of 100 and 33.3 would be 66.7.
    return sum > 0 ? (double)frameMs.size() * 1000.0 / sum : 0;
}

// The mean of the figures of the workers whose index has this parity (0: even, 1: odd, -1:
// all) and that count; 0 when none does.
static double meanOfWorkers(const TestFigures& f, int parity) {
    double sum = 0;
    int n = 0;
    for (size_t w = 0; w < f.workerFps.size(); w++)
        if (f.workerUsed[w] && (parity < 0 || (int)(w % 2) == parity)) {
            sum += f.workerFps[w];
            n++;
        }
    return n ? sum / n : 0;
}

// The headline's 95 % interval: Student's t over the workers that count, from their sample
// standard deviation, so that workers in two states of the machine widen it as they should.
static void headlineInterval(TestFigures& f) {
    std::vector<double> used;
    for (size_t w = 0; w < f.workerFps.size(); w++)
        if (f.workerUsed[w]) used.push_back(f.workerFps[w]);
    f.low = f.high = f.fps;
    if (used.size() < 2) return;
    double squares = 0;
    for (double v : used) squares += (v - f.fps) * (v - f.fps);
    // For workers at 98, 100 and 102 fps the squares sum to 8 and the deviation is sqrt(8 / 2) =
    // 2.
    double deviation = std::sqrt(squares / (double)(used.size() - 1));
    double half = studentT95((int)used.size() - 1) * deviation / std::sqrt((double)used.size());
    f.low = std::max(0.0, f.fps - half);
    f.high = f.fps + half;
}

TestFigures figuresOf(int frames, const std::vector<RunSample>& runs, double sentinelBestMs, long long khzHighest,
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
        int causes = disturbanceOf(r, sentinelBestMs, khzHighest, limits);
        every[(size_t)r.worker].push_back(&r);
        if (causes) {
            f.runsLeftOut++;
            f.causes |= causes;
        } else {
            undisturbed[(size_t)r.worker].push_back(&r);
        }
        f.runsFps.push_back(rangeFps(r.frameMs));
        wall += r.wallMs;
        cpu += r.cpuMs;
        switches += r.involuntarySwitches;
        drawn += (long long)r.frameMs.size();
        // One run without a cycle count makes cyclesPerFrame unknown (-1), as the sum would no
        // longer match the frames drawn.
        counted = counted && r.cycles >= 0;
        cycles += (double)r.cycles;
        if (r.khz > 0) {
            f.khzLow = f.khzLow ? std::min(f.khzLow, r.khz) : r.khz;
            f.khzHigh = std::max(f.khzHigh, r.khz);
        }
        f.temperatureC = std::max(f.temperatureC, r.temperatureC);
        // The first known count lifts the -1 of "unknown" to 0 before adding, so counts of 0 and 2
        // give 2, not 1.
        if (r.throttleEvents >= 0) f.throttleEvents = std::max(0LL, f.throttleEvents) + r.throttleEvents;
        if (sentinelBestMs > 0) sentinels.push_back(r.sentinelMs / sentinelBestMs);
    }
    f.typical = spreadOf(f.runsFps);
    f.cpuShare = wall > 0 ? cpu / wall : 1;
    f.switchesPerSecond = wall > 0 ? (double)switches * 1000.0 / wall : 0;
    f.cyclesPerFrame = counted && drawn ? cycles / (double)drawn : -1;
    f.sentinelSlowdown = sentinels.empty() ? 1 : medianOf(sentinels);

    // With no undisturbed run anywhere, the figure is of what there was, and says so.
    f.disturbed = f.runsLeftOut == (int)runs.size();
    // The choice is one for all workers: once any run is undisturbed, a worker with only disturbed
    // runs is left out of the headline, though it still gets a rate from them in workerFps.
    for (int w = 0; w < workers; w++) {
        const auto& chosen = f.disturbed ? every[(size_t)w] : undisturbed[(size_t)w];
        f.workerFps.push_back(every[(size_t)w].empty() ? 0 : rangeFps(fastestPerFrame(frames, every[(size_t)w])));
        f.workerUsed.push_back(!chosen.empty());
        if (!chosen.empty()) f.workerFps.back() = rangeFps(fastestPerFrame(frames, chosen));
    }
    f.fps = meanOfWorkers(f, -1);
    f.halfFps[0] = meanOfWorkers(f, 0);
    f.halfFps[1] = meanOfWorkers(f, 1);
    // A half without a counting worker has rate 0 and cannot settle, which also keeps the divisor
    // from 0. At a tolerance of 0.02, halves of 100 and 101 fps differ by about 0.0099 and are
    // settled.
    f.settled = f.halfFps[0] > 0 && f.halfFps[1] > 0 &&
                std::fabs(f.halfFps[0] / f.halfFps[1] - 1) <= limits.tolerance;
    headlineInterval(f);

    // Slow frames are judged over every run, the disturbed ones too, each against the fastest time
    // its frame number had anywhere.
    std::vector<const RunSample*> all;
    for (const RunSample& r : runs) all.push_back(&r);
    std::vector<double> fastest = fastestPerFrame(frames, all);
    long long slow = 0;
    for (const RunSample& r : runs)
        for (size_t i = 0; i < r.frameMs.size(); i++)
            if (r.frameMs[i] > limits.slowFrameFactor * fastest[i % (size_t)frames]) slow++;
    f.slowFrameShare = drawn ? (double)slow / (double)drawn : 0;
    return f;
}
