#include "programs/benchcli/measure/stop_signal.h"

#include <csignal>

static volatile sig_atomic_t caught = 0;

// The first signal is the one kept: a second one while the run stops (a worker passed the
// first and not yet ended) would make the worker's status look like a failure.
static void onStopSignal(int signal) {
    if (!caught) caught = signal;
}

void catchStopSignals() {
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    // Calls under way go on (SDL connecting to the display, a read): the phase that made
    // them checks the signal when they return, instead of failing on EINTR.
    action.sa_flags = SA_RESTART;
    // Neither handler interrupts the other between its check and its write.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stopSignal() { return caught; }

void requestStop(int signal) {
    if (!caught) caught = signal;
}

void holdStopSignals(bool hold) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &signals, nullptr);
}
