#!/usr/bin/env python3
"""Runs the benchmark programs of a build tree and prints speed ratios of our code against
the reference it is measured with.

Benchmarks come in pairs named BM_<What><Ours> and BM_<What><Reference> with the same
arguments, for the suffix pairs listed in PAIRS. A ratio above 1 means ours is faster.

Usage: bench/ratios.py BUILD_DIR [--repetitions N]
"""
import argparse
import json
import pathlib
import re
import subprocess
import sys

PROGRAMS = ["bench/wex/wex_bench", "bench/cert/cert_bench", "bench/token/token_bench",
            "bench/sim/sim_bench"]
PAIRS = [("Wex", "Std"), ("Ours", "OpenSsl"), ("Ours", "Reference")]


def run(program, repetitions):
    out = subprocess.run(
        [str(program), "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    times = {}
    for bench in json.loads(out)["benchmarks"]:
        if bench.get("aggregate_name", "median") == "median":
            name = re.sub(r"_median$", "", bench["run_name"] if "run_name" in bench else bench["name"])
            times[name] = bench["cpu_time"]
    return times


def ratios(times):
    rows = []
    for name, ours in sorted(times.items()):
        base, _, args = name.partition("/")
        for mine, ref in PAIRS:
            if base.endswith(mine):
                other = base[: -len(mine)] + ref + ("/" + args if args else "")
                if other in times and ours > 0:
                    rows.append((base[: -len(mine)] + ("/" + args if args else ""), ours,
                                 times[other], times[other] / ours))
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--repetitions", type=int, default=3)
    args = parser.parse_args()
    root = pathlib.Path(args.build_dir)
    found = False
    for rel in PROGRAMS:
        program = root / rel
        if not program.exists():
            continue
        found = True
        print(f"# {rel}")
        print(f"{'benchmark':44} {'ours (ns)':>12} {'reference (ns)':>15} {'speed-up':>9}")
        for label, ours, ref, ratio in ratios(run(program, args.repetitions)):
            print(f"{label:44} {ours:12.1f} {ref:15.1f} {ratio:8.2f}x")
        print()
    if not found:
        sys.exit(f"no benchmark programs under {root}; build them first")


if __name__ == "__main__":
    main()
