// The measured clock's chain does every add it is timed for (its result is the sum of them all,
// wrapping), and the time of the last measuring is kept per thread. Nothing here depends on how
// fast the machine is.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <thread>

#include "programs/benchcli/device/clock.h"

namespace {

TEST(BenchcliClock, TheChainMakesEveryAdd) {
    const unsigned long adds = (unsigned long)CLOCK_CHAIN_ADDS;
    struct Case {
        unsigned long start, step, result;
    };
    const Case cases[] = {
        {0, 1, adds},
        {5, 3, 5 + 3 * adds},
        {7, 0, 7},
        {ULONG_MAX, 1, adds - 1},  // wraps
        {0, ULONG_MAX, 0 - adds},  // adding -1 each time
    };
    for (const Case& c : cases) EXPECT_EQ(clockChain(c.start, c.step), c.result) << c.start << " + " << c.step;
}

TEST(BenchcliClock, TheMeasuringTimeIsKeptPerThread) {
    struct Seen {
        double before = -1, after = -1, mhz = -1;
    };
    auto measure = [](Seen& seen) {
        seen.before = lastClockMeasureMs();
        seen.mhz = measuredClockMhz();
        seen.after = lastClockMeasureMs();
    };
    Seen first, second;
    std::thread(measure, std::ref(first)).join();
    // The second thread starts after the first has measured: its time is its own, none yet.
    std::thread(measure, std::ref(second)).join();
    for (const Seen* seen : {&first, &second}) {
        EXPECT_EQ(seen->before, 0);
        EXPECT_GT(seen->after, 0);
        EXPECT_TRUE(std::isfinite(seen->mhz) && seen->mhz > 0) << seen->mhz;
    }
}

}  // namespace
