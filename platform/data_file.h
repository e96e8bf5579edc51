// Opening a data file for reading without ever waiting on it.
#pragma once

#include <cstdio>

// Opens path for reading as a buffered stream ("rb"), or returns null. A path that is not a
// regular file or a directory (a FIFO, a socket, a character or block device, also through a
// symbolic link) is refused without reading from it: notRegular is then what it is ("a FIFO",
// "a socket", "a character device", "a block device"). Otherwise notRegular is null and errno
// says why the file could not be opened. A directory opens; its first read fails (EISDIR).
FILE* openDataFile(const char* path, const char*& notRegular);

// What a file of this st_mode is, for a message: "a FIFO", "a regular file", ...
const char* fileKind(unsigned mode);
