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

// A step of an effect's one-time preparation at start-up (an init or load function): false,
// with the message in failure, when a data file cannot be used.
typedef bool (*PrepareFunction)(LoadFailure& failure);

// A preparation that cannot fail (it reads no file), as such a step.
template <void (*init)()>
bool cannotFail(LoadFailure&) {
    init();
    return true;
}

// The steps of one effect's set-up, run in this order; unused steps null. Each effect names
// its own (the tables it fills, the files it loads) beside its init and render functions.
constexpr int PREPARATION_STEPS = 2;
struct Preparation {
    PrepareFunction steps[PREPARATION_STEPS];
};
