// The companion command's spread over repeats: median, extremes, interval and variation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "programs/benchcli/measure/spread.h"

namespace {

TEST(BenchcliSpread, FiguresOfSmallSamples) {
    struct Case {
        std::vector<double> values;
        double median, min, max, low, high, cv;
    };
    // Worked by hand: {14, 10, 12}: mean 12, s = 2, t(2) = 4.303, half width 4.303 * 2 / sqrt(3).
    // {1, 2, 3, 4}: mean 2.5, s = 1.29099, t(3) = 3.182. Forty values of 1 and 3: s = 1.01274,
    // t beyond 30 degrees of freedom taken as 1.96.
    std::vector<double> forty;
    for (int i = 0; i < 40; i++) forty.push_back(i % 2 ? 3.0 : 1.0);
    const Case cases[] = {
        {{7.5}, 7.5, 7.5, 7.5, 7.5, 7.5, 0.0},
        {{14, 10, 12}, 12, 10, 14, 12 - 4.96867, 12 + 4.96867, 2.0 / 12},
        {{4, 1, 3, 2}, 2.5, 1, 4, 2.5 - 2.05397, 2.5 + 2.05397, 1.29099 / 2.5},
        {forty, 2, 1, 3, 2 - 0.31385, 2 + 0.31385, 1.01274 / 2},
    };
    for (const Case& c : cases) {
        Spread s = spreadOf(c.values);
        EXPECT_EQ(s.count, (int)c.values.size());
        EXPECT_DOUBLE_EQ(s.median, c.median);
        EXPECT_DOUBLE_EQ(s.min, c.min);
        EXPECT_DOUBLE_EQ(s.max, c.max);
        EXPECT_NEAR(s.low, c.low, 1e-4) << c.values.size() << " values";
        EXPECT_NEAR(s.high, c.high, 1e-4) << c.values.size() << " values";
        EXPECT_NEAR(s.cv, c.cv, 1e-5) << c.values.size() << " values";
    }
}

TEST(BenchcliSpread, RatioIntervalAddsRelativeWidthsInQuadrature) {
    struct Case {
        double base, baseLow, baseHigh, other, otherLow, otherHigh, low, high;
    };
    // 100 (95..105) and 200 (190..220): below, ln(200/190) and ln(105/100); above, ln(220/200)
    // and ln(100/95), each pair added in quadrature.
    const double below = std::hypot(std::log(200.0 / 190), std::log(1.05));
    const double above = std::hypot(std::log(1.1), std::log(100.0 / 95));
    const Case cases[] = {
        {100, 95, 105, 200, 190, 220, 2 * std::exp(-below), 2 * std::exp(above)},
        {50, 50, 50, 25, 25, 25, 0.5, 0.5},
        // A lower end at or below 0: nothing bounds that side.
        {100, 0, 200, 100, -5, 205, 0, INFINITY},
    };
    for (const Case& c : cases) {
        double low, high;
        ratioInterval(c.base, c.baseLow, c.baseHigh, c.other, c.otherLow, c.otherHigh, low, high);
        EXPECT_NEAR(low, c.low, 1e-12);
        if (std::isinf(c.high)) EXPECT_TRUE(std::isinf(high)); else EXPECT_NEAR(high, c.high, 1e-12);
    }
}

}  // namespace
