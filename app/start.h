// Start-up, the one-time preparation of every test, and shutdown.
#pragma once

#include <SDL.h>

#include <string>

extern SDL_Joystick* joystickHandle;  // device 0 if present; opened only, never read

// Ignores its arguments; runs the whole benchmark and returns 0, or 1 when a completed run's
// screenshot or its "Screening..." line could not be written (saveFailed).
int benchMain(int argc, char** argv);

// SDL with video and joystick, the cursor hidden, the profile's video mode, joystick 0,
// the glyph masks, then initAssets. Stops the program (status 1) if SDL or the mode fails, or
// if, with SDL_VIDEODRIVER unset, SDL fell back to a driver that draws on the terminal or
// nowhere (no display).
void initVideo();

// The command that starts this program again as it was started: the launcher's name (on the
// PATH) for the installed program, which finds its data files only through it; else the name
// it was started by.
std::string commandToRunAgain();

// The tests' one-time preparation: the steps of TEST_DEFINITIONS, in test order.
void initAssets();

// The name that starts fatalError's messages: "bench565" for the programs; a companion command
// sets its own.
extern const char* fatalErrorName;

// An orderly stop for a start-up failure: the message on stderr after fatalErrorName and ": ",
// SDL shut down, exit status 1.
[[noreturn]] void fatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
