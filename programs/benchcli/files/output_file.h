// Output files of the command: checked before any work, then written whole or not at all.
// The name "-" stands for standard output.
#pragma once

#include <cstddef>
#include <string>

bool isStandardOutput(const std::string& path);

// Stops with status 2 naming the option when 'path' cannot be written: its directory is
// missing or not writable, or it names a directory. Standard output is allowed only where
// 'allowStandardOutput'.
void checkOutputPath(const char* command, const char* option, const std::string& path, bool allowStandardOutput);

// Stops with status 2 unless 'path' is empty, standard output or ends in 'extension'
// (any case): the command writes only the format the name says.
void checkExtension(const char* command, const char* option, const std::string& path, const char* extension);

// Whether two names are the same file: the same directory entry however it is spelled (./x,
// d/../x, a directory reached through a symlink), or names of one existing file (a symlink to
// it, a hard link).
bool sameFile(const std::string& a, const std::string& b);

// Reads the file at 'path' whole into 'text': a regular file (a symlink is followed) or, where
// 'pipes' allows, a pipe or FIFO, of at most 'limit' bytes. Opening never waits for a FIFO's
// writer. False with the reason in 'why' (the system's, as "No such file or directory", or
// "not a regular file", or "larger than N bytes").
bool readWholeFile(const std::string& path, std::string& text, std::string& why, size_t limit, bool pipes = false);

// Writes 'text' to a temporary file renamed over 'path', so that a reader sees the old file
// or the new one, never a part; to standard output for "-". Whatever is at 'path' (a symlink,
// a FIFO) is replaced, never opened. A write that fails (a full disk, the file size limit)
// leaves the old file and no temporary one, and stops with status 1.
void writeWholeFile(const std::string& path, const std::string& text);

// Takes an exclusive lock (flock) on the folder that holds 'path', so that two commands that
// read, rewrite and rename one file there take turns; waits for another holder at most
// 'waitSeconds'. The descriptor to close to release it, or -1 with the reason in 'why' (a file
// system without locks, a holder that kept it longer).
int lockFolderOf(const std::string& path, double waitSeconds, std::string& why);
