/*
 * Summarises repeated measurements and derives intervals for their mean and for the ratio of two
 * figures. The functions share no state; those that sort work on their own copy, while percentile
 * relies on the caller having sorted.
 */
#include "programs/benchcli/measure/spread.h"

#include <algorithm>
#include <cmath>

// Two-sided 95 % quantiles of Student's t for 1 to 30 degrees of freedom; beyond, the normal's.
static const double T95[30] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                               2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
                               2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};

// Entry 0 holds one degree of freedom, hence the minus one; spreadOf returns early for a single
// value and so never asks for zero degrees.
double studentT95(int degrees) { return degrees <= 30 ? T95[degrees - 1] : 1.96; }

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    Spread s = {};
    size_t n = values.size();
    s.count = (int)n;
    s.min = values.front();
    s.max = values.back();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    double sum = 0;
    for (double v : values) sum += v;
    s.mean = sum / (double)n;
    s.low = s.high = s.mean;
    if (n < 2) return s;
    double squares = 0;
    for (double v : values) squares += (v - s.mean) * (v - s.mean);
    double deviation = std::sqrt(squares / (double)(n - 1));
    double t = studentT95((int)n - 1);
    // For 98, 100 and 102 the deviation is 2 and t is 4.303, so half is about 4.97.
    double half = t * deviation / std::sqrt((double)n);
    s.low = s.mean - half;
    s.high = s.mean + half;
    s.cv = s.mean > 0 ? deviation / s.mean : 0;
    return s;
}

// How far below and above a figure its interval reaches, as logarithms; an end on the wrong
// side of the figure counts as none.
static double below(double x, double low) { return low <= 0 ? INFINITY : x > low ? std::log(x / low) : 0; }
static double above(double x, double high) { return high > x ? std::log(high / x) : 0; }

void ratioInterval(double base, double baseLow, double baseHigh, double other, double otherLow, double otherHigh,
                   double& low, double& high) {
    double ratio = other / base;
    // The ratio is lowest when other is low and base is high, so those two sides combine. For 110
    // (low 100) over 100 (high 110), the lower end is about 0.96.
    low = ratio * std::exp(-std::hypot(below(other, otherLow), above(base, baseHigh)));
    high = ratio * std::exp(std::hypot(above(other, otherHigh), below(base, baseLow)));
}

double percentile(const std::vector<double>& sorted, double p) {
    // Nearest rank counts from 1: p = 0.9 of 15 values gives 13.5, rank 14, index 13. Rank 0 falls
    // back to the first value.
    size_t rank = (size_t)std::ceil(p * (double)sorted.size());
    return sorted[rank == 0 ? 0 : rank - 1];
}
