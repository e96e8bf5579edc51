/*
 * Formats into the caller's fixed buffer; vsnprintf cuts a longer message and still terminates it.
 */
#include "platform/load_failure.h"

#include <cstdarg>
#include <cstdio>

bool failLoad(LoadFailure& failure, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(failure.message, sizeof(failure.message), format, args);
    va_end(args);
    return false;
}
