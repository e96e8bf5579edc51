/*
 * Overwrites the shared testTable's frame rates with a run's, then draws the results screen and
 * saves it.
 */
#include "programs/benchcli/files/results_screen.h"

#include "bench/results.h"
#include "bench/schedule.h"
#include "platform/framebuffer.h"
#include "programs/benchcli/files/picture_file.h"

void saveResultsScreen(const std::string& path, const RunResults& results) {
    // Zeroed first, so a test absent from the run shows no earlier figure.
    for (int t = 0; t < TEST_COUNT; t++) testTable[t].fps = 0;
    for (const TestResult& r : results.tests) testTable[r.index].fps = (float)r.fps;
    static Pixel screen[SCREEN_PIXELS];
    const int grownFrame = 64;
    drawResultsGrid(grownFrame, screen);
    drawResultRows(grownFrame, resultsMaxFps(), screen);
    savePictureBmp(path, screen, SCREEN_WIDTH, SCREEN_HEIGHT);
}
