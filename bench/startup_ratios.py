"""The window rows of bench/ratios.py, measured on the tool's own program (<build>/app/UKeyTool)
on an X server (the one in DISPLAY, else a private Xvfb):

- start-up marks and idle memory against a bare Qt window with a table, a program of its own
  that links Qt Widgets only (bench/startup/bare_window), started in interleaved pairs;
- the main thread's CPU time per key event over storms of plug and pull events, read from
  /proc while each event is waited for until the key box shows it and the main thread is
  quiet again;
- the time a press of Refresh takes until the list is on the screen, against pkcs11-tool
  --list-objects on the same keys.

Both windows carry the bench's probe, a Qt plugin that Qt loads at start
(QT_QPA_GENERIC_PLUGINS): it takes the marks in either process alike. Ratios here are
ours / reference: below 1 is better. The tool takes its single-instance lock in /tmp, so run
the bench where no other UKeyTool runs (or in a private /tmp)."""
import json
import os
import pathlib
import select
import shutil
import statistics
import subprocess
import tempfile
import time

TOOL = "app/UKeyTool"
BARE = "bench/startup/bare_window"
STORE = "bench/startup/startup_store"
UKEYSIM = "sim/cli/ukeysim"
PLUGINS = "bench/startup/plugins"
MODULE = "lib/libQ5P11_ZEDA.so"
WRAPPER = "lib/libp11wrap.so"
SOFTHSM = ["/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so", "/usr/lib/softhsm/libsofthsm2.so"]
SOFTHSM_SCRIPT = pathlib.Path(__file__).parent / "standard" / "softhsm_certs.sh"
CARD_SERVICE = "bench/card/card_service"
# OpenSC shows the OpenPGP card as two tokens, one for each of its user PINs.
CARD_TOKENS = 2
OPENSC = ["/usr/lib/x86_64-linux-gnu/pkcs11/opensc-pkcs11.so", "/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so"]
# A card as the wrapper plays it: its module reads the card at initialisation.
SLOW_INIT_MS = 300
SLOW_CALL_MS = 20
# name, keys, certificates per key
STORES = [("2 keys", 2, 1), ("10 keys x 5 certificates", 10, 5)]
REFRESH_STORES = [("1 key", 1, 1), ("100 keys", 100, 1), ("one key with 500 certificates", 1, 500)]
REFRESH_PRESSES = 5
STORM_EVENTS = 300
# After the key box shows an event, its work is done once the main thread has not run for
# this long.
QUIET_S = 0.03
POLL_S = 0.002
TIMEOUT_S = 120
EXIT_ALREADY_RUNNING = 2
STORM_GOAL_MS = 0.5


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


class Bench:
    """The programs of a build tree and the environment they run in."""

    def __init__(self, root, work, display, tool_root=None):
        self.root = root
        # The tree whose tool (with its simulator) is measured; the reference and the probe
        # come from root either way.
        self.tool_root = tool_root or root
        self.work = work
        self.env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                        XDG_CONFIG_HOME=str(work / "config"), XDG_RUNTIME_DIR=str(work),
                        TMPDIR=str(work), QT_PLUGIN_PATH=str(root / PLUGINS))

    def program(self, rel):
        return str((self.tool_root if rel in (TOOL, UKEYSIM, MODULE) else self.root) / rel)

    def store(self, keys, certs, plugged):
        return subprocess.run([self.program(STORE), str(keys), str(certs), str(plugged)],
                              env=self.env, check=True, capture_output=True,
                              text=True).stdout.strip()

    def probed(self, store, mode, count, **extra):
        env = dict(self.env, UKEYSIM_HOME=store, QT_QPA_GENERIC_PLUGINS=f"ukeyprobe:{mode}",
                   UKEY_PROBE_COUNT=str(count))
        env.update({key: str(value) for key, value in extra.items()})
        return env

    def run_probed(self, command, env):
        """Runs a probed window to its end and returns what the probe wrote."""
        with tempfile.NamedTemporaryFile(suffix=".json", dir=self.work) as out:
            env = dict(env, UKEY_PROBE_OUTPUT=out.name)
            status = subprocess.run(command, env=env, timeout=TIMEOUT_S,
                                    stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL).returncode
            if command[0] == self.program(TOOL) and status == EXIT_ALREADY_RUNNING:
                raise SystemExit("another UKeyTool holds the lock in /tmp; run the bench "
                                 "where none runs (for instance in a private /tmp)")
            if status != 0:
                raise SystemExit(f"{command[0]} ended with {status}")
            return json.load(open(out.name))


def start_once(bench, command, env):
    """Milliseconds from the start of the process to each mark, and memory in MB."""
    start = time.monotonic_ns()
    marks = bench.run_probed(command, env)
    result = {key: (marks[key] - start) / 1e6 for key in ("mapped", "listPainted", "finished")}
    result.update(rss=marks["rssKb"] / 1024, pss=marks["pssKb"] / 1024,
                  cpu=marks["listPaintedCpu"] / 1e6)
    return result


def paired(bench, ours, bare, pairs):
    """Per measure: medians of ours and of the reference, and the median of the pairs'
    ratios. ours and bare are (command, environment). The order within a pair alternates,
    so a drifting load favours neither."""
    samples = []
    for index in range(pairs):
        order = [("ours", ours), ("bare", bare)]
        if index % 2:
            order.reverse()
        runs = {mode: start_once(bench, *run) for mode, run in order}
        samples.append((runs["ours"], runs["bare"]))
    summary = {}
    for key in samples[0][0]:
        summary[key] = (statistics.median(o[key] for o, _ in samples),
                        statistics.median(b[key] for _, b in samples),
                        statistics.median(o[key] / b[key] for o, b in samples))
    return summary


def store_pairs(bench, keys, certs, pairs):
    """The tool on a store of `keys` keys against the bare window with a row a certificate."""
    store = bench.store(keys, certs, keys)
    return paired(bench, ([bench.program(TOOL)], bench.probed(store, "ours", keys)),
                  ([bench.program(BARE), str(keys * certs)],
                   bench.probed(store, "bare", keys * certs)), pairs)


def card_pairs(bench, pairs):
    """The tool on a virtual smart card through pcscd and OpenSC (bench/card/card_service)
    against the bare window; None without the card or OpenSC."""
    service = bench.root / CARD_SERVICE
    module = next((path for path in OPENSC if os.path.exists(path)), None)
    if module is None or not service.exists():
        return None
    card = subprocess.Popen([str(service)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, env=bench.env)
    try:
        socket = card.stdout.readline().strip()
        if not socket:
            return None
        env = dict(bench.probed("", "ours", CARD_TOKENS), PCSCLITE_CSOCK_NAME=socket)
        return paired(bench, ([bench.program(TOOL), "--module", module], env),
                      ([bench.program(BARE), "2"], bench.probed("", "bare", 2)), pairs)
    finally:
        card.stdin.close()
        card.wait()


def slow_token_pairs(bench, pairs):
    """The tool on a slow standard token (SoftHSM2 behind the wrapper playing a card)
    against the bare window; None without SoftHSM2 or the wrapper."""
    module = next((path for path in SOFTHSM if os.path.exists(path)), None)
    wrapper = (bench.root / WRAPPER).resolve()
    if module is None or not wrapper.exists():
        return None
    hsm = bench.work / "softhsm"
    subprocess.run(["sh", str(SOFTHSM_SCRIPT), str(hsm), module, "2"], check=True,
                   stdout=subprocess.DEVNULL)
    env = dict(bench.probed("", "ours", 1), SOFTHSM2_CONF=str(hsm / "softhsm2.conf"),
               UKEY_P11WRAP_MODULE=module, UKEY_P11WRAP_DELAY_INIT_MS=str(SLOW_INIT_MS),
               UKEY_P11WRAP_DELAY_MS=str(SLOW_CALL_MS))
    return paired(bench, ([bench.program(TOOL), "--module", str(wrapper)], env),
                  ([bench.program(BARE), "2"], bench.probed("", "bare", 2)), pairs)


def thread_cpu_ns(pid):
    """CPU time of the process's main thread, in nanoseconds."""
    try:
        with open(f"/proc/{pid}/task/{pid}/schedstat") as stat:
            return int(stat.read().split()[0])
    except FileNotFoundError:
        # Without schedstat: user and system time in clock ticks.
        with open(f"/proc/{pid}/task/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1e9 / os.sysconf("SC_CLK_TCK")


class KeyBoxLines:
    """The probe's reports of the key box: "COUNT TEXT" lines."""

    def __init__(self, fd):
        self.fd = fd
        self.buffer = b""
        self.count = None

    def wait_for(self, count, deadline):
        while self.count != count:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise SystemExit(f"the key box did not show {count} keys")
            chunk = os.read(self.fd, 4096)
            if not chunk:
                raise SystemExit("the tool ended during the storm")
            self.buffer += chunk
            *lines, self.buffer = self.buffer.split(b"\n")
            if lines:
                self.count = int(lines[-1].split(b" ", 1)[0])


def wait_quiet(pid):
    """Waits until the main thread has not run for QUIET_S; returns its CPU time then."""
    last = thread_cpu_ns(pid)
    still_since = time.monotonic()
    while time.monotonic() - still_since < QUIET_S:
        time.sleep(POLL_S)
        now = thread_cpu_ns(pid)
        if now != last:
            last, still_since = now, time.monotonic()
    return last


# Each storm: keys made, how many of them plugged at the start, then the cycle of events
# (plug or pull, key) with the number of keys the box shows after each.
STORMS = [
    ("one key beside a chosen one that stays", 2, 1,
     [("plug", "key1", 2), ("pull", "key1", 1)]),
    ("both keys", 2, 0,
     [("plug", "key0", 1), ("plug", "key1", 2), ("pull", "key0", 1), ("pull", "key1", 0)]),
    # key0 takes slot 1 again when plugged, so it is the first key and chosen each time.
    ("the chosen key beside another", 2, 2,
     [("pull", "key0", 1), ("plug", "key0", 2)]),
]


def storm(bench, keys, plugged, cycle, events):
    """Main-thread milliseconds per event, and the median milliseconds from an event to the
    key box showing it."""
    store = bench.store(keys, 1, plugged)
    read_fd, write_fd = os.pipe()
    env = bench.probed(store, "keys", plugged, UKEY_PROBE_FD=write_fd)
    tool = subprocess.Popen([bench.program(TOOL)], env=env, pass_fds=[write_fd],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    lines = KeyBoxLines(read_fd)
    try:
        lines.wait_for(plugged, time.monotonic() + TIMEOUT_S)
        wait_quiet(tool.pid)
        time.sleep(1)  # the window's own delayed start-up work
        cpu_ns = 0
        latencies = []
        for index in range(events):
            action, key, count = cycle[index % len(cycle)]
            before = wait_quiet(tool.pid)
            started = time.monotonic()
            subprocess.run([bench.program(UKEYSIM), action, key], env=env, check=True,
                           stdout=subprocess.DEVNULL)
            lines.wait_for(count, started + TIMEOUT_S)
            latencies.append((time.monotonic() - started) * 1e3)
            cpu_ns += wait_quiet(tool.pid) - before
        return cpu_ns / events / 1e6, statistics.median(latencies)
    finally:
        tool.terminate()
        tool.wait()
        os.close(read_fd)


def pkcs11_tool_ms(bench, store):
    """Wall time of pkcs11-tool --list-objects over every plugged key (one run a slot)."""
    env = dict(bench.env, UKEYSIM_HOME=store)
    slots = [line.split()[0] for line in subprocess.run(
        [bench.program(UKEYSIM), "slots"], env=env, check=True, capture_output=True,
        text=True).stdout.splitlines() if line.split() and line.split()[0].isdigit()]
    times = []
    for _ in range(REFRESH_PRESSES):
        start = time.monotonic()
        for slot in slots:
            subprocess.run(["pkcs11-tool", "--module", bench.program(MODULE), "--slot", slot,
                            "--list-objects"], env=env, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        times.append((time.monotonic() - start) * 1e3)
    return statistics.median(times)


def refresh(bench, keys, certs):
    """Median milliseconds of a Refresh in the tool and of pkcs11-tool, and the median
    number of repaints of a Refresh."""
    store = bench.store(keys, certs, keys)
    env = bench.probed(store, "refresh", keys, UKEY_PROBE_REFRESHES=REFRESH_PRESSES)
    result = bench.run_probed([bench.program(TOOL)], env)
    return (statistics.median(result["refreshMs"]), pkcs11_tool_ms(bench, store),
            statistics.median(result["repaints"]))


def rows(build_dir, pairs, tool_dir=None):
    """Table rows (measure, ours, reference, ratio, unit); empty without the programs.
    tool_dir: another build tree whose tool is measured against this tree's reference."""
    root = pathlib.Path(build_dir)
    if not all((root / rel).exists() for rel in (TOOL, BARE, STORE, PLUGINS)):
        return []
    work = pathlib.Path(tempfile.mkdtemp(prefix="startup-bench-"))
    server = XServer()
    try:
        bench = Bench(root, work, server.display, tool_dir and pathlib.Path(tool_dir))
        table = []
        results = {}
        for name, keys, certs in STORES:
            results[name] = store_pairs(bench, keys, certs, pairs)
        two, ten = results["2 keys"], results["10 keys x 5 certificates"]
        table.append(("start -> window mapped, 2 keys", *two["mapped"], "ms"))
        table.append(("start -> key list painted, 2 keys", *two["listPainted"], "ms"))
        table.append(("start -> window mapped, 10 keys x 5 certs", *ten["mapped"], "ms"))
        table.append(("start -> key list painted, 10 keys x 5 certs", *ten["listPainted"], "ms"))
        table.append(("start -> whole window finished, 2 keys", *two["finished"], "ms"))
        # CPU time is far less disturbed by other load than the times above.
        table.append(("CPU time to key list painted, 2 keys", *two["cpu"], "ms"))
        table.append(("CPU time to key list painted, 10 keys x 5 certs", *ten["cpu"], "ms"))
        table.append(("resident memory idle (RSS), 2 keys", *two["rss"], "MB"))
        table.append(("resident memory idle (PSS), 2 keys", *two["pss"], "MB"))
        card = card_pairs(bench, pairs)
        if card:
            name = "smart card through pcscd and OpenSC"
            table.append((f"start -> window mapped, {name}", *card["mapped"], "ms"))
            table.append((f"start -> key list painted, {name}", *card["listPainted"], "ms"))
        slow = slow_token_pairs(bench, pairs)
        if slow:
            name = f"slow token ({SLOW_INIT_MS} ms to start, {SLOW_CALL_MS} ms a call)"
            table.append((f"start -> window mapped, {name}", *slow["mapped"], "ms"))
            table.append((f"start -> key list painted, {name}", *slow["listPainted"], "ms"))
        for name, keys, plugged, cycle in STORMS:
            cpu, latency = storm(bench, keys, plugged, cycle, STORM_EVENTS)
            # Against the goal, the table's only reference for it.
            table.append((f"main-thread CPU per plug/pull: {name}", cpu, STORM_GOAL_MS,
                          cpu / STORM_GOAL_MS, "ms"))
            table.append((f"plug/pull -> key box shows it: {name}", latency, None, None, "ms"))
        for name, keys, certs in REFRESH_STORES:
            ours, tool, repaints = refresh(bench, keys, certs)
            table.append((f"Refresh, {name} (pkcs11-tool --list-objects)", ours, tool,
                          ours / tool, "ms"))
            table.append((f"repaints per Refresh, {name}", repaints, None, None, ""))
        return table
    finally:
        server.close()
        shutil.rmtree(work, ignore_errors=True)


def print_rows(table):
    print("# the tool's window (ratio = ours / reference, lower is better)")
    print(f"{'measure':64} {'ours':>10} {'reference':>10} {'ratio':>7}")
    for measure, ours, ref, ratio, unit in table:
        ref_text = f"{ref:7.1f} {unit}" if ref is not None else ""
        ratio_text = f"{ratio:6.2f}x" if ratio is not None else ""
        print(f"{measure:64} {ours:7.2f} {unit:2} {ref_text:>10} {ratio_text:>7}")
    print()


if __name__ == "__main__":
    import argparse

    parser = argparse.ArgumentParser(description="The window rows of ratios.py alone.")
    parser.add_argument("build_dir")
    parser.add_argument("--pairs", type=int, default=7)
    parser.add_argument("--tool", metavar="BUILD_DIR",
                        help="measure the tool of another build tree (an earlier commit)")
    arguments = parser.parse_args()
    print_rows(rows(arguments.build_dir, arguments.pairs, arguments.tool))
