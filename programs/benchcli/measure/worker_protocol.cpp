#include "programs/benchcli/measure/worker_protocol.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>

// The frames a run draws: a frame a nanosecond for eleven days.
static const double DRAWN_MOST = 1e15;
// A temperature in degrees Celsius, -1 where unknown; a kernel's millidegrees are far below it.
static const double TEMPERATURE_MOST = 1e6;
// A clock in kHz (a terahertz), a count of throttle events or a cooling state.
static const double KHZ_MOST = 1e12, COUNT_MOST = 1e18;
// A CPU, a thermal zone or a cooling device by its number, -1 where none; the hwmon alarms.
static const double NUMBER_MOST = 65535, ALARMS_MOST = 65536;

// The fields of a "run" line after the test, in the order written and read: each a member of
// RunSample, with its format and the values a worker can report (-1, or 0 for a clock: not
// known).
struct SampleField {
    double RunSample::* real;                // a real number, or
    long long RunSample::* whole;            // a whole one, or
    int RunSample::* small;                  // a whole one that an int holds, or
    std::vector<double> RunSample::* times;  // a count, then that many times
    const char* format;                      // of a real number or a time
    double least, most;                      // the values a worker reports; of a list, its length
};
static const SampleField SAMPLE_FIELDS[] = {
    {&RunSample::wallMs, nullptr, nullptr, nullptr, " %.6f", 0, WORKER_TIME_MOST},
    {&RunSample::cpuMs, nullptr, nullptr, nullptr, " %.6f", 0, WORKER_TIME_MOST},
    {nullptr, &RunSample::involuntarySwitches, nullptr, nullptr, nullptr, 0, COUNT_MOST},
    {nullptr, &RunSample::cycles, nullptr, nullptr, nullptr, -1, COUNT_MOST},
    {nullptr, nullptr, &RunSample::cpuStart, nullptr, nullptr, -1, NUMBER_MOST},
    {nullptr, nullptr, &RunSample::cpuEnd, nullptr, nullptr, -1, NUMBER_MOST},
    {&RunSample::clockBeforeMhz, nullptr, nullptr, nullptr, " %.3f", 0, CLOCK_MOST_MHZ},
    {&RunSample::clockAfterMhz, nullptr, nullptr, nullptr, " %.3f", 0, CLOCK_MOST_MHZ},
    {&RunSample::clockMeasureMs, nullptr, nullptr, nullptr, " %.6f", 0, WORKER_TIME_MOST},
    {nullptr, &RunSample::khz, nullptr, nullptr, nullptr, 0, KHZ_MOST},
    {nullptr, &RunSample::khzEnd, nullptr, nullptr, nullptr, 0, KHZ_MOST},
    {nullptr, &RunSample::khzMean, nullptr, nullptr, nullptr, 0, KHZ_MOST},
    {nullptr, &RunSample::khzLowest, nullptr, nullptr, nullptr, 0, KHZ_MOST},
    {&RunSample::temperatureC, nullptr, nullptr, nullptr, " %.3f", -1, TEMPERATURE_MOST},
    {&RunSample::temperatureEndC, nullptr, nullptr, nullptr, " %.3f", -1, TEMPERATURE_MOST},
    {nullptr, nullptr, &RunSample::hotZone, nullptr, nullptr, -1, NUMBER_MOST},
    {nullptr, &RunSample::throttleEvents, nullptr, nullptr, nullptr, -1, COUNT_MOST},
    {nullptr, &RunSample::coolingState, nullptr, nullptr, nullptr, -1, COUNT_MOST},
    {nullptr, nullptr, &RunSample::coolingDevice, nullptr, nullptr, -1, NUMBER_MOST},
    {nullptr, &RunSample::coolingMax, nullptr, nullptr, nullptr, -1, COUNT_MOST},
    {nullptr, nullptr, &RunSample::tripZone, nullptr, nullptr, -1, NUMBER_MOST},
    {&RunSample::tripC, nullptr, nullptr, nullptr, " %.3f", -1, TEMPERATURE_MOST},
    {nullptr, nullptr, &RunSample::alarms, nullptr, nullptr, 0, ALARMS_MOST},
    {nullptr, &RunSample::framesDrawn, nullptr, nullptr, nullptr, 1, DRAWN_MOST},
    // The sum as the worker added it up, to the last bit: the frame times, written to the
    // clock's nanosecond, read back as they were added, and the sum of a single pass as the
    // run reads its fastest times.
    {&RunSample::sumMs, nullptr, nullptr, nullptr, " %.17g", 0, WORKER_TIME_MOST},
    {&RunSample::maxMs, nullptr, nullptr, nullptr, " %.6f", 0, WORKER_TIME_MOST},
    {nullptr, nullptr, nullptr, &RunSample::fastestMs, " %.6f", 1, WORKER_RANGE_MOST},
    {nullptr, &RunSample::sampleStride, nullptr, nullptr, nullptr, 1, DRAWN_MOST},
    {nullptr, nullptr, nullptr, &RunSample::sampleMs, " %.6f", 1, FRAME_SAMPLE_MOST},
};
// The words of a line beside the lists' times: "run", the test and a word a field.
static_assert(2 + std::size(SAMPLE_FIELDS) == WORKER_WORDS_MOST);

std::string workerSampleLine(int test, const RunSample& r) {
    char field[400];  // the widest number printf writes for a double, and more
    snprintf(field, sizeof field, "run %d", test);
    std::string line = field;
    for (const SampleField& f : SAMPLE_FIELDS) {
        if (f.real) {
            snprintf(field, sizeof field, f.format, r.*f.real);
        } else if (f.whole) {
            snprintf(field, sizeof field, " %lld", r.*f.whole);
        } else if (f.small) {
            snprintf(field, sizeof field, " %d", r.*f.small);
        } else {
            snprintf(field, sizeof field, " %zu", (r.*f.times).size());
            line += field;
            for (double ms : r.*f.times) {
                snprintf(field, sizeof field, f.format, ms);
                line += field;
            }
            continue;
        }
        line += field;
    }
    return line + "\n";
}

// One field of a "run" line into 'r'; false when it is not one the worker writes.
static bool readField(std::istringstream& in, const SampleField& f, RunSample& r) {
    if (f.real) {
        double& v = r.*f.real;
        return (bool)(in >> v) && std::isfinite(v) && v >= f.least && v <= f.most;
    }
    if (f.whole) {
        long long& v = r.*f.whole;
        return (bool)(in >> v) && (double)v >= f.least && (double)v <= f.most;
    }
    if (f.small) {
        int& v = r.*f.small;
        return (bool)(in >> v) && (double)v >= f.least && (double)v <= f.most;
    }
    long long count = 0;
    if (!(in >> count) || (double)count < f.least || (double)count > f.most) return false;
    std::vector<double>& times = r.*f.times;
    times.reserve((size_t)count);
    for (long long i = 0; i < count; i++) {
        double ms;
        if (!(in >> ms) || !std::isfinite(ms) || ms < 0 || ms > WORKER_TIME_MOST) return false;
        times.push_back(ms);
    }
    return true;
}

// The fields together as addFrame leaves them: whole passes, the sample as long as its stride
// makes it, and no frame faster than the fastest of its number or slower than the slowest.
static bool consistent(const RunSample& r) {
    if (r.framesDrawn % r.frames != 0 || r.sampleStride != sampleStrideOf(r.framesDrawn, r.frames) ||
        (long long)r.sampleMs.size() != sampleLengthOf(r.framesDrawn, r.sampleStride))
        return false;
    for (double ms : r.fastestMs)
        if (ms > r.maxMs) return false;
    for (size_t j = 0; j < r.sampleMs.size(); j++)
        if (r.sampleMs[j] < r.fastestMs[(size_t)sampledFrame(r, j)] || r.sampleMs[j] > r.maxMs) return false;
    return true;
}

// One "run" line into 's'; false when it is not one that workerSampleLine writes.
static bool parseSampleLine(const std::string& line, WorkerSample& s) {
    std::istringstream in(line);
    std::string word;
    in >> word >> s.test;
    if (!in || word != "run" || s.test < 0) return false;
    for (const SampleField& f : SAMPLE_FIELDS)
        if (!readField(in, f, s.run)) return false;
    s.run.frames = (int)s.run.fastestMs.size();
    return consistent(s.run) && (in >> word).fail();
}

bool parseWorkerLine(const std::string& line, int worker, const std::vector<TestPlan>& plans, WorkerSample& sample) {
    sample = WorkerSample{};
    sample.run.worker = worker;
    if (line.size() > WORKER_LINE_MOST || !parseSampleLine(line, sample)) return false;
    for (const TestPlan& p : plans)
        if (p.test == sample.test) return sample.run.frames == p.frames;
    return true;
}
