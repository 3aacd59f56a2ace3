#!/usr/bin/env python3
"""Runs the benchmark programs of a build tree and prints speed ratios of our code against
the reference it is measured with, then the window rows of startup_ratios.py (start-up,
memory, plug and pull, Refresh), measured on the tool's own program.

Benchmarks come in pairs whose names differ by one of the substitutions in PAIRS (ours,
reference), with the same arguments. Benchmarks that run on real or manual time are compared
on that time, the others on CPU time. A ratio above 1 means ours is faster.

Usage: bench/ratios.py BUILD_DIR [--repetitions N] [--startup-pairs N]
"""
import argparse
import json
import pathlib
import re
import subprocess
import sys
import tempfile

import module_calls
import startup_ratios

PROGRAMS = ["bench/wex/wex_bench", "bench/cert/cert_bench", "bench/token/token_bench",
            "bench/keyops/keyops_bench", "bench/keyops/ops_bench",
            "bench/standard/standard_bench"]
PAIRS = [("<WexMap>", "<StdMap>"), ("Wex/", "Std/"),
         ("BM_ASN1_TIME_get", "BM_OpenSSL_ASN1_TIME_to_tm_timegm"),
         ("BM_LoadTokenList_ZEDA", "BM_Pkcs11ToolListObjects"),
         ("_TokenService", "_Pkcs11Tool"), ("_KeyModel", "_Pkcs11Tool"),
         ("BM_ClearOneByOne", "BM_Pkcs11ToolDeleteObjects"),
         ("BM_ClearInRequests", "BM_Pkcs11ToolDeleteObjects")]


def run(program, repetitions):
    # The programs may print traces of their own, so the results go to a file.
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(
            [str(program), f"--benchmark_out={out.name}", "--benchmark_out_format=json",
             f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true"],
            check=True, capture_output=True, text=True)
        results = json.load(open(out.name))
    times = {}
    for bench in results["benchmarks"]:
        if bench.get("aggregate_name", "median") == "median":
            name = bench.get("run_name", re.sub(r"_median$", "", bench["name"]))
            wall = "/real_time" in name or "/manual_time" in name
            times[name] = bench["real_time" if wall else "cpu_time"]
    return times


def ratios(times):
    rows = []
    for name, ours in sorted(times.items()):
        for mine, ref in PAIRS:
            other = name.replace(mine, ref)
            if mine in name and other in times and ours > 0:
                rows.append((name, ours, times[other], times[other] / ours))
                break
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--startup-pairs", type=int, default=7)
    args = parser.parse_args()
    root = pathlib.Path(args.build_dir)
    found = False
    for rel in PROGRAMS:
        program = root / rel
        if not program.exists():
            continue
        found = True
        print(f"# {rel}")
        print(f"{'benchmark':52} {'ours':>12} {'reference':>12} {'speed-up':>9}")
        for label, ours, ref, ratio in ratios(run(program, args.repetitions)):
            print(f"{label:52} {ours:12.1f} {ref:12.1f} {ratio:8.2f}x")
        print()
    calls = module_calls.rows(root)
    if calls:
        found = True
        module_calls.print_rows(calls)
    startup = startup_ratios.rows(root, args.startup_pairs)
    if startup:
        found = True
        startup_ratios.print_rows(startup)
    if not found:
        sys.exit(f"no benchmark programs under {root}; build them first")


if __name__ == "__main__":
    main()
