#include "programs/benchcli/measure/stop_signal.h"

#include <csignal>

static volatile sig_atomic_t caught = 0;

static void onStopSignal(int signal) { caught = signal; }

void catchStopSignals() {
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    // Calls under way go on (SDL connecting to the display, a read): the phase that made
    // them checks the signal when they return, instead of failing on EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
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
