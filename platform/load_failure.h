// What a data file reader reports when it cannot use a file, instead of stopping the program.
#pragma once

#include <cstddef>

// Room for a path of PATH_MAX (4096) bytes and the words around it.
constexpr size_t LOAD_MESSAGE_SIZE = 4096 + 256;

// The message is what an orderly stop prints after "bench565: ".
struct LoadFailure {
    char message[LOAD_MESSAGE_SIZE];
};

// Formats the message into failure and returns false, so that a reader can end with
// "return failLoad(...)".
bool failLoad(LoadFailure& failure, const char* format, ...) __attribute__((format(printf, 2, 3)));
