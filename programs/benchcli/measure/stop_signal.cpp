#include "programs/benchcli/measure/stop_signal.h"

#include <csignal>

static volatile sig_atomic_t caught = 0;

// A closed terminal or SSH session (SIGHUP) stops the run as SIGTERM does.
static const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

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
    for (int signal : STOP_SIGNALS) sigaddset(&action.sa_mask, signal);
    for (int signal : STOP_SIGNALS) sigaction(signal, &action, nullptr);
}

int stopSignal() { return caught; }

void requestStop(int signal) {
    if (!caught) caught = signal;
}

void holdStopSignals(bool hold) {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : STOP_SIGNALS) sigaddset(&signals, signal);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &signals, nullptr);
}
