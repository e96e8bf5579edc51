#include "programs/benchcli/measure/worker_protocol.h"

#include <cmath>
#include <cstdio>
#include <sstream>

// The fields of a "run" line after the test, in the order written and read: each a member of
// RunSample, with its format and the values a worker can report (a count of -1: not known).
struct SampleField {
    double RunSample::* real;        // a real number, or
    long long RunSample::* whole;    // a whole one
    const char* format;              // for a real number
    double least;                    // the least value a worker reports
};
static const SampleField SAMPLE_FIELDS[] = {
    {&RunSample::wallMs, nullptr, " %.6f", 0},
    {&RunSample::cpuMs, nullptr, " %.6f", 0},
    {nullptr, &RunSample::involuntarySwitches, nullptr, -HUGE_VAL},
    {&RunSample::sentinelMs, nullptr, " %.6f", 0},
    {nullptr, &RunSample::cycles, nullptr, -HUGE_VAL},
    {nullptr, &RunSample::khz, nullptr, -HUGE_VAL},
    {&RunSample::temperatureC, nullptr, " %.3f", -HUGE_VAL},
    {nullptr, &RunSample::throttleEvents, nullptr, -HUGE_VAL},
};

// At most this many frame times in a line.
static const size_t FRAMES_MOST = 100000000;

std::string workerSampleLine(int test, const RunSample& r) {
    char field[64];
    snprintf(field, sizeof field, "run %d", test);
    std::string line = field;
    for (const SampleField& f : SAMPLE_FIELDS) {
        if (f.real) snprintf(field, sizeof field, f.format, r.*f.real);
        else snprintf(field, sizeof field, " %lld", r.*f.whole);
        line += field;
    }
    snprintf(field, sizeof field, " %zu", r.frameMs.size());
    line += field;
    for (double ms : r.frameMs) {
        snprintf(field, sizeof field, " %.6f", ms);
        line += field;
    }
    return line + "\n";
}

// One "run" line into 's'; false when it is not one that workerSampleLine writes.
static bool parseSampleLine(const std::string& line, WorkerSample& s) {
    std::istringstream in(line);
    std::string word;
    in >> word >> s.test;
    bool good = in && word == "run" && s.test >= 0;
    for (const SampleField& f : SAMPLE_FIELDS) {
        if (!good) return false;
        if (f.real) good = (bool)(in >> s.run.*f.real) && std::isfinite(s.run.*f.real) && s.run.*f.real >= f.least;
        else good = (bool)(in >> s.run.*f.whole);
    }
    size_t count = 0;
    good = good && (in >> count) && count >= 1 && count <= FRAMES_MOST;
    for (size_t i = 0; good && i < count; i++) {
        double ms;
        good = (bool)(in >> ms) && std::isfinite(ms) && ms >= 0;
        s.run.frameMs.push_back(ms);
    }
    return good && (in >> word).fail();
}

bool parseWorkerLine(const std::string& line, int worker, WorkerSample& sample) {
    sample = WorkerSample{};
    sample.run.worker = worker;
    return parseSampleLine(line, sample);
}
