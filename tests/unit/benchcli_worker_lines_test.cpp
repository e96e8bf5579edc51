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

// Two passes over a range of two frames, at 1, 2, then 1.5, 2.5 ms: "run TEST WALL CPU
// SWITCHES SENTINEL CYCLES KHZ TEMPERATURE THROTTLE DRAWN SUM MAX N F1 F2 STRIDE S T1 .. T4".
const char* const GOOD = "run 4 10 10 0 0.4 -1 0 -1 -1 4 7 2.5 2 1 2 1 4 1 2 1.5 2.5";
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
    std::string line = "run 4 10 10 0 0.4 -1 0 -1 -1 " + std::to_string(drawn) + " " + std::to_string(drawn) +
                       " 1 1 1 " + std::to_string(stride) + " " + std::to_string(length);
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
    ASSERT_TRUE(parseWorkerLine(changed({{1, "9"}}), 2, PLANS, s));
    EXPECT_EQ(s.test, 9);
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
        {"a negative test", changed({{1, "-4"}}), PLANS},
        {"a test not a number", changed({{1, "four"}}), PLANS},
        {"cut short", changed({{21, ""}}), PLANS},
        {"a trailing word", changed({{22, "0"}}), PLANS},
        {"a trailing text", changed({{22, "x"}}), PLANS},
        {"a negative wall time", changed({{2, "-10"}}), PLANS},
        {"a wall time not a number", changed({{2, "nan"}}), PLANS},
        {"an infinite wall time", changed({{2, "inf"}}), PLANS},
        {"a wall time beyond what a worker reports", changed({{2, "1e16"}}), PLANS},
        {"a temperature below unknown", changed({{8, "-2"}}), PLANS},
        {"a count beyond a whole number", changed({{4, "99999999999999999999"}}), PLANS},
        {"no frame drawn", changed({{10, "0"}}), PLANS},
        {"frames drawn that are not whole passes", changed({{10, "3"}, {17, "3"}, {21, ""}}), PLANS},
        {"a negative sum", changed({{11, "-7"}}), PLANS},
        {"the slowest frame infinite", changed({{12, "inf"}}), PLANS},
        {"a range of no frame", changed({{13, "0"}, {14, ""}, {15, ""}}), PLANS},
        {"a range of a negative length", changed({{13, "-2"}}), PLANS},
        {"a range of another length than the test's", GOOD, {{4, 3}}},
        {"a range's fastest list cut short", changed({{13, "3"}}), PLANS},
        {"a fastest time not a number", changed({{15, "nan"}}), PLANS},
        {"a negative fastest time", changed({{14, "-1"}}), PLANS},
        {"a fastest time above the slowest", changed({{14, "3"}}), PLANS},
        {"a stride of 0", changed({{16, "0"}}), PLANS},
        {"a stride not a power of the range's base", changed({{16, "4"}, {17, "2"}, {20, ""}, {21, ""}}), PLANS},
        {"a stride the writer does not reach for so few frames", changed({{16, "2"}, {17, "2"}, {20, ""}, {21, ""}}),
         PLANS},
        {"a sample shorter than its stride makes it", changed({{17, "3"}, {21, ""}}), PLANS},
        {"a sample longer than its stride makes it", changed({{17, "5"}, {22, "2"}}), PLANS},
        {"a sample longer than the bound", oneFrameLine(M + 1, 1, M + 1), {{4, 1}}},
        {"a stride beyond the writer's for these frames", oneFrameLine(2 * M + 1, 8, M / 4 + 1), {{4, 1}}},
        {"a negative sampled time", changed({{18, "-1"}}), PLANS},
        {"a sampled time faster than its number's fastest", changed({{20, "0.5"}}), PLANS},
        {"a sampled time slower than the slowest", changed({{21, "3"}}), PLANS},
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
        r.sentinelMs = 1;
        r.cycles = r.throttleEvents = -1;
        r.temperatureC = -1;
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
    r.sumMs = r.maxMs = r.wallMs = r.cpuMs = r.sentinelMs = WORKER_TIME_MOST;
    r.involuntarySwitches = r.cycles = r.khz = r.throttleEvents = LLONG_MIN;
    r.temperatureC = 9.2e15;
    std::string line = workerSampleLine(INT_MAX, r);
    line.pop_back();
    EXPECT_LE(line.size(), WORKER_LINE_MOST);
    EXPECT_GT(line.size(), WORKER_LINE_MOST / 10 * 9);
    WorkerSample s;
    ASSERT_TRUE(parseWorkerLine(line, 1, {{INT_MAX, WORKER_RANGE_MOST}}, s));
    EXPECT_EQ(s.run.sampleMs.size(), FRAME_SAMPLE_MOST);
    EXPECT_EQ(s.run.framesDrawn, r.framesDrawn);
    EXPECT_EQ(s.run.cycles, LLONG_MIN);
}

}  // namespace
