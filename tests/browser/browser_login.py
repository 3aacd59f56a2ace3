#!/usr/bin/env python3
"""Logs in with a simulated key to a local TLS server in a real browser, as a user would.

Makes a client CA and a key holding one certificate from it (RSA or EC), lets the tool's
browser set-up register the module, starts s_server on 127.0.0.1 asking for a client
certificate, then starts the browser (not headless: a headless browser cannot ask for a
PIN) under a private Xvfb with a fresh profile, opens the page through the browser's remote
control, types the PIN into the browser's own PIN window, takes the certificate chooser's
choice, and reads the page: s_server's -www page names the client certificate it received.
A second PIN window in one login is a failure. Every wait is bounded; every request stays
on loopback.

Usage: browser_login.py --tool UKEYTOOL --ukeysim UKEYSIM
                        --browser chromium|firefox|tstclnt --tls 1.2|1.3
                        [--key rsa|ec] [--runs N]
Prints one line per login and "N passed, N failed"; exits 1 when a login failed."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

# No compiled copy of the helper beside it in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webdriver import DevTools, Marionette  # noqa: E402

PIN = "246810"
SUBJECT = "UKey Browser Login"
LOGIN_SECONDS = int(os.environ.get("BROWSER_LOGIN_SECONDS", "45"))
# The window each browser asks for the token's PIN in, and its main window: both ask for the
# certificate inside the main window, with the dialog's OK button focused.
PIN_WINDOWS = {"chromium": "^Unlock Security Device$", "firefox": "^Password Required"}
MAIN_WINDOWS = {"chromium": " - Chromium$", "firefox": "Mozilla Firefox$"}
# Seconds of a page still loading, with no PIN window open, before Return goes to the
# certificate chooser; at most this many times.
CHOOSER_WAIT = 1.5
CHOOSER_RETURNS = 20
FIREFOX_PREFS = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.aboutwelcome.enabled": False,
    "browser.startup.page": 0,
    "browser.newtabpage.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "app.update.enabled": False,
    "app.normandy.enabled": False,
    "extensions.update.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "network.dns.disablePrefetch": True,
    "network.prefetch-next": False,
    "network.trr.mode": 5,
    "security.OCSP.enabled": 0,
    "security.remote_settings.crlite_filters.enabled": False,
    "services.settings.server": "http://127.0.0.1:1/",
    "security.default_personal_cert": "Ask Every Time",
    # Whatever is not loopback goes to a closed port on loopback.
    "network.proxy.type": 1,
    "network.proxy.http": "127.0.0.1", "network.proxy.http_port": 1,
    "network.proxy.ssl": "127.0.0.1", "network.proxy.ssl_port": 1,
    "network.proxy.allow_hijacking_localhost": False,
}


def run(command, env, **kwargs):
    return subprocess.run(command, env=env, check=True, capture_output=True, text=True,
                          timeout=60, **kwargs)


def wait_for(predicate, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


class Fixture:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.home = os.path.join(work, "home")
        store = os.path.join(work, "store")
        os.makedirs(self.home)
        os.makedirs(store, mode=0o700)
        self.env = dict(os.environ, HOME=self.home, UKEYSIM_HOME=store,
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                        NO_AT_BRIDGE="1")
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.processes = []

    def file(self, name):
        return os.path.join(self.work, name)

    def make_certificates(self):
        o = ["openssl"]
        run(o + ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.file("ca.key"),
                 "-out", self.file("ca.pem"), "-subj", "/CN=UKey Test Client CA", "-days", "2",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign"], self.env)
        run(o + ["req", "-x509", "-newkey", "rsa:2048", "-nodes",
                 "-keyout", self.file("server.key"), "-out", self.file("server.pem"),
                 "-subj", "/CN=127.0.0.1", "-days", "2",
                 "-addext", "subjectAltName=IP:127.0.0.1"], self.env)
        key = ["-newkey", "rsa:2048"] if self.args.key == "rsa" else [
            "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"]
        run(o + ["req"] + key + ["-nodes", "-keyout", self.file("client.key"),
                                 "-out", self.file("client.csr"), "-subj", f"/CN={SUBJECT}"],
            self.env)
        with open(self.file("client.ext"), "w") as ext:
            ext.write("extendedKeyUsage=clientAuth\nkeyUsage=critical,digitalSignature\n")
        run(o + ["x509", "-req", "-in", self.file("client.csr"), "-CA", self.file("ca.pem"),
                 "-CAkey", self.file("ca.key"), "-CAcreateserial", "-days", "2",
                 "-out", self.file("client.pem"), "-extfile", self.file("client.ext")], self.env)

    def make_key(self):
        ukeysim = self.args.ukeysim
        run([ukeysim, "create", "login", "--label", "Login key", "--pin", "--plug"], self.env,
            input=PIN + "\n")
        run([ukeysim, "import", "login", "--container", "login", "--file",
             self.file("client.pem"), "--key-file", self.file("client.key")], self.env)

    def make_firefox_profile(self):
        folder = os.path.join(self.home, ".mozilla", "firefox")
        os.makedirs(os.path.join(folder, "login.default"))
        with open(os.path.join(folder, "profiles.ini"), "w") as ini:
            ini.write("[Profile0]\nName=login\nIsRelative=1\nPath=login.default\nDefault=1\n")
        return os.path.join(folder, "login.default")

    def set_up_browsers(self):
        tool = self.args.tool
        result = subprocess.run([tool, "--setup-browsers"], env=self.env, capture_output=True,
                                text=True, timeout=60)
        print(result.stdout, end="")
        if result.returncode != 0:
            raise RuntimeError(f"the browser set-up failed ({result.returncode}): "
                               f"{result.stderr}")

    def start(self, command, **kwargs):
        process = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def start_xvfb(self):
        read, write = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x900x24",
                    "-nolisten", "tcp", "-noreset"], pass_fds=(write,))
        os.close(write)
        with os.fdopen(read) as display:
            number = display.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number

    def start_server(self):
        # s_server takes a free port itself and names it: a port chosen here could be taken
        # by another test's server before this one binds it.
        log = open(self.file("server.log"), "w")
        self.processes.append(subprocess.Popen(
            ["openssl", "s_server", "-accept", "127.0.0.1:0",
             "-cert", self.file("server.pem"), "-key", self.file("server.key"),
             "-CAfile", self.file("ca.pem"), "-Verify", "1", "-www",
             "-tls1_2" if self.args.tls == "1.2" else "-tls1_3"],
            env=self.env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True))
        port = wait_for(lambda: accepting_port(self.file("server.log")), 10)
        if not port:
            raise RuntimeError("s_server did not start")
        return f"https://127.0.0.1:{port}/"

    def stop(self, process):
        if process.poll() is None:
            os.killpg(process.pid, 15)
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, 9)
                process.wait()

    def stop_all(self):
        for process in reversed(self.processes):
            self.stop(process)


def accepting_port(log):
    with open(log) as lines:
        for line in lines:
            if line.startswith("ACCEPT ") and ":" in line:
                return line.strip().rsplit(":", 1)[1]
    return None


def note(what):
    if os.environ.get("BROWSER_LOGIN_VERBOSE"):
        print(f"  {time.monotonic():.1f} {what}", flush=True)


def windows(env, pattern):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], env=env,
                           capture_output=True, text=True, timeout=10)
    return found.stdout.split()


def keys(env, window, *words):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, timeout=10,
                   capture_output=True)
    for word in words:
        command = ["key", word] if word == "Return" else ["type", "--delay", "30", word]
        subprocess.run(["xdotool"] + command, env=env, timeout=20, check=True)


class Browser:
    """One browser process with a fresh profile, driven through its remote control."""

    def __init__(self, fixture, run_index):
        self.fixture = fixture
        self.name = fixture.args.browser
        self.quiet_since = time.monotonic()
        self.chooser_returns = 0
        self._reading = None
        profile = fixture.file(f"profile-{run_index}")
        if self.name == "chromium":
            self._start_chromium(profile)
        else:
            self._start_firefox()

    def _start_chromium(self, profile):
        flags = ["--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--no-default-browser-check", "--disable-extensions",
                 "--disable-default-apps", "--ignore-certificate-errors",
                 "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                 "--proxy-server=http://127.0.0.1:1", "--password-store=basic",
                 f"--user-data-dir={profile}", "--remote-debugging-port=0",
                 "--window-size=1200,850"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        # A page of its own rather than about:blank, where the address bar would take the
        # focus and the Return meant for the certificate chooser.
        self.process = self.fixture.start(["chromium"] + flags + ["data:text/html,ready"])
        port_file = os.path.join(profile, "DevToolsActivePort")
        if not wait_for(lambda: os.path.exists(port_file) and open(port_file).readline(), 30):
            raise RuntimeError("Chromium gave no DevTools port")
        port = int(open(port_file).readline())
        self.control = wait_for(lambda: attempt(lambda: DevTools(port, 10)), 20)
        if not self.control:
            raise RuntimeError("no DevTools page")

    def _start_firefox(self):
        profile = os.path.join(self.fixture.home, ".mozilla", "firefox", "login.default")
        # Port 0: Marionette takes a free one and names it in the profile.
        port_file = os.path.join(profile, "MarionetteActivePort")
        if os.path.exists(port_file):
            os.remove(port_file)
        with open(os.path.join(profile, "user.js"), "w") as prefs:
            for name, value in dict(FIREFOX_PREFS, **{"marionette.port": 0}).items():
                text = ("true" if value else "false") if isinstance(value, bool) else (
                    str(value) if isinstance(value, int) else f'"{value}"')
                prefs.write(f'user_pref("{name}", {text});\n')
        self.process = self.fixture.start(["firefox-esr", "--marionette", "--no-remote",
                                           "--profile", profile, "data:text/html,ready"])
        if not wait_for(lambda: os.path.exists(port_file) and open(port_file).readline(), 40):
            raise RuntimeError("Firefox gave no Marionette port")
        port = int(open(port_file).readline())
        self.control = wait_for(lambda: attempt(lambda: Marionette(port, 10)), 40, 0.25)
        if not self.control:
            raise RuntimeError("no Marionette session")

    def open(self, url):
        self.quiet_since = time.monotonic()
        # Neither answers before the page has loaded; the PIN is asked for meanwhile.
        if self.name == "chromium":
            self.control.send("Page.navigate", {"url": url})
        else:
            self.control.send("WebDriver:Navigate", {"url": url})

    def text(self):
        """The page's text, or None while the browser does not answer at once (a page
        that is loading does not)."""
        script = "document.body ? document.body.innerText : ''"
        if self._reading is None:
            self._reading = (self.control.send("Runtime.evaluate",
                                               {"expression": script, "returnByValue": True})
                             if self.name == "chromium" else
                             self.control.send("WebDriver:ExecuteScript",
                                               {"script": "return " + script, "args": []}))
        result = self.control.answer(self._reading, 0.1)
        if result is None:
            return None
        self._reading = None
        value = result.get("result", {}) if self.name == "chromium" else result
        return value.get("value") or ""

    def close(self):
        self.control.close()
        self.fixture.stop(self.process)


def attempt(action):
    try:
        return action()
    except (OSError, ValueError, KeyError, IndexError, RuntimeError):
        return None


def login(fixture, url, run_index):
    """One login; returns None on success, else why it failed."""
    note("starting")
    browser = Browser(fixture, run_index)
    try:
        note("opening the page")
        browser.open(url)
        env, name = fixture.env, fixture.args.browser
        pin_windows, seen = 0, set()
        deadline = time.monotonic() + LOGIN_SECONDS
        while time.monotonic() < deadline:
            for window in windows(env, PIN_WINDOWS[name]):
                if window in seen:
                    continue
                seen.add(window)
                pin_windows += 1
                if pin_windows > 1:
                    return "a second PIN window opened"
                note("PIN window")
                keys(env, window, PIN, "Return")
            answer_chooser(browser)
            page = attempt(browser.text) or ""
            if "Ciphers common between" in page or "no client certificate" in page:
                return check_page(page, fixture.args.tls, pin_windows)
            if "ERR_" in page or "Secure Connection Failed" in page:
                return "the browser shows an error: " + page.strip().splitlines()[0][:200]
            time.sleep(0.2)
        return (f"no page after {LOGIN_SECONDS} s (PIN windows: {pin_windows}, "
                f"page: {page.strip()[:80]!r})")
    finally:
        if os.environ.get("BROWSER_LOGIN_SHOTS"):
            subprocess.run(["import", "-window", "root",
                            os.path.join(os.environ["BROWSER_LOGIN_SHOTS"], f"login-{run_index}.png")],
                           env=fixture.env, capture_output=True, timeout=20)
        browser.close()


def answer_chooser(browser):
    """Presses Return in the certificate chooser when one is there."""
    env, name = browser.fixture.env, browser.name
    now = time.monotonic()
    if windows(env, PIN_WINDOWS[name]):
        browser.quiet_since = now
        return
    if now - browser.quiet_since >= CHOOSER_WAIT and browser.chooser_returns < CHOOSER_RETURNS:
        main = windows(env, MAIN_WINDOWS[name])
        if main:
            note("Return to the chooser")
            keys(env, main[0], "Return")
            browser.chooser_returns += 1
            browser.quiet_since = now


def check_page(page, tls, pin_windows):
    if "no client certificate available" in page or "Client certificate" not in page:
        return "the server received no client certificate"
    if f"CN = {SUBJECT}" not in page and f"CN={SUBJECT}" not in page:
        return "the server received another certificate"
    if f"TLSv{tls}" not in page:
        return f"the connection was not TLS {tls}"
    if pin_windows != 1:
        return f"{pin_windows} PIN windows"
    return None


def tstclnt_login(fixture, url):
    """NSS's tstclnt with the Chromium database the set-up wrote; returns None on success,
    else why it failed."""
    port = url.rsplit(":", 1)[1].strip("/")
    versions = f"tls{fixture.args.tls}:tls{fixture.args.tls}"
    client = subprocess.Popen(
        ["tstclnt", "-h", "127.0.0.1", "-p", port, "-o", "-V", versions,
         "-d", "sql:" + os.path.join(fixture.home, ".pki", "nssdb"), "-n", "Login key:cert",
         "-w", PIN], env=fixture.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL, text=True)
    client.stdin.write("GET / HTTP/1.0\r\n\r\n")
    client.stdin.close()
    # tstclnt stays after the page: read up to the page's end, within a time.
    page, timer = "", threading.Timer(30, client.kill)
    timer.start()
    for line in client.stdout:
        page += line
        if "</BODY>" in line:
            break
    timer.cancel()
    client.kill()
    client.wait()
    if "Ciphers common between" not in page:
        return "no page"
    return check_page(page, fixture.args.tls, 1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True, help="the tool's program, UKeyTool")
    parser.add_argument("--ukeysim", required=True)
    parser.add_argument("--browser", choices=["chromium", "firefox", "tstclnt"],
                        required=True)
    parser.add_argument("--tls", choices=["1.2", "1.3"], required=True)
    parser.add_argument("--key", choices=["rsa", "ec"], default="rsa")
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()
    args.tool, args.ukeysim = os.path.abspath(args.tool), os.path.abspath(args.ukeysim)
    work = tempfile.mkdtemp(prefix="browser-login-")
    fixture = Fixture(args, work)
    passed = failed = 0
    try:
        fixture.make_certificates()
        fixture.make_key()
        if args.browser == "firefox":
            fixture.make_firefox_profile()
        fixture.set_up_browsers()
        url = fixture.start_server()
        if args.browser in ("chromium", "firefox"):
            fixture.start_xvfb()
        for index in range(args.runs):
            started = time.monotonic()
            why = (login(fixture, url, index) if args.browser in ("chromium", "firefox")
                   else tstclnt_login(fixture, url))
            took = time.monotonic() - started
            what = f"{args.browser} TLS {args.tls} {args.key} login {index + 1}"
            if why is None:
                passed += 1
                print(f"{what}: client certificate received ({took:.1f} s)")
            else:
                failed += 1
                print(f"{what}: FAILED: {why} ({took:.1f} s)")
    finally:
        fixture.stop_all()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
