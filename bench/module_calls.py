"""The module calls a start and a full reload of the key list make on a standard token
(SoftHSM2 holding CERTIFICATES certificates with their key pairs), against pkcs11-tool
--list-objects reading the same token, both through the call-counting wrapper
(tests/p11wrap, UKEY_P11WRAP_COUNTS) and both counted from the module's load to its unload.
Ratios are ours / pkcs11-tool: at most 1 is the goal."""
import os
import pathlib
import shutil
import subprocess
import tempfile

PROGRAM = "bench/standard/reload_calls"
WRAPPER = "lib/libp11wrap.so"
SCRIPT = pathlib.Path(__file__).parent / "standard" / "softhsm_certs.sh"
SOFTHSM = ["/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so", "/usr/lib/softhsm/libsofthsm2.so"]
CERTIFICATES = 20


def counted(command, env, counts):
    """Per function: (calls, calls on the main thread, longest main-thread call in ms)."""
    subprocess.run(command, env=dict(env, UKEY_P11WRAP_COUNTS=str(counts)), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    table = {}
    for line in counts.read_text().splitlines():
        name, calls, main, longest = line.split()
        table[name] = (int(calls), int(main), float(longest))
    return table


def rows(build_dir):
    """Table rows (measure, ours, reference, ratio); empty without the programs."""
    root = pathlib.Path(build_dir)
    module = next((path for path in SOFTHSM if os.path.exists(path)), None)
    if module is None or not (root / PROGRAM).exists() or not (root / WRAPPER).exists():
        return []
    work = pathlib.Path(tempfile.mkdtemp(prefix="module-calls-"))
    try:
        subprocess.run(["sh", str(SCRIPT), str(work), module, str(CERTIFICATES)], check=True,
                       stdout=subprocess.DEVNULL)
        env = dict(os.environ, SOFTHSM2_CONF=str(work / "softhsm2.conf"),
                   UKEY_P11WRAP_MODULE=module)
        wrapper = str((root / WRAPPER).resolve())
        ours = counted([str(root / PROGRAM), wrapper], env, work / "ours.txt")
        tool = counted(["pkcs11-tool", "--module", wrapper, "--token-label", "bench",
                        "--list-objects"], env, work / "tool.txt")
        table = []
        total = (sum(c[0] for c in ours.values()), sum(c[0] for c in tool.values()))
        table.append((f"module calls: start + reload, {CERTIFICATES} certificates", *total,
                      total[0] / total[1]))
        for name in sorted(set(ours) | set(tool)):
            mine, theirs = ours.get(name, (0, 0, 0))[0], tool.get(name, (0, 0, 0))[0]
            table.append((f"  {name}", mine, theirs, mine / theirs if theirs else None))
        return table
    finally:
        shutil.rmtree(work, ignore_errors=True)


def print_rows(table):
    print("# module calls (ratio = ours / pkcs11-tool --list-objects, at most 1 is the goal)")
    print(f"{'measure':52} {'ours':>8} {'pkcs11-tool':>12} {'ratio':>7}")
    for measure, ours, ref, ratio in table:
        ratio_text = f"{ratio:6.2f}x" if ratio is not None else ""
        print(f"{measure:52} {ours:8d} {ref:12d} {ratio_text:>7}")
    print()


if __name__ == "__main__":
    import argparse

    parser = argparse.ArgumentParser(description="The module call rows of ratios.py alone.")
    parser.add_argument("build_dir")
    print_rows(rows(parser.parse_args().build_dir))
