// Drawing the checkpoints and comparing them with the recorded values, for verify and run.
#include "bench/schedule.h"
#include "programs/benchcli/checkpoints.h"
#include "programs/benchcli/cli.h"

// A built-in picture is checksummed where it lies, leaving screen untouched; a test draws into
// screen, which needs room for SCREEN_PIXELS pixels.
uint32_t drawCheckpoint(const Checkpoint& c, Pixel* screen) {
    if (const BuiltInPicture* p = findBuiltInPicture(c.what))
        return pictureCrc32(p->pixels, (size_t)p->width * p->height);
    int test = findTest(c.what);
    testTable[test].draw(c.frame, screen);
    return pictureCrc32(screen, SCREEN_PIXELS);
}

// stopped may be null. It is asked before each checkpoint, so after a stop the count covers only
// those drawn.
int countFailedCheckpoints(int (*stopped)()) {
    static Pixel screen[SCREEN_PIXELS];
    int failed = 0;
    for (int i = 0; i < CHECKPOINT_COUNT && !(stopped && stopped()); i++)
        if (drawCheckpoint(CHECKPOINTS[i], screen) != CHECKPOINTS[i].crc) failed++;
    return failed;
}
