// The run's progress lines: pass k of N, the test, the time left.
#include "programs/benchcli/text/progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "bench/schedule.h"
#include "programs/benchcli/text/messages.h"

// How often the line in place is rewritten: often enough for a countdown, seldom enough to
// cost nothing beside a frame.
static const double REDRAW_SECONDS = 0.2;

static double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void progressDuration(double seconds, char* text, int size) {
    // At most about 30,000 years, so that the conversion stays defined whatever was estimated.
    long long s = seconds > 0 ? (long long)std::ceil(std::min(seconds, 1e12)) : 0;
    if (s < 60)
        snprintf(text, (size_t)size, "%lld s", s);
    else if (s < 3600)
        snprintf(text, (size_t)size, "%lld min %02lld s", s / 60, s % 60);
    else
        snprintf(text, (size_t)size, "%lld h %02lld min", s / 3600, s / 60 % 60);
}

double progressSecondsLeft(const RunProgress& p, double now) {
    double perPass = p.minSeconds;
    if (p.finished > 0) perPass = std::max(perPass, p.finishedSeconds / p.finished);
    double inPass = p.test >= 0 ? std::min(perPass, now - p.passStartedAt) : 0;
    return std::max(0, p.planned - p.finished) * perPass - inPass;
}

// The line of a pass: while it draws (inPlace, no figure yet), or once it ended with its figure,
// ended by a new line unless the line stays in place for the next pass to rewrite ('stays').
static void writeLine(const RunProgress& p, int test, double now, bool inPlace, double fps, bool stays) {
    const TestEntry& t = testTable[test];
    int k = p.finished + (inPlace ? 1 : 0);
    char left[32];
    progressDuration(progressSecondsLeft(p, now), left, sizeof left);
    if (inPlace)
        fprintf(stderr, "\r%s: pass %d of %d: %d %s, about %s left\033[K", programName, k, p.planned, test,
                t.name, left);
    else
        fprintf(stderr, "%s%s: pass %d of %d: %d %s: %.1f fps%s%s%s%s", p.terminal ? "\r\033[K" : "", programName,
                k, p.planned, test, t.name, fps, k < p.planned ? ", about " : "", k < p.planned ? left : "",
                k < p.planned ? " left" : "", stays ? "" : "\n");
    fflush(stderr);
}

void progressBegin(RunProgress& p, int plannedPasses, double minSeconds) {
    p.terminal = isatty(2);
    p.planned = plannedPasses;
    p.finished = 0;
    p.test = -1;
    p.minSeconds = minSeconds;
    p.finishedSeconds = 0;
}

void progressPlan(RunProgress& p, int plannedPasses) { p.planned = std::max(plannedPasses, p.finished); }

void progressPassBegins(RunProgress& p, int test) {
    p.test = test;
    p.passStartedAt = steadySeconds();
    p.drawnAt = -1;
    progressTick(p);
}

void progressTick(RunProgress& p) {
    if (!p.terminal || p.test < 0) return;
    double now = steadySeconds();
    if (p.drawnAt >= 0 && now - p.drawnAt < REDRAW_SECONDS) return;
    p.drawnAt = now;
    writeLine(p, p.test, now, true, 0, true);
}

void progressPassEnds(RunProgress& p, double fps) {
    double now = steadySeconds();
    p.finished++;
    p.planned = std::max(p.planned, p.finished);
    p.finishedSeconds += now - p.passStartedAt;
    int test = p.test;
    p.test = -1;
    writeLine(p, test, now, false, fps, p.terminal && !p.verbose);
}

void progressStopped(RunProgress& p) {
    if (p.terminal && ((p.test >= 0 && p.drawnAt >= 0) || !p.verbose)) {
        fputs("\r\033[K", stderr);
        fflush(stderr);
    }
    p.test = -1;
}

void progressEnd(RunProgress& p) {
    if (p.terminal && !p.verbose) {
        fputs("\r\033[K", stderr);
        fflush(stderr);
    }
}
