"""The start-up, memory and hot-plug rows of bench/ratios.py: the tool's window against a bare
Qt window with a table (bench/startup/startup_bench), started in interleaved pairs on an X
server (the one in DISPLAY, else a private Xvfb), and the main thread's CPU time per key
event over a storm of plug and pull events. Ratios here are ours / reference: below 1 is
better."""
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import tempfile
import time

PROGRAM = "bench/startup/startup_bench"
# name, keys, certificates per key
STORES = [("2 keys", 2, 1), ("10 keys x 5 certificates", 10, 5)]
STORM_EVENTS = 1000
TIMEOUT_S = 120


class XServer:
    """The X server of DISPLAY, or a private Xvfb for the life of the object."""

    def __init__(self):
        self.process = None
        self.display = os.environ.get("DISPLAY")
        if self.display:
            return
        read_fd, write_fd = os.pipe()
        # A desktop's X server stays up between clients. Without -noreset, Xvfb starts over
        # whenever its last client leaves and compiles its keymap again, and the next start
        # waits about 10 ms for that, or not, depending on how soon it comes.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1400x1000x24",
             "-nolisten", "tcp", "-noreset"], pass_fds=[write_fd], stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            self.display = ":" + pipe.readline().strip()

    def close(self):
        if self.process:
            self.process.terminate()
            self.process.wait()


def start_once(program, env, mode, count):
    """Milliseconds from the start of the process to each mark, and memory in MB."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        start = time.monotonic_ns()
        subprocess.run([str(program), mode, str(count), out.name], env=env, check=True,
                       timeout=TIMEOUT_S, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        marks = json.load(open(out.name))
    result = {key: (marks[key] - start) / 1e6 for key in ("mapped", "listPainted", "finished")}
    result.update(rss=marks["rssKb"] / 1024, pss=marks["pssKb"] / 1024,
                  cpu=marks["listPaintedCpu"] / 1e6)
    return result


def paired(program, env, keys, rows, pairs):
    """Per measure: medians of ours and of the reference, and the median of the pairs'
    ratios. The order within a pair alternates, so a drifting load favours neither."""
    samples = []
    for index in range(pairs):
        order = [("ours", keys), ("bare", rows)]
        if index % 2:
            order.reverse()
        runs = {mode: start_once(program, env, mode, count) for mode, count in order}
        samples.append((runs["ours"], runs["bare"]))
    summary = {}
    for key in samples[0][0]:
        summary[key] = (statistics.median(o[key] for o, _ in samples),
                        statistics.median(b[key] for _, b in samples),
                        statistics.median(o[key] / b[key] for o, b in samples))
    return summary


def rows(build_dir, pairs):
    """Table rows (measure, ours, reference, ratio, unit); empty without the program."""
    root = pathlib.Path(build_dir)
    program = root / PROGRAM
    if not program.exists():
        return []
    work = pathlib.Path(tempfile.mkdtemp(prefix="startup-bench-"))
    server = XServer()
    try:
        env = dict(os.environ, DISPLAY=server.display, QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=str(work / "config"), XDG_RUNTIME_DIR=str(work),
                   TMPDIR=str(work))
        table = []
        results = {}
        for name, keys, certs in STORES:
            store = subprocess.run([str(program), "prepare", str(keys), str(certs)], env=env,
                                   check=True, capture_output=True, text=True).stdout.strip()
            results[name] = paired(program, dict(env, UKEYSIM_HOME=store), keys, keys * certs,
                                   pairs)
        two, ten = results["2 keys"], results["10 keys x 5 certificates"]
        table.append(("start -> window mapped, 2 keys", *two["mapped"], "ms"))
        table.append(("start -> key list painted, 2 keys", *two["listPainted"], "ms"))
        table.append(("start -> key list painted, 10 keys x 5 certs", *ten["listPainted"], "ms"))
        table.append(("start -> whole window finished, 2 keys", *two["finished"], "ms"))
        # CPU time is far less disturbed by other load than the times above.
        table.append(("CPU time to key list painted, 2 keys", *two["cpu"], "ms"))
        table.append(("CPU time to key list painted, 10 keys x 5 certs", *ten["cpu"], "ms"))
        table.append(("resident memory idle (RSS), 2 keys", *two["rss"], "MB"))
        table.append(("resident memory idle (PSS), 2 keys", *two["pss"], "MB"))
        with tempfile.NamedTemporaryFile(suffix=".json") as out:
            subprocess.run([str(program), "storm", str(STORM_EVENTS), out.name], env=env,
                           check=True, timeout=TIMEOUT_S * 10, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            cpu = json.load(open(out.name))["cpuMsPerEvent"]
        table.append((f"main-thread CPU per plug/pull event ({STORM_EVENTS})", cpu, None, None,
                      "ms"))
        return table
    finally:
        server.close()
        shutil.rmtree(work, ignore_errors=True)


def print_rows(table):
    print(f"# {PROGRAM} (ratio = ours / reference, lower is better)")
    print(f"{'measure':52} {'ours':>10} {'reference':>10} {'ratio':>7}")
    for measure, ours, ref, ratio, unit in table:
        ref_text = f"{ref:7.1f} {unit}" if ref is not None else ""
        ratio_text = f"{ratio:6.2f}x" if ratio is not None else ""
        print(f"{measure:52} {ours:7.1f} {unit} {ref_text:>10} {ratio_text:>7}")
    print()


if __name__ == "__main__":
    import argparse

    parser = argparse.ArgumentParser(description="The start-up rows of ratios.py alone.")
    parser.add_argument("build_dir")
    parser.add_argument("--pairs", type=int, default=7)
    arguments = parser.parse_args()
    print_rows(rows(arguments.build_dir, arguments.pairs))
