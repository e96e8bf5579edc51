/*
 * Turns SIGINT and SIGTERM into a number to poll, zero until then; a signal overwrites it,
 * requestStop only fills it when empty.
 */
#include "stop_signal.h"

#include <csignal>

static volatile sig_atomic_t caught = 0;

static void onStopSignal(int signal) { caught = signal; }

void catchStopSignals() {
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stopSignal() { return caught; }

void requestStop(int signal) {
    if (!caught) caught = signal;
}
