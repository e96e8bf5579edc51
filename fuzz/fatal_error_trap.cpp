// The fuzz targets call only the reading steps, which report a bad file by their result.
// Reaching the program's orderly stop from them is a fault: this stand-in prints the
// message and aborts, so that the fuzzer keeps the input as a crash.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "app/start.h"

void fatalError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fputs("fuzz target: the orderly stop was reached: bench565: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    abort();
}
