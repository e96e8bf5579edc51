// The tests and counts the command line names.
#pragma once

#include <cstdint>
#include <string>

// A test by index ("0" .. "6") or name, case-insensitive, with '-' or '_' for spaces; -1 if none.
int findTest(const std::string& name);

// A non-negative decimal integer that fits in int32, or -1.
int32_t parseCount(const std::string& text);
