/*
 * Prints printf-style messages and ends the process, so that callers need no way back after either
 * function.
 */
#include "programs/benchcli/text/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/stop.h"

// startWorker also hands this to a worker as its argv[0].
const char* programName = "benchcli";

void usageError(const char* command, const char* format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(stderr, "%s %s: ", programName, command);
    vfprintf(stderr, format, args);
    fprintf(stderr, "\n(see %s %s --help)\n", programName, command);
    va_end(args);
    exit(2);
}

void failure(const char* format, ...) {
    va_list args;
    va_start(args, format);
    stopWithMessage(programName, format, args);
}
