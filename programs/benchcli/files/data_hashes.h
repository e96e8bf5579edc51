// The SHA-256 of each data file, taken from the very bytes its loader read, then from the rest
// of the same open file: a file replaced while the run starts is never hashed in its place.
#pragma once

#include <string>

// From now on, every data file opened is hashed as it is read.
void startDataFileHashes();

// The digest of the data file loaded as 'path' (as its loader named it): the bytes the loader
// read, then the rest of that file to its end. Stops with status 1 when it was not loaded or
// cannot be read; returns "" at once when a stop signal arrives meanwhile.
std::string dataFileSha256(const char* path);
