// SIGINT, SIGTERM and SIGHUP during a run: recorded, and honoured by each phase where it checks.
#pragma once

// Catches SIGINT, SIGTERM and SIGHUP (a closed terminal or SSH session) from now on. Done before SDL starts, so that SDL, which takes
// only signals left to their default action, never turns one into a closed window.
void catchStopSignals();

// The signal that asked the run to stop, or 0.
int stopSignal();

// Stops the run as SIGNAL would, unless a stop was asked for already: Escape or a closed
// window in a windowed run stops it as SIGINT does.
void requestStop(int signal);

// Holds the stop signals back (blocked, kept pending) while 'hold', for a phase that a
// signal would break rather than stop: SDL connecting to a display fails on an interrupted
// call. Released, a signal that came meanwhile is caught at once.
void holdStopSignals(bool hold);
