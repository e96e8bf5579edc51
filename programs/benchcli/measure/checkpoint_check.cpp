// Drawing the checkpoints and comparing them with the recorded values, for verify and run.
#include <algorithm>
#include <chrono>

#include "bench/schedule.h"
#include "programs/benchcli/measure/checkpoints.h"
#include "programs/benchcli/measure/prepare_tests.h"
#include "programs/benchcli/text/arguments.h"

// Draws the recorded checkpoints, reduces their pixels to a CRC-32 and counts those that differ
// from the recorded value. countFailedCheckpoints passes entries to drawCheckpoint, which hashes a
// built-in picture as stored but draws a test's frame first. The times gather in slowestMs, so
// slowestCheckpointMs gives 0 until a count has run.
uint32_t pictureCrc32(const Pixel* pixels, size_t count) {
    static uint32_t table[256];
    // Entry 1 tells whether the table is filled; entry 0 is zero even afterwards.
    if (!table[1])
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; i++) {
        crc = table[(crc ^ (pixels[i] & 0xFF)) & 0xFF] ^ (crc >> 8);
        crc = table[(crc ^ (pixels[i] >> 8)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

uint32_t drawCheckpoint(const Checkpoint& c, Pixel* screen) {
    if (const BuiltInPicture* p = findBuiltInPicture(c.what))
        return pictureCrc32(p->pixels, (size_t)p->width * p->height);
    int test = findTest(c.what);
    testTable[test].draw(c.frame, screen);
    return pictureCrc32(screen, SCREEN_PIXELS);
}

// The slowest frame of each test among its checkpoints, in ms; 0 where none was drawn.
static double slowestMs[TEST_COUNT];

int countFailedCheckpoints(int (*stopped)()) {
    static Pixel screen[SCREEN_PIXELS];
    int failed = 0;
    // 'stopped' is asked before the first checkpoint too, so after a stop a result of 0 does not
    // mean that all matched.
    for (int i = 0; i < CHECKPOINT_COUNT && !(stopped && stopped()); i++) {
        auto before = std::chrono::steady_clock::now();
        if (drawCheckpoint(CHECKPOINTS[i], screen) != CHECKPOINTS[i].crc) failed++;
        // The time includes the CRC as well as the drawing.
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
        int test = findBuiltInPicture(CHECKPOINTS[i].what) ? -1 : findTest(CHECKPOINTS[i].what);
        // Kept across calls, so a later count can only raise it.
        if (test >= 0) slowestMs[test] = std::max(slowestMs[test], ms);
    }
    return failed;
}

double slowestCheckpointMs(int test) { return test >= 0 && test < TEST_COUNT ? slowestMs[test] : 0; }
