/*
 * Reads a command-line word as a count or a test's index, with -1 for a word that does not fit.
 */
#include "programs/benchcli/text/arguments.h"

#include <cctype>
#include <climits>

#include "bench/schedule.h"

static std::string normalisedName(const std::string& name) {
    std::string out;
    for (char c : name) out += c == '-' || c == '_' ? ' ' : (char)tolower((unsigned char)c);
    return out;
}

int32_t parseCount(const std::string& text) {
    // Ten digits are enough for INT32_MAX, 2147483647, and cannot overflow the long long.
    if (text.empty() || text.size() > 10) return -1;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value > INT32_MAX ? -1 : (int32_t)value;
}

int findTest(const std::string& name) {
    int32_t index = parseCount(name);
    // A number out of range is refused here, not tried as a name.
    if (index >= 0) return index < TEST_COUNT ? index : -1;
    for (int t = 0; t < TEST_COUNT; t++)
        if (normalisedName(name) == normalisedName(testTable[t].name)) return t;
    return -1;
}
