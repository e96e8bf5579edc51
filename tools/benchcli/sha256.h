// SHA-256 (FIPS 180-4), to record exactly which data files a run read.
#pragma once

#include <string>

// The digest of 'bytes' as 64 lower-case hexadecimal digits.
std::string sha256Hex(const std::string& bytes);
