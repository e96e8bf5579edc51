#include "programs/benchcli/files/results_format.h"

#include <cstdlib>

// The range of the table's line of that key among the fields without a member.
static const char* fixedRange(const char* wanted) {
    const char* found = "";
#define RUN_OTHER(key, kind, range, ...) \
    if (same(key, wanted)) found = range;
#include "programs/benchcli/files/results_fields.inc"
    return found;
}

const char* formatName() {
    static const char* const name = fixedRange("format");
    return name;
}

int formatVersion() {
    static const int newest = atoi(strstr(fixedRange("format_version"), "..") + 2);
    return newest;
}
