// Stopping a program in order on a failure it cannot go on from.
#pragma once

#include <cstdarg>

// The message on stderr after name and ": ", a newline, SDL shut down, exit status 1.
[[noreturn]] void stopWithMessage(const char* name, const char* format, va_list args);
