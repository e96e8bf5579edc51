/*
 * Shows a stress run on stderr: on a terminal one line rewritten in place by the ticks, elsewhere
 * one finished line per loop. The state is kept in StressProgress, where the readings given at one
 * loop's end are what the next loop's ticks show. The calls go begin, then each loop's beginning,
 * ticks and end, then done.
 */
#include "programs/benchcli/text/stress_progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "programs/benchcli/text/messages.h"
#include "programs/benchcli/text/progress.h"

// How often the line in place is rewritten: often enough to follow, seldom enough to cost
// nothing beside a frame.
static const double REDRAW_SECONDS = 0.25;

static double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ", clock 4321 MHz, 52.3 °C" of what is known.
static std::string readings(double clockMhz, long long kernelKhz, double hottestC) {
    char text[128] = "";
    // The length written so far: each known reading goes after the last, and with none known the
    // text stays empty.
    int n = 0;
    if (clockMhz > 0) n += snprintf(text + n, sizeof text - (size_t)n, ", clock %.0f MHz", clockMhz);
    if (kernelKhz > 0) n += snprintf(text + n, sizeof text - (size_t)n, ", kernel %.0f MHz", (double)kernelKhz / 1000);
    if (hottestC >= 0) snprintf(text + n, sizeof text - (size_t)n, ", %.1f \u00b0C", hottestC);
    return text;
}

static std::string rates(const std::vector<double>& fps) {
    std::string text;
    char one[32];
    for (double f : fps) {
        // Figures 60 and 58.5 become "60.0 / 58.5 fps".
        snprintf(one, sizeof one, "%s%.1f", text.empty() ? "" : " / ", f);
        text += one;
    }
    return text + " fps";
}

void stressProgressBegin(StressProgress& p, int loops, double loopSeconds) {
    p.terminal = isatty(2);
    p.loops = loops;
    p.loopSeconds = loopSeconds;
    p.loop = 0;
    p.startedAt = steadySeconds();
    p.drawnAt = -1;
    p.clockMhz = 0;
    p.hottestC = -1;
}

void stressProgressLoopBegins(StressProgress& p, int loop) {
    // Loops count from 1; restarting the time here keeps what passed since the beginning call out
    // of the time left.
    if (loop == 1) p.startedAt = steadySeconds();
    p.loop = loop;
    p.drawnAt = -1;
}

void stressProgressTick(StressProgress& p, long long frames, double drawnMs) {
    // The loop is 0 before the first loop and after the end, when nothing may be drawn.
    if (!p.terminal || p.loop <= 0) return;
    double now = steadySeconds();
    if (p.drawnAt >= 0 && now - p.drawnAt < REDRAW_SECONDS) return;
    p.drawnAt = now;
    char left[32];
    // With 3 loops of 60 s and 70 s gone, 110 s are left; a run that goes over shows 0 s.
    progressDuration(std::max(0.0, p.loops * p.loopSeconds - (now - p.startedAt)), left, sizeof left);
    fprintf(stderr, "\r%s: stress loop %d of %d: %.1f fps%s, about %s left\033[K", programName, p.loop, p.loops,
            drawnMs > 0 ? (double)frames * 1000.0 / drawnMs : 0.0, readings(p.clockMhz, 0, p.hottestC).c_str(), left);
    fflush(stderr);
}

void stressProgressLoopEnds(StressProgress& p, int loop, const std::vector<double>& fps, double clockMhz,
                            long long kernelKhz, double hottestC, double cpuShare) {
    p.clockMhz = clockMhz;
    p.hottestC = hottestC;
    if (p.terminal) return;  // the line in place goes on with the next loop
    // The share is capped at 1 and rounded down, so 0.996 shows as 99 %, not as a full core.
    fprintf(stderr, "%s: loop %d of %d: %s%s, %.0f %% of its core\n", programName, loop, p.loops, rates(fps).c_str(),
            readings(clockMhz, kernelKhz, hottestC).c_str(), std::floor(std::min(cpuShare, 1.0) * 100));
    fflush(stderr);
}

void stressProgressDone(StressProgress& p) {
    if (p.terminal && p.drawnAt >= 0) {
        fputs("\r\033[K", stderr);
        fflush(stderr);
    }
    p.loop = 0;
}
