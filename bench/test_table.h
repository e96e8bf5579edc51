// The test table: each test's row (name, description, frame budget, start frame, figure and
// draw function) and, apart from it, the set-up each effect needs.
#pragma once

#include <cstdint>

#include "platform/load_failure.h"
#include "platform/pixel.h"
#include "profile/profile.h"

struct TestEntry {
    const char* name;         // title on the intro and results screens
    const char* description;  // scrolled on the intro screen
    int32_t frameBudget;      // main-loop frames the test runs
    int32_t startFrame = 0;   // frameCount of the test's first frame
    float fps = 0;            // measured frames per second; 0 until measured
    DrawFunction draw;        // the test's draw function, called as (frame, Framebuffer)
};

extern TestEntry testTable[TEST_COUNT];
extern int32_t totalFrames;     // sum of all budgets: the frame of the results screen

// A test as it is defined: its table row as setupTestTable starts it (startFrame and fps 0),
// and the set-up its effect needs before the first frame.
struct TestDefinition {
    TestEntry entry;
    Preparation prepare;  // the effect's own set-up, run by initAssets
};

// The seven tests in index order: the one list that setupTestTable lays out and whose
// preparation steps initAssets runs, test by test.
extern const TestDefinition TEST_DEFINITIONS[TEST_COUNT];

// Fill the table and its start frames; reset frameCount to 0.
void setupTestTable();
