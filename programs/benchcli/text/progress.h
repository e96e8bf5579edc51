// What a timed run shows while it goes: on a terminal one line for the whole run, rewritten in
// place while each pass draws and when it ends (pass k of N, the test, the time left), and
// cleared at the end; with 'verbose', each pass's line is left as its final line when it ends.
// Elsewhere (a file, a pipe) only the final line of each pass. Lines go to standard error.
#pragma once

struct RunProgress {
    bool terminal = false;
    bool verbose = false;    // a final line per pass on a terminal too
    int planned = 0;         // passes the run means to make
    int finished = 0;        // passes finished so far
    int test = -1;           // the test of the pass being drawn, or -1
    double minSeconds = 0;   // the least a pass lasts
    double finishedSeconds = 0;  // the time the finished passes took
    double passStartedAt = 0;    // seconds on a steady clock
    double drawnAt = -1;     // when the line in place was last written
};

// Before the first pass: how many passes are planned and the least each lasts.
void progressBegin(RunProgress& progress, int plannedPasses, double minSeconds);

// The plan changed (extra passes for a test whose runs vary too much).
void progressPlan(RunProgress& progress, int plannedPasses);

// A pass of test 'test' begins; then, as often as is cheap, progressTick while it draws.
void progressPassBegins(RunProgress& progress, int test);
void progressTick(RunProgress& progress);

// The pass ended with this figure; its final line is written.
void progressPassEnds(RunProgress& progress, double fps);

// The run stopped before the end: the line in place, if any, is ended.
void progressStopped(RunProgress& progress);

// Every pass made: on a terminal, the line in place (drawn by the run or its workers) is cleared,
// so that what follows starts on a line of its own.
void progressEnd(RunProgress& progress);

// The seconds left for the planned passes at 'now' (seconds on the steady clock): each pass
// not finished takes the mean time of the finished ones (at least the least a pass lasts),
// less the time the pass being drawn has run.
double progressSecondsLeft(const RunProgress& progress, double now);

// "12 s", "3 min 05 s", "1 h 02 min".
void progressDuration(double seconds, char* text, int size);
