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

// The median of at least one value.
double medianOf(std::vector<double> values);
