// Output files of the command: checked before any work, then written whole or not at all.
// The name "-" stands for standard output.
#pragma once

#include <string>

bool isStandardOutput(const std::string& path);

// Stops with status 2 naming the option when 'path' cannot be written: its directory is
// missing or not writable, or it names a directory. Standard output is allowed only where
// 'allowStandardOutput'.
void checkOutputPath(const char* command, const char* option, const std::string& path, bool allowStandardOutput);

// Stops with status 2 unless 'path' is empty, standard output or ends in 'extension'
// (any case): the command writes only the format the name says.
void checkExtension(const char* command, const char* option, const std::string& path, const char* extension);

// The whole file, or false when it cannot be read (for instance, it does not exist).
bool readWholeFile(const std::string& path, std::string& text);

// A name in the same directory for writing 'path' before it is renamed into place.
std::string temporaryPathFor(const std::string& path);

// Moves a finished temporary file over 'path'; stops with status 1 if it cannot.
void renameIntoPlace(const std::string& temporary, const std::string& path);

// Writes 'text' to a temporary file renamed over 'path', so that a reader sees the old file
// or the new one, never a part; to standard output for "-".
void writeWholeFile(const std::string& path, const std::string& text);
