// The timing loop: a test's frame range drawn whole, again and again, each frame timed alone,
// with what the machine did around it measured outside the frames.
#pragma once

#include <functional>

#include "platform/pixel.h"
#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/text/progress.h"

// A test as the run draws it: its index and the length of its frame range.
struct TestPlan {
    int test;
    int frames;
};

// What a windowed run shows and polls after each frame; null for a headless one.
struct WindowHooks {
    void (*present)();  // puts the frame on the screen
    void (*poll)();     // reads the window's events, and may ask the run to stop
};

// One timed run of a test: its frame range drawn whole, again and again until minSeconds have
// passed, so that every run draws the same frames in the same proportions. Each frame is timed
// from just before its draw to just after it; the readings of the clock and the heat
// (pass_readings.h) and the bookkeeping (the frame's time added to the run's summary, addFrame)
// stay outside. False when a signal stopped it (the run then counts for nothing).
bool timeRun(const TestPlan& plan, double minSeconds, const WindowHooks* window, Pixel* framebuffer,
             RunProgress& progress, RunSample& run);

// The runs of one worker: the selection 'repeat' times with its tests interleaved (0..6,
// 0..6, ...), so that a slow moment of the machine touches every test a little rather than
// one test a lot. Each finished run goes to 'done'; false when a signal stopped them.
bool timeRuns(const std::vector<TestPlan>& plans, int repeat, double minSeconds, const WindowHooks* window,
              Pixel* framebuffer, RunProgress& progress, const std::function<void(int, const RunSample&)>& done);
