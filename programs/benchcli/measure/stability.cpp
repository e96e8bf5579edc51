/*
 * Turns a series of loop figures into a verdict on whether the frame rate held, with the causes
 * seen and a line of text. judgeLoops finds the best and worst loops first, because the threshold
 * and the clock comparisons depend on them. It then asks causesOf about chosen loops and words the
 * result with the formatting helpers. Nothing is kept between calls.
 */
#include "programs/benchcli/measure/stability.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "programs/benchcli/measure/figures.h"

// Formats with a single placeholder also come here; printf ignores the surplus argument. Text
// beyond 63 characters is cut.
static std::string printed(const char* format, double a, double b = 0) {
    char text[64];
    snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string stressDuration(double seconds) {
    // Written as a negation so that NaN, which fails every comparison, ends here along with zero
    // and negative values.
    if (!(seconds > 0)) return "0 s";
    if (seconds < 10) return printed("%.1f s", std::floor(seconds * 10) / 10);
    // At most about 30,000 years, so that the conversion stays defined.
    long long s = (long long)std::min(std::floor(seconds), 1e12);
    char text[64];
    if (s < 60) snprintf(text, sizeof text, "%lld s", s);
    else if (s < 3600) snprintf(text, sizeof text, "%lld min %lld s", s / 60, s % 60);
    else snprintf(text, sizeof text, "%lld h %lld min", s / 3600, s / 60 % 60);
    return text;
}

// A share as a verdict gives it: "78 %" below the hold, "99.2 %" from it (where a tenth matters).
static std::string shareText(double share) {
    return printed(share < HOLD_SHARE ? "%.0f %%" : "%.1f %%", std::floor(share * 1000) / 10);
}

// What loop 'at' showed, measured against the best loop's clock and the highest kernel clock;
// "" where nothing.
static std::string causesOf(const LoopFigure& at, const LoopFigure& best, long long highestKhz) {
    // Each test below first checks that its reading is known, so a missing reading (0 or -1) never
    // counts as a cause. With a best loop at 2400 MHz, the measured clock counts as fallen below
    // 2328 MHz.
    const DisturbanceLimits limits;
    std::vector<std::string> parts;
    bool sliced = at.cpuShare >= 0 && at.cpuShare < limits.cpuShare;
    bool clockFell = at.clockMhz > 0 && best.clockMhz > 0 && at.clockMhz < HOLD_SHARE * best.clockMhz;
    bool kernelFell = at.kernelKhz > 0 && highestKhz > 0 && (double)at.kernelKhz < limits.frequencyShare * (double)highestKhz;
    if (sliced) parts.push_back(printed("the process had %.0f %% of its core (time-sliced)", std::floor(at.cpuShare * 100)));
    if ((clockFell || kernelFell || at.throttled) && at.hottestC >= 0) parts.push_back(printed("at %.1f \u00b0C", at.hottestC));
    if (clockFell) parts.push_back("clock " + clockText(at.clockMhz) + " from " + clockText(best.clockMhz));
    if (kernelFell)
        parts.push_back("the kernel's clock " + clockText((double)at.kernelKhz / 1000) + " from " +
                        clockText((double)highestKhz / 1000));
    if (at.throttled) parts.push_back("throttled");
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : ", ") + p;
    return text;
}

StressVerdict judgeLoops(const std::vector<LoopFigure>& loops, double seconds) {
    StressVerdict v;
    if (loops.empty()) {
        v.text = "no loop finished";
        return v;
    }
    size_t best = 0, worst = 0;
    long long highestKhz = 0;
    // The comparisons are strict, so among equal rates the earliest loop is taken as best or
    // worst.
    for (size_t i = 0; i < loops.size(); i++) {
        if (loops[i].fps > loops[best].fps) best = i;
        if (loops[i].fps < loops[worst].fps) worst = i;
        highestKhz = std::max(highestKhz, loops[i].kernelKhz);
    }
    v.bestLoop = (int)best + 1;
    v.worstLoop = (int)worst + 1;
    v.bestFps = loops[best].fps;
    v.worstFps = loops[worst].fps;
    v.stability = v.bestFps > 0 ? v.worstFps / v.bestFps : 0;
    auto below = [&](const LoopFigure& l) { return l.fps < HOLD_SHARE * v.bestFps; };
    auto fell = std::find_if(loops.begin(), loops.end(), below);
    // Keeps only the first causes found: once v.causes is filled, later calls change nothing. The
    // order of the calls below therefore sets which loop takes precedence.
    auto causesAt = [&](size_t i) {
        std::string c = causesOf(loops[i], loops[best], highestKhz);
        if (!c.empty() && v.causes.empty()) {
            v.causes = c;
            v.causeLoop = (int)i + 1;
        }
    };
    if (fell == loops.end()) {
        for (size_t i = 0; i < loops.size() && v.causes.empty(); i++) causesAt(i);
        v.text = "held " + shareText(v.stability) + " for " + stressDuration(seconds);
        if (!v.causes.empty())
            v.text += "; loop " + std::to_string(v.causeLoop) + " (after " +
                      stressDuration(loops[(size_t)v.causeLoop - 1].startSeconds) + "): " + v.causes;
        return v;
    }
    size_t f = (size_t)(fell - loops.begin());
    v.fellLoop = (int)f + 1;
    v.fellSeconds = loops[f].startSeconds;
    auto last = std::find_if(loops.rbegin(), loops.rend(), below);
    // The reverse iterator's distance from the end gives the index just past the last slow loop.
    // For rates 100, 95, 98, 90, 99 that loop is the fourth, so after is 4 and backLoop is 5; loop
    // 3 does not count, as the rate dropped again. If the final loop is slow, after equals the
    // size and backLoop stays 0.
    size_t after = loops.size() - (size_t)(last - loops.rbegin());  // the loop after the last below
    if (after < loops.size()) v.backLoop = (int)after + 1;
    // The worst loop is asked first, so the loop of the first fall supplies causes only when the
    // worst shows none.
    causesAt(worst);
    causesAt(f);
    std::string hold = printed("%.0f %%", HOLD_SHARE * 100);
    // A cause loop other than the first fallen one can only be the worst loop, which is why its
    // start time is used here.
    if (v.causeLoop && v.causeLoop != v.fellLoop) {
        // The worst loop's causes, where it fell to; then where it first fell below the share.
        v.text = "fell to " + shareText(v.stability) + " in loop " + std::to_string(v.causeLoop) + " (after " +
                 stressDuration(loops[worst].startSeconds) + "): " + v.causes + "; ";
        // When the first loop is already below the threshold set by a later, faster one, there is
        // no earlier time of holding to give.
        v.text += f == 0 ? "below " + hold + " of the best from loop 1"
                         : "first below " + hold + " in loop " + std::to_string(v.fellLoop) + ", after " +
                               stressDuration(v.fellSeconds);
    } else {
        v.text = "fell to " + shareText(v.stability) + " after " + stressDuration(v.fellSeconds) + ", loop " +
                 std::to_string(v.fellLoop) + ": " + (v.causes.empty() ? std::string("no cause seen") : v.causes);
    }
    if (v.backLoop) v.text += "; back above " + hold + " from loop " + std::to_string(v.backLoop);
    return v;
}
