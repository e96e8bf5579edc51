#!/usr/bin/env python3
"""Speed of the tests against their yardsticks, as medians of ratios over repeated runs.

Each run starts both profiles' benchmark binaries twice: once with LP_NUM_THREADS=0 (llvmpipe
on one thread) and once with llvmpipe's default threads. Within one process the draw
function and its yardstick are timed one after the other, so every ratio compares two
figures taken moments apart on the same machine; the table shows the median of the ratios
over the runs (and their spread), never a single absolute time.

    benchmarks/ratios.py [--build build] [--runs 5] [--min-time 0.3]
"""
import argparse
import json
import os
import platform
import statistics
import subprocess
import sys

PROFILES = [("handheld", "320x240"), ("desktop", "640x480")]

# name in the table, benchmark, yardstick, which llvmpipe setting the run uses
RATIOS = [
    ("fill / memset", "BM_Fill", "BM_FillReferenceMemset", "one"),
    ("bunny / llvmpipe, 1 thread", "BM_RenderBunny", "BM_LlvmpipeBunny", "one"),
    ("bunny / llvmpipe, all threads", "BM_RenderBunny", "BM_LlvmpipeBunny", "all"),
    # Rates are inverse times, so this one is the time of a main-loop turn (everything but
    # the drawing and SDL_Flip) over the time of a fill frame, the run's fastest drawing.
    ("main-loop turn, in fill frames", "BM_Fill", "BM_MainLoopTurn", "one"),
    ("  of which SDL_PollEvent + SDL_GetTicks", "BM_Fill", "BM_MainLoopSdlCalls", "one"),
]
FILTER = {"one": "^(BM_Fill|BM_FillReferenceMemset|BM_RenderBunny|BM_LlvmpipeBunny|BM_MainLoopTurn|BM_MainLoopSdlCalls)$",
          "all": "^(BM_RenderBunny|BM_LlvmpipeBunny)$"}


def run_binary(path, threads, min_time):
    env = dict(os.environ)
    if threads == "one":
        env["LP_NUM_THREADS"] = "0"
    else:
        env.pop("LP_NUM_THREADS", None)
    out = subprocess.run([path, "--benchmark_filter=" + FILTER[threads], "--benchmark_format=json",
                          "--benchmark_min_time=%g" % min_time],
                         env=env, cwd=os.path.dirname(path), check=True, capture_output=True, text=True)
    report = json.loads(out.stdout)
    # Frames (or fills) per second: the inverse of the real time per iteration.
    rates = {}
    for b in report["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit("%s: %s: %s" % (path, b["name"], b.get("error_message")))
        seconds = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        rates[b["name"]] = 1.0 / seconds
    return rates, report.get("context", {})


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--min-time", type=float, default=0.3, help="seconds per benchmark and run")
    args = parser.parse_args()

    samples = {}  # (ratio name, profile) -> [ratios]
    fps = {}      # (benchmark, profile, threads) -> [rates]
    context = {}
    for run in range(args.runs):
        for profile, _ in PROFILES:
            path = os.path.abspath(os.path.join(args.build, "run", "benchmarks_" + profile))
            for threads in ("one", "all"):
                rates, context = run_binary(path, threads, args.min_time)
                for name, rate in rates.items():
                    fps.setdefault((name, profile, threads), []).append(rate)
                for label, ours, yardstick, setting in RATIOS:
                    if setting == threads and ours in rates and yardstick in rates:
                        samples.setdefault((label, profile), []).append(rates[ours] / rates[yardstick])
        print("run %d of %d done" % (run + 1, args.runs), file=sys.stderr)

    print("Medians of %d runs; machine: %s, %s logical CPUs, %s MHz; load average at the end %s"
          % (args.runs, cpu_model(), context.get("num_cpus", "?"),
             context.get("mhz_per_cpu", "?"), " ".join("%.1f" % l for l in os.getloadavg())))
    print()
    print("| ratio | %s |" % " | ".join("%s (%s)" % p for p in PROFILES))
    print("|---|" + "---|" * len(PROFILES))
    for label, _, _, _ in RATIOS:
        cells = []
        for profile, _ in PROFILES:
            s = samples.get((label, profile), [])
            cells.append("%.3f (%.3f .. %.3f)" % (statistics.median(s), min(s), max(s)) if s else "-")
        print("| %s | %s |" % (label, " | ".join(cells)))
    print()
    print("Frames per second behind the ratios (medians; for orientation only, they depend on the load):")
    print()
    print("| benchmark | llvmpipe threads | %s |" % " | ".join(p for p, _ in PROFILES))
    print("|---|---|" + "---|" * len(PROFILES))
    for name in ("BM_Fill", "BM_FillReferenceMemset", "BM_RenderBunny", "BM_LlvmpipeBunny", "BM_MainLoopTurn",
                 "BM_MainLoopSdlCalls"):
        for threads in ("one", "all"):
            cells = [fps.get((name, p, threads)) for p, _ in PROFILES]
            if not any(cells):
                continue
            shown = "1" if threads == "one" else "default"  # the process's setting
            print("| %s | %s | %s |" % (name, shown, " | ".join("%.0f" % statistics.median(c) if c else "-" for c in cells)))


if __name__ == "__main__":
    main()
