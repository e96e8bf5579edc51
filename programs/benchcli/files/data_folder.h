// Where the command reads the data files from, and the outputs that must not replace them.
#pragma once

#include <string>

// Absolute form of a path given relative to the directory the command was started in.
std::string absolutePath(const std::string& path);

// The folder to read the data files from: 'given' (--data) when not empty; else the current
// directory ("") when it holds either data file; else BENCH_INSTALLED_DATA_DIR, the installed
// ones, when it holds either. Otherwise stops with status 1, naming the folders searched and
// --data.
std::string dataFolder(const std::string& given);

// Stops with status 2 when the output 'path' (absolute) is one of the data files the command
// reads from dataDir (the current directory when empty), by whatever name: writing it would
// replace the data.
void checkNotDataFile(const char* command, const char* option, const std::string& path, const std::string& dataDir);
