// The worker's line: what the parser refuses (anything the writer does not write), and the
// widest line the writer can write against the bound the run reads lines up to.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "programs/benchcli/measure/worker_protocol.h"

namespace {

// Two passes over a range of two frames, at 1, 2, then 1.5, 2.5 ms, on a machine that shows
// nothing: "run TEST WALL CPU SWITCHES CYCLES CPU_START CPU_END CLOCK_BEFORE CLOCK_AFTER
// CLOCK_MS KHZ KHZ_END KHZ_MEAN KHZ_LOWEST TEMPERATURE TEMPERATURE_END HOT_ZONE THROTTLE
// COOLING_STATE COOLING_DEVICE COOLING_MAX TRIP_ZONE TRIP_C ALARMS DRAWN SUM MAX N F1 F2
// STRIDE S T1 .. T4".
const char* const GOOD =
    "run 4 10 10 0 -1 -1 -1 0 0 0 0 0 0 0 -1 -1 -1 -1 -1 -1 -1 -1 -1 0 4 7 2.5 2 1 2 1 4 1 2 1.5 2.5";
// The words' places in it.
enum Word {
    TEST_WORD = 1, WALL, CPU, SWITCHES, CYCLES, CPU_START, CPU_END, CLOCK_BEFORE, CLOCK_AFTER, CLOCK_MS, KHZ,
    KHZ_END, KHZ_MEAN, KHZ_LOWEST, TEMPERATURE, TEMPERATURE_END, HOT_ZONE, THROTTLE, COOLING_STATE,
    COOLING_DEVICE, COOLING_MAX, TRIP_ZONE, TRIP_C, ALARMS, DRAWN, SUM, MAX, RANGE, F1, F2, STRIDE, SAMPLE, T1,
    T2, T3, T4, PAST_END
};
const std::vector<TestPlan> PLANS = {{4, 2}, {6, 80}};

// GOOD with its words changed: at each index the new word, "" to drop it; an index past the
// end appends.
std::string changed(const std::vector<std::pair<size_t, std::string>>& changes) {
    std::istringstream in(GOOD);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    for (const auto& c : changes) {
        if (c.first >= words.size()) words.resize(c.first + 1);
        words[c.first] = c.second;
    }
    std::string line;
    for (const std::string& w : words)
        if (!w.empty()) line += (line.empty() ? "" : " ") + w;
    return line;
}

// A range of one frame drawn 'drawn' times at 1 ms, sampled at 'stride' with 'length' frames.
std::string oneFrameLine(long long drawn, long long stride, long long length) {
    std::string line = "run 4 10 10 0 -1 -1 -1 0 0 0 0 0 0 0 -1 -1 -1 -1 -1 -1 -1 -1 -1 0 " + std::to_string(drawn) +
                       " " + std::to_string(drawn) + " 1 1 1 " + std::to_string(stride) + " " + std::to_string(length);
    for (long long j = 0; j < length; j++) line += " 1";
    return line;
}

TEST(BenchcliWorkerLines, WhatTheWriterDoesNotWriteIsRefused) {
    WorkerSample s;
    ASSERT_TRUE(parseWorkerLine(GOOD, 2, PLANS, s));
    EXPECT_EQ(s.run.worker, 2);
    EXPECT_EQ(s.run.frames, 2);
    EXPECT_EQ(s.run.framesDrawn, 4);
    EXPECT_EQ(s.run.fastestMs, (std::vector<double>{1, 2}));
    EXPECT_EQ(s.run.sampleMs, (std::vector<double>{1, 2, 1.5, 2.5}));
    // A test the worker was not given is read, for the run to name it.
    ASSERT_TRUE(parseWorkerLine(changed({{TEST_WORD, "9"}}), 2, PLANS, s));
    EXPECT_EQ(s.test, 9);
    // Every reading at the edge of what a worker reports: read.
    ASSERT_TRUE(parseWorkerLine(changed({{CYCLES, "1000000000000000000"}, {CPU_START, "65535"}, {CPU_END, "0"},
                                         {CLOCK_BEFORE, "20000"}, {CLOCK_AFTER, "1"}, {KHZ, "1000000000000"},
                                         {TEMPERATURE_END, "1000000"}, {HOT_ZONE, "65535"}, {THROTTLE, "0"},
                                         {COOLING_STATE, "0"}, {COOLING_DEVICE, "65535"}, {TRIP_ZONE, "0"},
                                         {TRIP_C, "85.5"}, {ALARMS, "65536"}}),
                                2, PLANS, s));
    EXPECT_EQ(s.run.cpuStart, 65535);
    EXPECT_EQ(s.run.clockBeforeMhz, 20000);
    EXPECT_EQ(s.run.tripZone, 0);
    EXPECT_EQ(s.run.alarms, 65536);
    // A full sample, at the stride the writer reaches: read.
    const long long M = (long long)FRAME_SAMPLE_MOST;
    ASSERT_TRUE(parseWorkerLine(oneFrameLine(M, 1, M), 0, {{4, 1}}, s));
    ASSERT_TRUE(parseWorkerLine(oneFrameLine(2 * M + 1, 4, M / 2 + 1), 0, {{4, 1}}, s));

    struct Case {
        const char* name;
        std::string line;
        std::vector<TestPlan> plans;
    };
    const Case cases[] = {
        {"another word", changed({{0, "walk"}}), PLANS},
        {"a negative test", changed({{TEST_WORD, "-4"}}), PLANS},
        {"a test not a number", changed({{TEST_WORD, "four"}}), PLANS},
        {"cut short", changed({{T4, ""}}), PLANS},
        {"a trailing word", changed({{PAST_END, "0"}}), PLANS},
        {"a trailing text", changed({{PAST_END, "x"}}), PLANS},
        {"a negative wall time", changed({{WALL, "-10"}}), PLANS},
        {"a wall time not a number", changed({{WALL, "nan"}}), PLANS},
        {"an infinite wall time", changed({{WALL, "inf"}}), PLANS},
        {"a wall time beyond what a worker reports", changed({{WALL, "1e16"}}), PLANS},
        {"a count beyond a whole number", changed({{SWITCHES, "99999999999999999999"}}), PLANS},
        {"a negative count of switches", changed({{SWITCHES, "-1"}}), PLANS},
        {"cycles below unknown", changed({{CYCLES, "-2"}}), PLANS},
        {"a CPU below unknown", changed({{CPU_START, "-2"}}), PLANS},
        {"a CPU beyond the kernel's numbers", changed({{CPU_END, "65536"}}), PLANS},
        {"a CPU beyond an int", changed({{CPU_START, "4294967296"}}), PLANS},
        {"a CPU not a whole number", changed({{CPU_START, "1.5"}}), PLANS},
        {"a negative clock", changed({{CLOCK_BEFORE, "-2000"}}), PLANS},
        {"a clock faster than any core runs", changed({{CLOCK_AFTER, "20001"}}), PLANS},
        {"a clock not a number", changed({{CLOCK_AFTER, "nan"}}), PLANS},
        {"a negative time of the clock's measurements", changed({{CLOCK_MS, "-1"}}), PLANS},
        {"a negative kernel clock", changed({{KHZ, "-1"}}), PLANS},
        {"a kernel clock beyond a terahertz", changed({{KHZ_END, "1000000000001"}}), PLANS},
        {"a kernel mean not a whole number", changed({{KHZ_MEAN, "2e6"}}), PLANS},
        {"a negative lowest kernel clock", changed({{KHZ_LOWEST, "-5"}}), PLANS},
        {"a temperature below unknown", changed({{TEMPERATURE, "-2"}}), PLANS},
        {"a temperature at the end beyond any", changed({{TEMPERATURE_END, "1e7"}}), PLANS},
        {"a hot zone below none", changed({{HOT_ZONE, "-2"}}), PLANS},
        {"throttle events below unknown", changed({{THROTTLE, "-2"}}), PLANS},
        {"a cooling state below none", changed({{COOLING_STATE, "-3"}}), PLANS},
        {"a cooling device beyond the kernel's numbers", changed({{COOLING_DEVICE, "70000"}}), PLANS},
        {"a cooling device's highest state below none", changed({{COOLING_MAX, "-2"}}), PLANS},
        {"a trip zone below none", changed({{TRIP_ZONE, "-2"}}), PLANS},
        {"a trip zone's temperature infinite", changed({{TRIP_C, "inf"}}), PLANS},
        {"a negative count of alarms", changed({{ALARMS, "-1"}}), PLANS},
        {"no frame drawn", changed({{DRAWN, "0"}}), PLANS},
        {"frames drawn that are not whole passes", changed({{DRAWN, "3"}, {SAMPLE, "3"}, {T4, ""}}), PLANS},
        {"a negative sum", changed({{SUM, "-7"}}), PLANS},
        {"the slowest frame infinite", changed({{MAX, "inf"}}), PLANS},
        {"a range of no frame", changed({{RANGE, "0"}, {F1, ""}, {F2, ""}}), PLANS},
        {"a range of a negative length", changed({{RANGE, "-2"}}), PLANS},
        {"a range of another length than the test's", GOOD, {{4, 3}}},
        {"a range's fastest list cut short", changed({{RANGE, "3"}}), PLANS},
        {"a fastest time not a number", changed({{F2, "nan"}}), PLANS},
        {"a negative fastest time", changed({{F1, "-1"}}), PLANS},
        {"a fastest time above the slowest", changed({{F1, "3"}}), PLANS},
        {"a stride of 0", changed({{STRIDE, "0"}}), PLANS},
        {"a stride not a power of the range's base", changed({{STRIDE, "4"}, {SAMPLE, "2"}, {T3, ""}, {T4, ""}}),
         PLANS},
        {"a stride the writer does not reach for so few frames",
         changed({{STRIDE, "2"}, {SAMPLE, "2"}, {T3, ""}, {T4, ""}}), PLANS},
        {"a sample shorter than its stride makes it", changed({{SAMPLE, "3"}, {T4, ""}}), PLANS},
        {"a sample longer than its stride makes it", changed({{SAMPLE, "5"}, {PAST_END, "2"}}), PLANS},
        {"a sample longer than the bound", oneFrameLine(M + 1, 1, M + 1), {{4, 1}}},
        {"a stride beyond the writer's for these frames", oneFrameLine(2 * M + 1, 8, M / 4 + 1), {{4, 1}}},
        {"a negative sampled time", changed({{T1, "-1"}}), PLANS},
        {"a sampled time faster than its number's fastest", changed({{T3, "0.5"}}), PLANS},
        {"a sampled time slower than the slowest", changed({{T4, "3"}}), PLANS},
        {"a line longer than a worker writes", std::string(GOOD) + std::string(WORKER_LINE_MOST, ' '), PLANS},
        {"an empty line", "", PLANS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parseWorkerLine(c.line, 0, c.plans, s)) << c.line.substr(0, 200);
    }
}

// Frame times as the clock gives them (whole nanoseconds in ms) cross the line to the last bit,
// and so do the figures: a single pass's run figure is its worker's headline, exactly.
TEST(BenchcliWorkerLines, TheRunReadBackGivesTheWorkersFigures) {
    for (long long passes : {1LL, 3LL, 2000LL}) {
        SCOPED_TRACE(passes);
        RunSample r = {};
        r.worker = 0;
        startFrames(r, 97);
        uint64_t state = 99;
        for (long long d = 0; d < passes * r.frames; d++) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            long long ns = 1000 + (long long)(state >> 40) % 5000000;
            addFrame(r, std::chrono::duration<double, std::milli>(std::chrono::nanoseconds(ns)).count());
        }
        r.wallMs = r.cpuMs = r.sumMs;
        r.clockBeforeMhz = r.clockAfterMhz = 2000;
        std::string line = workerSampleLine(2, r);
        line.pop_back();
        WorkerSample s;
        ASSERT_TRUE(parseWorkerLine(line, 0, {{2, 97}}, s));
        EXPECT_EQ(s.run.sumMs, r.sumMs);
        EXPECT_EQ(s.run.maxMs, r.maxMs);
        EXPECT_EQ(s.run.fastestMs, r.fastestMs);
        EXPECT_EQ(s.run.sampleStride, r.sampleStride);
        EXPECT_EQ(s.run.sampleMs, r.sampleMs);
        TestFigures sent = figuresOf(97, {s.run}, {1, 0, 0}, DisturbanceLimits());
        TestFigures kept = figuresOf(97, {r}, {1, 0, 0}, DisturbanceLimits());
        EXPECT_EQ(sent.runsFps, kept.runsFps);
        EXPECT_EQ(sent.workerFps, kept.workerFps);
        EXPECT_EQ(sent.slowFrameShare, kept.slowFrameShare);
        if (passes == 1) {
            EXPECT_EQ(sent.runsFps, sent.workerFps);
        }
    }
}

// The widest line the writer can write: the longest range, a full sample, every number as
// wide as a worker reports it. It fits the bound, and the bound is not far above it.
TEST(BenchcliWorkerLines, TheWidestLineFitsTheBound) {
    RunSample r = {};
    r.frames = WORKER_RANGE_MOST;
    // The fewest whole passes whose sample is full.
    for (long long passes = 1;; passes++) {
        r.framesDrawn = passes * r.frames;
        r.sampleStride = sampleStrideOf(r.framesDrawn, r.frames);
        if (sampleLengthOf(r.framesDrawn, r.sampleStride) == (long long)FRAME_SAMPLE_MOST) break;
    }
    r.fastestMs.assign((size_t)r.frames, WORKER_TIME_MOST);
    r.sampleMs.assign(FRAME_SAMPLE_MOST, WORKER_TIME_MOST);
    r.sumMs = r.maxMs = r.wallMs = r.cpuMs = r.clockMeasureMs = WORKER_TIME_MOST;
    r.involuntarySwitches = r.cycles = r.throttleEvents = r.coolingState = r.coolingMax = 1000000000000000000;
    r.khz = r.khzEnd = r.khzMean = r.khzLowest = 1000000000000;
    r.cpuStart = r.cpuEnd = r.hotZone = r.coolingDevice = r.tripZone = 65535;
    r.alarms = 65536;
    r.clockBeforeMhz = r.clockAfterMhz = CLOCK_MOST_MHZ;
    r.temperatureC = r.temperatureEndC = r.tripC = 999999.999;
    std::string line = workerSampleLine(INT_MAX, r);
    line.pop_back();
    EXPECT_LE(line.size(), WORKER_LINE_MOST);
    EXPECT_GT(line.size(), WORKER_LINE_MOST / 10 * 9);
    WorkerSample s;
    ASSERT_TRUE(parseWorkerLine(line, 1, {{INT_MAX, WORKER_RANGE_MOST}}, s));
    EXPECT_EQ(s.run.sampleMs.size(), FRAME_SAMPLE_MOST);
    EXPECT_EQ(s.run.framesDrawn, r.framesDrawn);
    EXPECT_EQ(s.run.cycles, 1000000000000000000);
}

}  // namespace
