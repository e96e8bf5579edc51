// Opening a data file for reading without ever waiting on it.
#pragma once

#include <cstdio>

// What openWithoutWaiting accepts besides a regular file (or a symbolic link to one).
constexpr unsigned OPEN_DIRECTORY = 1;  // a directory: it opens, its first read fails (EISDIR)
constexpr unsigned OPEN_FIFO = 2;       // a FIFO or pipe, read as it comes

// The one checked open for reading of every program: a descriptor (blocking, close-on-exec)
// for path, or -1. Anything but a regular file and the kinds in 'accepted' is refused, a
// device or socket before it is opened (opening some devices acts: a terminal line, a
// watchdog), and never waited on (a FIFO put in the file's place opens at once, without a
// writer): refused is then what it is, as fileKind names it. Otherwise refused is null and
// errno says why the file could not be opened.
int openWithoutWaiting(const char* path, unsigned accepted, const char*& refused);

// Opens path for reading as a buffered stream ("rb"), or returns null. A path that is not a
// regular file or a directory (a FIFO, a socket, a character or block device, also through a
// symbolic link) is refused without reading from it: notRegular is then what it is ("a FIFO",
// "a socket", "a character device", "a block device"). Otherwise notRegular is null and errno
// says why the file could not be opened. A directory opens; its first read fails (EISDIR).
FILE* openDataFile(const char* path, const char*& notRegular);

// What a file of this st_mode is, for a message: "a FIFO", "a regular file", ...
const char* fileKind(unsigned mode);

// A record of what is read from the data files, for a companion that must name exactly the
// bytes the loaders took (the programs set none). With a tap set, every file openDataFile
// opens hands the tap each run of bytes read from it, in order; and when its reader closes
// it, the descriptor, still open at the first byte not yet read, for the tap to read on from
// and to close. onOpen comes first, with the descriptor's file.
struct DataFileTap {
    void* context;
    void (*onOpen)(void* context, const char* path);
    void (*onRead)(void* context, const char* path, const char* bytes, size_t count);
    void (*onClose)(void* context, const char* path, int descriptor);
};

// Sets the tap, or none with null; kept by pointer.
void setDataFileTap(const DataFileTap* tap);
