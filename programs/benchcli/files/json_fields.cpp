/*
 * Makes a field's JSON value, null when not known, and stores it under a slash-separated path.
 */
#include "programs/benchcli/files/json_fields.h"

#include <cstring>

#include "programs/benchcli/files/results_format.h"

using nlohmann::json;

json knownValue(const std::string& s, const char* unknown) {
    return same(unknown, "\"\"") && s.empty() ? json() : json(s);
}

json knownValue(double x, const char* unknown) {
    bool known = same(unknown, "-1") ? x >= 0 : same(unknown, "0") ? x > 0 : true;
    return known ? json(x) : json();
}

// Under "0" a negative count is still known, unlike a negative double, which becomes null.
json knownValue(long long n, const char* unknown) {
    bool known = same(unknown, "-1") ? n >= 0 : same(unknown, "0") ? n != 0 : true;
    return known ? json(n) : json();
}

void putAt(json& doc, const char* path, json value) {
    json* at = &doc;
    for (const char* part = path;;) {
        const char* end = strchr(part, '/');
        if (!end) {
            (*at)[part] = std::move(value);
            return;
        }
        // For "machine/cpu" this steps into "machine", which operator[] creates when absent; "cpu"
        // is then assigned.
        at = &(*at)[std::string(part, end)];
        part = end + 1;
    }
}
