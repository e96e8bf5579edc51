// What the JSON writers of the results files share: a value as the file holds it, by the table
// of fields' "unknown" rule, and a value put at a path of the document ("machine/cpu").
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// Null where the table's "unknown" rule ("\"\"", "-1" or "0") says the value is not known.
nlohmann::json knownValue(const std::string& s, const char* unknown);
nlohmann::json knownValue(double x, const char* unknown);
nlohmann::json knownValue(long long n, const char* unknown);

// Puts 'value' at 'path' ("machine/cpu") in 'doc', making the objects on the way.
void putAt(nlohmann::json& doc, const char* path, nlohmann::json value);
