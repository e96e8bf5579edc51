// The command's messages: wrong usage and other failures, each with its exit status.
#pragma once

// The command's name as the user typed it, for messages.
extern const char* programName;

// Wrong usage: the message and a pointer to --help on stderr, exit status 2.
[[noreturn]] void usageError(const char* command, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Any other failure (a file that cannot be read or written): message on stderr, exit status 1.
[[noreturn]] void failure(const char* format, ...) __attribute__((format(printf, 1, 2)));
