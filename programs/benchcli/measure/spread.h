// The spread of a test's frames per second over repeated runs.
#pragma once

#include <vector>

struct Spread {
    int count;
    double median, min, max;
    double mean;
    double low, high;  // 95 % confidence interval of the mean (Student's t); the mean itself for one value
    double cv;         // coefficient of variation: sample standard deviation / mean, 0 for one value
};

// The spread of at least one value.
Spread spreadOf(std::vector<double> values);

// The two-sided 95 % quantile of Student's t for 'degrees' (at least 1) degrees of freedom.
double studentT95(int degrees);

// The value below which a share p of the sorted values lie (nearest rank); 'sorted' not empty.
double percentile(const std::vector<double>& sorted, double p);

// The median of at least one value.
double medianOf(std::vector<double> values);

// The 95 % interval of other / base from the two figures' own 95 % intervals: their relative
// half-widths (in logarithms, each side apart) added in quadrature, as for independent errors.
// A lower end at or below 0 makes the ratio's lower end 0 or its upper end infinite.
// The report computes it alike (programs/report/comparison.py, ratio_interval).
void ratioInterval(double base, double baseLow, double baseHigh, double other, double otherLow, double otherHigh,
                   double& low, double& high);
