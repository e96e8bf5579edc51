/*
 * Writes a finished stress run to the given stream as plain text: a heading, the column titles, a
 * row for each loop, a line for each test and the verdict. It only reads the results, and the
 * judging is already in them. The order of r.tests sets the columns, so the figures at position j
 * of a loop belong to r.tests[j]. The cluster, label, test names and verdict pass through
 * printable on their way out.
 */
#include "programs/benchcli/commands/stress_table.h"

#include <string>

#include "bench/schedule.h"
#include "programs/benchcli/measure/figures.h"
#include "programs/benchcli/text/utf8.h"

// "4321", or "-" where unknown.
static std::string figure(const char* format, double x, bool known) {
    if (!known) return "-";
    char text[32];
    snprintf(text, sizeof text, format, x);
    return text;
}

void printStressTable(FILE* out, const StressResults& r) {
    const RunDevice& d = r.device;
    // The sign is tested before the cast, since a negative index would become a huge size_t. An
    // index past the list also gives the unpinned text.
    std::string where = d.clusterIndex >= 0 && (size_t)d.clusterIndex < d.clusters.size()
                            ? "cluster " + std::to_string(d.clusterIndex) + " of " + std::to_string(d.clusters.size()) +
                                  ": " + d.clusters[(size_t)d.clusterIndex]
                            : "every CPU (not pinned)";
    fprintf(out, "stress: %d loops of %.1f s (%g min) on %s, %s\n", r.loopsPlanned, r.loopSeconds, r.minutes,
            printable(where).c_str(), printable(r.context.label).c_str());
    fprintf(out, "%4s %9s", "loop", "start s");
    for (const StressTest& t : r.tests) fprintf(out, " %10s %10s", ("fps " + std::to_string(t.index)).c_str(), "fastest ms");
    fprintf(out, " %9s %10s %8s %6s %s\n", "clock MHz", "kernel MHz", "hottest", "core %", "");
    for (const StressLoop& l : r.loops) {
        fprintf(out, "%4d %9.1f", l.loop, l.startSeconds);
        // A loop with fewer figures than there are tests gets a shorter row, and its later columns
        // move left. The bound is on fps alone, so fastestMs must be at least as long.
        for (size_t j = 0; j < r.tests.size() && j < l.fps.size(); j++) fprintf(out, " %10.1f %10.3f", l.fps[j], l.fastestMs[j]);
        fprintf(out, " %9s %10s %8s %6.0f%s\n", figure("%.0f", l.clockMhz, l.clockMhz > 0).c_str(),
                figure("%.0f", (double)l.kernelKhz / 1000, l.kernelKhz > 0).c_str(),
                figure("%.1f", l.hottestC, l.hottestC >= 0).c_str(), l.cpuShare * 100, l.throttled ? " throttled" : "");
    }
    for (const StressTest& t : r.tests) {
        const StressVerdict& v = t.judged;
        fprintf(out, "%d %s: ", t.index, printable(t.name).c_str());
        // Loop 0 stands for none here, as it does for fellLoop below.
        if (!v.bestLoop) {
            fprintf(out, "no loop finished\n");
            continue;
        }
        fprintf(out, "best loop %d (%.1f fps), worst loop %d (%.1f fps), stability %.1f %%", v.bestLoop, v.bestFps,
                v.worstLoop, v.worstFps, v.stability * 100);
        if (v.fellLoop) fprintf(out, "; below %.0f %% of the best from loop %d, after %s", HOLD_SHARE * 100, v.fellLoop,
                                stressDuration(v.fellSeconds).c_str());
        fprintf(out, "\n");
    }
    fprintf(out, "verdict: %s\n", printable(r.verdict).c_str());
}
