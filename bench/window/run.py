#!/usr/bin/env python3
"""The running stopwatch as the X server sees it: TOCALIS, a bare Qt label and the peer.

Each program runs alone on a private Xvfb (no window manager), started by xprobe, which
counts frames as DAMAGE events on its main window. After start-up the stopwatch is started
by a key sent through XTest, screenshots read back from the server prove that its digits
move, and then, over a window of N seconds, the figures are taken from /proc: CPU time of
the program and of the X server (every thread, from schedstat), their context switches
(wakeups), the frames, and at the end the program's peak RSS. Start to first paint is from
the exec to the first damage of the main window. A short window before the key gives the
idle figures, the X server's included. Programs are interleaved round by round and the
medians reported, with the ratios and each goal met or not; bench/window/startup.py then
shows where the start-up's milliseconds go.

TOCALIS is the real TOCALIS.EXE of <build>/disk, run from a temporary copy of the disk with
the platform's programs and library beside it, as installed, so no settings file of the
build is touched. The peer is Debian's kronometer; its row is skipped, with a line saying
so, when it is not installed. Nothing here fails on speed.

Usage: run.py [--build DIR] [--rounds 3] [--seconds 10] [--idle 4]
              [--tocalis NAME=[BUILD][,VAR=VALUE...] ...] [--no-peer] [--shots DIR]
              [--callgrind DIR]
"""
import argparse
import contextlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TICK = os.sysconf("SC_CLK_TCK")


# --- /proc -----------------------------------------------------------------------------

def tasks(pid):
    try:
        return os.listdir(f"/proc/{pid}/task")
    except OSError:
        return []


def cpu_seconds(pid):
    """Run time of every live thread, in seconds (nanoseconds in schedstat)."""
    total = 0
    for tid in tasks(pid):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total / 1e9


def user_system(pid):
    """User and system CPU seconds of the whole process, dead threads included."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rpartition(")")[2].split()
        return int(fields[11]) / TICK, int(fields[12]) / TICK
    except OSError:
        return 0.0, 0.0


def switches(pid):
    """Voluntary and involuntary context switches of every live thread."""
    total = 0
    for tid in tasks(pid):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if "ctxt_switches:" in line:
                        total += int(line.split()[-1])
        except OSError:
            pass
    return total


def status_kb(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


# --- the X server and the probe ----------------------------------------------------------

# Large enough for the widest window measured and its height.
SCREEN = "3900x2500x24"


class Xvfb:
    def __init__(self, wrapper=None):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            (wrapper or []) + ["Xvfb", "-displayfd", str(w), "-screen", "0", SCREEN,
                               "-nolisten", "tcp", "-noreset"],
            pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        with os.fdopen(r, "rb") as f:
            while not number.endswith(b"\n"):
                c = f.read(1)
                if not c:
                    raise RuntimeError("Xvfb did not start")
                number += c
        self.display = ":" + number.decode().strip()

    def close(self):
        self.proc.terminate()
        self.proc.wait()


class Probe:
    def __init__(self, probe, argv, cwd, env):
        self.proc = subprocess.Popen([probe] + argv, cwd=cwd, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True, bufsize=1)
        first = self.proc.stdout.readline().split()
        if not first or first[0] != "pid":
            raise RuntimeError("xprobe did not start the program")
        self.pid = int(first[1])

    def ask(self, line):
        self.proc.stdin.write(line + "\n")
        return self.proc.stdout.readline().split()

    def close(self):
        try:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.flush()
        except OSError:
            pass
        self.proc.wait(timeout=10)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # "P6\n<w> <h>\n255\n" then the pixels
    head, _, rest = data.partition(b"\n")
    size, _, rest = rest.partition(b"\n")
    _, _, pixels = rest.partition(b"\n")
    w, h = map(int, size.split())
    return w, h, pixels


# --- the programs ------------------------------------------------------------------------

class Program:
    def __init__(self, name, argv, key, prepare=None, extra_env=None, paints=True):
        self.name, self.argv, self.key = name, argv, key
        self.prepare, self.extra_env, self.paints = prepare, extra_env or {}, paints


def tocalis(name, build, extra_env=None):
    disk = os.path.join(build, "disk")
    platform = os.path.join(build, "platform")

    def prepare(tmp):
        home = os.path.join(tmp, "TOCALIS")
        shutil.copytree(disk, home)
        for f in ("PROGMAN", "WINHELP", "mmsystem.so"):
            if os.path.exists(os.path.join(platform, f)):
                shutil.copy2(os.path.join(platform, f), home)
        return home, [os.path.join(home, "TOCALIS.EXE")]

    return Program(name, None, "Return", prepare, extra_env)


def digit_pixels(width):
    """The pixel size of TOCALIS's digits in a window `width` wide (its layout's rule)."""
    margin = round(width / 20)
    column = round((width - 2 * margin) / 7)
    points = round((6 * column - 10) * 10 / 100)
    return max(1, round(points * 96 / 72))


def bare_label(build, width=None):
    """The bare label in a window of TOCALIS's proportion, its digits as TOCALIS's at `width`."""
    path = os.path.join(build, "bench", "window", "bench_bare_label")
    if width is None:
        return Program("bare QLabel set every 10 ms", [path], "Return")
    return Program(f"bare QLabel at {width}",
                   [path, str(width), str(width // 2), str(digit_pixels(width))], "Return")


def empty_timer(build):
    path = os.path.join(build, "bench", "window", "bench_empty_timer")
    return Program("floor: empty 100 Hz Qt timer", [path], "Return", paints=False)


def peer():
    path = shutil.which("kronometer")
    if not path:
        return None
    return Program("Kronometer (peer)", [path], "space")


# --- one run -----------------------------------------------------------------------------

def wait_for(probe, verb, ok, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        answer = probe.ask(verb)
        if ok(answer):
            return answer
        time.sleep(0.02)
    return None


def session_env(tmp, xvfb, prog):
    """The program's environment on `xvfb`, with a session bus of its own (to terminate)."""
    env = dict(os.environ)
    for k in ("WAYLAND_DISPLAY", "QT_XCB_NO_MITSHM", "SESSION_MANAGER"):
        env.pop(k, None)
    env.update({"DISPLAY": xvfb.display, "QT_QPA_PLATFORM": "xcb",
                "XDG_RUNTIME_DIR": os.path.join(tmp, "run"),
                "XDG_CONFIG_HOME": os.path.join(tmp, "config"),
                "XDG_CACHE_HOME": os.path.join(tmp, "cache"),
                "XDG_DATA_HOME": os.path.join(tmp, "data")})
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    env.update(prog.extra_env)
    # A session bus, as on a desktop, started before the clock runs.
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                           env=env)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    return env, bus


@contextlib.contextmanager
def launched(prog, probe_path, wrapper=None, x_wrapper=None):
    """The program started under the probe on a private X server and session bus, in a
    temporary directory, behind the command `wrapper(tmp)` gives (valgrind, strace, perf:
    their output may go in tmp), the X server behind `x_wrapper(tmp)`; all of it gone
    after."""
    tmp = tempfile.mkdtemp(prefix="tocalis-bench-")
    xvfb = Xvfb(x_wrapper(tmp) if x_wrapper else None)
    env, bus = session_env(tmp, xvfb, prog)
    cwd, argv = (prog.prepare(tmp) if prog.prepare else (tmp, prog.argv))
    probe = Probe(probe_path, (wrapper(tmp) if wrapper else []) + argv, cwd, env)
    try:
        yield probe, tmp, xvfb
    finally:
        probe.close()
        bus.terminate()
        bus.wait()
        xvfb.close()
        shutil.rmtree(tmp, ignore_errors=True)


def screenshot(probe, tmp, tag):
    """The window as the X server holds it, read back; False when the probe could not."""
    path = os.path.join(tmp, tag + ".ppm")
    return probe.ask(f"shot {path}") == ["ok"] and read_ppm(path)


def measure(prog, probe_path, seconds, idle, shots_dir=None, callgrind=None):
    def wrapper(_tmp):
        return ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + callgrind]

    result = {"ok": False}
    with launched(prog, probe_path, wrapper if callgrind else None) as (probe, tmp, xvfb):
        if not wait_for(probe, "firstpaint", lambda a: float(a[1]) > 0, 30):
            result["why"] = "no window painted within 30 s"
            return result
        pid = probe.pid
        result["first_paint_ms"] = float(probe.ask("firstpaint")[1])
        time.sleep(8 if callgrind else 1.5)  # start-up is over

        # Idle: the program shown, nothing started.
        c0, x0, s0, xs0, f0, _ = snapshot(pid, xvfb, probe)
        time.sleep(idle)
        c1, x1, s1, xs1, f1, _ = snapshot(pid, xvfb, probe)
        result["idle_cpu_percent"] = 100 * (c1 - c0) / idle
        result["idle_wakeups_per_s"] = (s1 - s0) / idle
        result["idle_x_cpu_percent"] = 100 * (x1 - x0) / idle
        # Hidden, as a minimised window is: unmapped.
        if probe.ask("unmap") == ["ok"]:
            time.sleep(1)
            s0 = switches(pid)
            time.sleep(idle)
            result["hidden_wakeups_per_s"] = (switches(pid) - s0) / idle
            probe.ask("map")
            time.sleep(1)
        else:
            result["hidden_wakeups_per_s"] = float("nan")

        shot = lambda tag: screenshot(probe, tmp, tag)
        rest = shot("rest")
        if shots_dir:
            keep_shots(prog, probe, tmp, shots_dir)
        x_rss_rest = status_kb(xvfb.proc.pid, "VmRSS")
        probe.ask("focus")
        probe.ask(f"key {prog.key}")
        time.sleep(1.0)
        a = shot("a")
        time.sleep(0.37)
        b = shot("b")
        if prog.paints and (not (rest and a and b) or a == b):
            result["why"] = "the digits did not move after the key"
            return result

        if callgrind:
            subprocess.run(["callgrind_control", "-z", str(pid)], stdout=subprocess.DEVNULL)
        t0 = time.monotonic()
        c0, x0, s0, xs0, f0, us0 = snapshot(pid, xvfb, probe)
        time.sleep(seconds)
        c1, x1, s1, xs1, f1, us1 = snapshot(pid, xvfb, probe)
        wall = time.monotonic() - t0
        if callgrind:
            subprocess.run(["callgrind_control", "-d", str(pid)], stdout=subprocess.DEVNULL)
        c = shot("c")
        time.sleep(0.37)
        d = shot("d")
        if prog.paints and (not c or c == d):
            result["why"] = "the digits stopped moving during the window"
            return result
        # The floor paints nothing: per tick of its 100 Hz timer instead.
        frames = f1 - f0 if prog.paints else int(100 * wall)
        result.update({
            "ok": True,
            "cpu_percent": 100 * (c1 - c0) / wall,
            "ms_per_frame": 1000 * (c1 - c0) / frames if frames else float("nan"),
            "frames_per_s": frames / wall,
            "x_cpu_percent": 100 * (x1 - x0) / wall,
            "system_share": (us1[1] - us0[1]) / max(1e-9, sum(us1) - sum(us0)),
            "x_ms_per_frame": 1000 * (x1 - x0) / frames if frames else float("nan"),
            "wakeups_per_s": (s1 - s0) / wall,
            "x_wakeups_per_s": (xs1 - xs0) / wall,
            "peak_rss_mb": status_kb(pid, "VmHWM") / 1024,
            # What the program made the server keep for it while running (pixmaps).
            "x_rss_growth_mb": (status_kb(xvfb.proc.pid, "VmRSS") - x_rss_rest) / 1024,
        })
        return result


SHOT_WIDTHS = (300, 425, 640, 900, 1200)


def keep_shots(prog, probe, tmp, shots_dir):
    """The window at rest, and for TOCALIS at several widths (its height follows)."""
    name = slug(prog.name)
    shutil.copy(os.path.join(tmp, "rest.ppm"), os.path.join(shots_dir, name + "_rest.ppm"))
    if not prog.prepare:
        return
    _, _, w, h = probe.ask("main")
    for width in SHOT_WIDTHS:
        probe.ask(f"resize {width} {int(h) * width // int(w)}")
        time.sleep(0.5)
        probe.ask(f"shot {os.path.join(shots_dir, f'{name}_{width}.ppm')}")
    probe.ask(f"resize {w} {h}")
    time.sleep(0.5)


def compare_shots(programs, shots_dir):
    """Every TOCALIS against the first one, pixel for pixel."""
    names = [slug(p.name) for p in programs if p.prepare]
    for other in names[1:]:
        for tag in ("rest",) + tuple(str(w) for w in SHOT_WIDTHS):
            a = os.path.join(shots_dir, f"{names[0]}_{tag}.ppm")
            b = os.path.join(shots_dir, f"{other}_{tag}.ppm")
            if not (os.path.exists(a) and os.path.exists(b)):
                continue
            wa, ha, pa = read_ppm(a)
            wb, hb, pb = read_ppm(b)
            if (wa, ha) != (wb, hb):
                print(f"shots {other} {tag}: {wb}x{hb}, not {wa}x{ha} as {names[0]}")
                continue
            diff = sum(1 for i in range(0, len(pa), 3) if pa[i:i + 3] != pb[i:i + 3])
            print(f"shots {other} {tag} ({wa}x{ha}): " +
                  ("identical to " + names[0] if diff == 0 else f"{diff} pixels differ"))


def snapshot(pid, xvfb, probe):
    frames = int(probe.ask("frames")[1])
    return (cpu_seconds(pid), cpu_seconds(xvfb.proc.pid), switches(pid),
            switches(xvfb.proc.pid), frames, user_system(pid))


def slug(name):
    return "".join(c if c.isalnum() else "_" for c in name).strip("_").lower()


# --- the report --------------------------------------------------------------------------

COLUMNS = [
    ("cpu_percent", "CPU % running", "{:.2f}"),
    ("ms_per_frame", "ms CPU per frame", "{:.3f}"),
    ("frames_per_s", "frames/s (damage; the floor: ticks)", "{:.1f}"),
    ("system_share", "of it in the kernel", "{:.0%}"),
    ("x_ms_per_frame", "X server ms per frame", "{:.3f}"),
    ("wakeups_per_s", "wakeups/s", "{:.0f}"),
    ("x_wakeups_per_s", "X wakeups/s", "{:.0f}"),
    ("first_paint_ms", "start to first paint ms", "{:.0f}"),
    ("peak_rss_mb", "peak RSS MB", "{:.1f}"),
    ("x_rss_growth_mb", "X server RSS growth running MB", "{:.1f}"),
    ("idle_cpu_percent", "idle CPU %", "{:.2f}"),
    ("idle_wakeups_per_s", "idle wakeups/s", "{:.1f}"),
    ("hidden_wakeups_per_s", "hidden wakeups/s", "{:.1f}"),
    ("idle_x_cpu_percent", "X server idle CPU %", "{:.2f}"),
]

# The goals, as (what, column, the reference row's prefix or None for an absolute bound, most).
GOALS = [
    ("running CPU vs Kronometer", "cpu_percent", "Kronometer", 0.20),
    ("running CPU vs the bare label", "cpu_percent", "bare", 0.5),
    ("idle CPU % of a core", "idle_cpu_percent", None, 0.2),
    ("idle wakeups a second", "idle_wakeups_per_s", None, 1.0),
    ("hidden wakeups a second", "hidden_wakeups_per_s", None, 0.0),
    ("start to first paint vs the bare label", "first_paint_ms", "bare", 1.0),
    ("peak RSS vs the bare label", "peak_rss_mb", "bare", 1.25),
]


def report(programs, runs, rounds):
    med = {}
    for p in programs:
        good = [r for r in runs[p.name] if r["ok"]]
        if good:
            med[p.name] = {k: statistics.median(r[k] for r in good) for k, _, _ in COLUMNS}
    print(f"\nmedians of {rounds} interleaved rounds (failed runs left out)\n")
    print("| program | " + " | ".join(title for _, title, _ in COLUMNS) + " |")
    print("|---" * (len(COLUMNS) + 1) + "|")
    for p in programs:
        if p.name in med:
            m = med[p.name]
            print(f"| {p.name} | " + " | ".join(fmt.format(m[k]) for k, _, fmt in COLUMNS) + " |")
    yard = [p.name for p in programs if p.name.startswith("bare")]
    peers = [p.name for p in programs if p.name.startswith("Kronometer")]
    for p in programs:
        if p.name not in med or not p.name.startswith("TOCALIS"):
            continue
        for ref in peers + yard:
            if ref in med:
                r = {k: med[p.name][k] / med[ref][k] if med[ref][k] else float("nan")
                     for k in ("cpu_percent", "ms_per_frame", "x_ms_per_frame",
                               "first_paint_ms", "peak_rss_mb")}
                print(f"ratio {p.name} / {ref}: CPU {r['cpu_percent']:.2f}x, "
                      f"per frame {r['ms_per_frame']:.2f}x, X server per frame "
                      f"{r['x_ms_per_frame']:.2f}x, first paint {r['first_paint_ms']:.2f}x, "
                      f"peak RSS {r['peak_rss_mb']:.2f}x")
        for what, key, ref, most in GOALS:
            refs = [n for n in med if ref and n.startswith(ref)]
            if ref and not refs:
                print(f"goal {p.name}, {what}: no {ref} row in this run")
                continue
            value = med[p.name][key] / med[refs[0]][key] if ref else med[p.name][key]
            unit = "x" if ref else ""
            print(f"goal {p.name}, {what}: {value:.2f}{unit} (at most {most}{unit}): " +
                  ("met" if value <= most else "NOT met"))


WIDTHS = (300, 425, 1000, 2500, 3840)


def callgrind_total(path):
    """Instructions in a callgrind dump (every thread)."""
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])
    return None


def dumps(out, after=()):
    """The dump files of `out` written so far, oldest first, leaving out `after`."""
    folder, base = os.path.split(out)
    found = [os.path.join(folder, f) for f in os.listdir(folder) if f.startswith(base + ".")]
    return sorted((f for f in found if f not in after), key=os.path.getmtime)


def instructions(prog, probe_path, width, seconds, out_dir):
    """Instructions of the program and of the X server per frame at `width`, both under
    callgrind, and of the program from its exec to its first paint."""
    name = slug(prog.name) + (f"_{width}" if width and prog.prepare else "")
    out = os.path.join(out_dir, name + ".callgrind")
    xout = os.path.join(out_dir, name + ".xvfb.callgrind")
    for f in dumps(out) + dumps(xout) + [out, xout]:
        with contextlib.suppress(OSError):
            os.remove(f)
    wrapper = lambda _tmp: ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out]
    x_wrapper = lambda _tmp: ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + xout]
    control = lambda what, pid: subprocess.run(["callgrind_control", what, str(pid)],
                                               stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL)
    r = {"ok": False}
    with launched(prog, probe_path, wrapper, x_wrapper) as (probe, tmp, xvfb):
        if not wait_for(probe, "firstpaint", lambda a: float(a[1]) > 0, 180):
            r["why"] = "no window painted within 180 s"
            return r
        time.sleep(8)  # what waits for the first paint has run
        if width and prog.prepare:  # TOCALIS's height follows its width
            probe.ask(f"resize {width} {width // 2}")
            if not wait_for(probe, "main", lambda a: len(a) > 2 and int(a[2]) == width, 60):
                r["why"] = f"the window did not take the width {width}"
                return r
            time.sleep(3)
        shot = lambda tag: screenshot(probe, tmp, tag)
        x_rss = status_kb(xvfb.proc.pid, "VmRSS")
        probe.ask("focus")
        probe.ask(f"key {prog.key}")
        # Under callgrind a wide window takes seconds to make its first pictures: the count
        # begins once the digits move, and once the seconds have changed three times (their
        # pictures are made then).
        moved = not prog.paints
        deadline = time.monotonic() + 60
        while not moved and time.monotonic() < deadline:
            a = shot("a")
            time.sleep(0.5)
            moved = a != shot("b")
        if not moved:
            r["why"] = "the digits did not move after the key"
            return r
        time.sleep(4)
        control("-z", probe.pid)
        control("-z", xvfb.proc.pid)
        f0 = int(probe.ask("frames")[1])
        t0 = time.monotonic()
        time.sleep(seconds)
        f1 = int(probe.ask("frames")[1])
        wall = time.monotonic() - t0
        control("-d", probe.pid)
        control("-d", xvfb.proc.pid)
        time.sleep(1)
        r["x_rss_growth_mb"] = (status_kb(xvfb.proc.pid, "VmRSS") - x_rss) / 1024
        frames = f1 - f0 if prog.paints else int(100 * wall)
        window, xwindow = dumps(out), dumps(xout)
        if not (window and xwindow and frames > 0):
            r["why"] = "no dump"
            return r
        r.update({"ok": True, "frames": frames, "frames_per_s": frames / wall,
                  "per_frame": callgrind_total(window[0]) / frames,
                  "x_per_frame": callgrind_total(xwindow[0]) / frames,
                  "dump": window[0]})
    return r


def startup_instructions(prog, probe_path, out_dir):
    """Instructions from the exec to the first flush of a picture to the X server (the first
    damage the probe sees), under callgrind, dumped on entering that flush."""
    out = os.path.join(out_dir, slug(prog.name) + ".startup.callgrind")
    for f in dumps(out) + [out]:
        with contextlib.suppress(OSError):
            os.remove(f)
    wrapper = lambda _tmp: ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                            "--dump-before=QBackingStore::flush*"]
    with launched(prog, probe_path, wrapper) as (probe, _tmp, _xvfb):
        if not wait_for(probe, "firstpaint", lambda a: float(a[1]) > 0, 180):
            return None
        time.sleep(2)
    parts = sorted((f for f in dumps(out) if f.rsplit(".", 1)[-1].isdigit()),
                   key=lambda f: int(f.rsplit(".", 1)[-1]))
    return (callgrind_total(parts[0]), parts[0]) if parts else None


# Functions whose inclusive cost is shown per frame in TOCALIS's profile.
BREAKDOWN = [
    ("the engine's tick (Tchrono1::Timer)", "Tchrono1::Timer()"),
    ("  its own computation (MajTemps)", "Tchrono1::MajTemps("),
    ("  chronoTimer: display, caption", "TSDIAppForm::chronoTimer("),
    ("    the display's four setters", "TLabelHeure::SetField("),
    ("      copies by the server", "TLabel::ShowFromServer("),
    ("      pictures made", "TLabel::Compose("),
    ("    the caption's time text", "platform::TimeToStr("),
    ("    the caption set (once a second)", "QWidget::setWindowTitle("),
    ("Timer1Timer", "TSDIAppForm::Timer1Timer("),
    ("widget painting (repaint manager sync)", "QWidgetRepaintManager::sync("),
    ("  QLabel::paintEvent", "QLabel::paintEvent("),
    ("  begin paint (backing store)", "QBackingStore::beginPaint("),
    ("  flush to the server", "QBackingStore::flush("),
    ("event loop wait (poll)", "poll"),
    ("xcb reader thread", "QXcbEventQueue::run("),
]


def breakdown(dump, frames):
    text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", dump],
                          capture_output=True, text=True).stdout
    inclusive = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[0][0].isdigit():
            inclusive.setdefault(line.split(" ", 1)[1].strip(),
                                 int(parts[0].replace(",", "").split("(")[0]))
    for title, needle in BREAKDOWN:
        hits = [v for k, v in inclusive.items() if needle in k]
        if hits:
            print(f"    {title}: {max(hits) / frames:,.0f} per frame")


def report_instructions(programs_at, probe, seconds, out_dir):
    """Each width: TOCALIS against the bare label with digits of the same size."""
    floor = empty_timer(programs_at["build"])
    runs = {}

    def run(prog, width):
        t = time.monotonic()
        r = instructions(prog, probe, width, seconds, out_dir)
        print(f"  {prog.name}" + (f" at {width}" if width and prog.prepare else "") + ": " +
              (f"{r['per_frame']:,.0f} instructions a frame, X server {r['x_per_frame']:,.0f}, "
               f"{r['frames_per_s']:.0f} frames/s, "
               f"the X server grew {r['x_rss_growth_mb']:.1f} MB running"
               if r["ok"] else "FAILED: " + r["why"]) + f" ({time.monotonic() - t:.0f} s)",
              flush=True)
        return r

    print(f"\ninstructions under callgrind, the program and the X server, over {seconds:.0f} s "
          "of the running stopwatch")
    runs["floor"] = run(floor, None)
    for p in programs_at["extra"]:
        runs[p.name] = run(p, None)
    for width in WIDTHS:
        runs[("tocalis", width)] = run(programs_at["tocalis"], width)
        for other in programs_at["others"]:
            runs[(other.name, width)] = run(other, width)
        runs[("bare", width)] = run(bare_label(programs_at["build"], width), width)
        t = runs[("tocalis", width)]
        if t["ok"] and width in (425, WIDTHS[-1]):
            print(f"  TOCALIS at {width}, where the instructions go:")
            breakdown(t["dump"], t["frames"])

    print()
    for width in WIDTHS:
        t, b = runs[("tocalis", width)], runs[("bare", width)]
        if not (t["ok"] and b["ok"]):
            print(f"goal at {width}: not measured")
            continue
        ratio, xratio = t["per_frame"] / b["per_frame"], t["x_per_frame"] / b["x_per_frame"]
        print(f"ratio at {width}: TOCALIS {t['per_frame']:,.0f} / bare label "
              f"{b['per_frame']:,.0f} = {ratio:.3f}x; X server {t['x_per_frame']:,.0f} / "
              f"{b['x_per_frame']:,.0f} = {xratio:.3f}x; against the empty timer "
              f"{t['per_frame'] / runs['floor']['per_frame']:.1f}x"
              if runs["floor"]["ok"] else "")
        print(f"goal at {width}, instructions a frame vs the bare label: {ratio:.3f}x (at most "
              f"0.25x): " + ("met" if ratio <= 0.25 else "NOT met"))
        print(f"goal at {width}, the X server's a frame vs the bare label's: {xratio:.3f}x (at "
              "most 0.5x): " + ("met" if xratio <= 0.5 else "NOT met"))
        if width == 425:
            print(f"goal at 425, instructions a frame: {t['per_frame']:,.0f} (at most 20,000): " +
                  ("met" if t["per_frame"] <= 20000 else "NOT met"))
    for other in programs_at["others"]:
        for width in WIDTHS:
            t, o = runs[("tocalis", width)], runs[(other.name, width)]
            if t["ok"] and o["ok"]:
                print(f"ratio at {width}: TOCALIS / {other.name}: "
                      f"{t['per_frame'] / o['per_frame']:.3f}x a frame ({o['per_frame']:,.0f}), "
                      f"X server {t['x_per_frame'] / o['x_per_frame']:.3f}x "
                      f"({o['x_per_frame']:,.0f})")
    t, b = runs[("tocalis", 425)], runs[("bare", 425)]
    # The lower of two runs each: a font cache found out of date is rebuilt in memory by
    # whichever program runs first, a cost of the machine's state and not of the program.
    starts = {p.name: min((r for r in (startup_instructions(p, probe, out_dir)
                                       for _ in range(2)) if r), default=None)
              for p in [programs_at["tocalis"]] + programs_at["others"] +
              [bare_label(programs_at["build"])]}
    tocalis_start, bare_start = starts[programs_at["tocalis"].name], starts[bare_label(
        programs_at["build"]).name]
    for name, r in starts.items():
        print(f"start-up of {name}, the exec to its first picture flushed: " +
              (f"{r[0] / 1e6:.1f} M instructions ({r[1]})" if r else "FAILED"))
    if tocalis_start and bare_start:
        ratio = tocalis_start[0] / bare_start[0]
        print(f"goal start-up to the first paint vs the bare label: {tocalis_start[0] / 1e6:.1f} "
              f"M / {bare_start[0] / 1e6:.1f} M = {ratio:.2f}x (at most 1.5x): " +
              ("met" if ratio <= 1.5 else "NOT met"))
    for p in programs_at["extra"]:
        r = runs[p.name]
        if r["ok"] and t["ok"]:
            print(f"ratio TOCALIS at 425 / {p.name}: {t['per_frame'] / r['per_frame']:.3f}x a "
                  "frame")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--idle", type=float, default=4)
    ap.add_argument("--tocalis", action="append", default=[],
                    help="NAME=[BUILD][,VAR=VALUE...]: also run the TOCALIS of another build "
                         "(default: this one) with these environment variables")
    ap.add_argument("--no-peer", action="store_true")
    ap.add_argument("--shots", help="keep each program's screenshot at rest in this directory")
    ap.add_argument("--callgrind", metavar="DIR",
                    help="instead: instructions a frame under callgrind at each width, TOCALIS "
                         "against the bare label with digits of its size")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    probe = os.path.join(build, "bench", "window", "xprobe")
    if not os.access(probe, os.X_OK):
        sys.exit(f"no {probe}: build the bench targets first")
    programs = [empty_timer(build), bare_label(build), tocalis("TOCALIS", build)]
    for spec in args.tocalis:
        name, _, rest = spec.partition("=")
        other, *pairs = rest.split(",")
        env = dict(pair.split("=", 1) for pair in pairs)
        programs.append(tocalis(f"TOCALIS {name}", os.path.abspath(other or build), env))
    if not args.no_peer:
        p = peer()
        if p:
            programs.append(p)
        else:
            print("peer: kronometer is not installed; its row is skipped")
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)

    if args.callgrind:
        if not shutil.which("valgrind"):
            print("bench: valgrind is not installed; the instruction figures are skipped")
            return
        os.makedirs(args.callgrind, exist_ok=True)
        report_instructions({"build": build, "tocalis": programs[2],
                             "others": [p for p in programs[3:] if p.name.startswith("TOCALIS")],
                             "extra": [p for p in programs if p.name.startswith("Kronometer")]},
                            probe, args.seconds, os.path.abspath(args.callgrind))
        return

    runs = {p.name: [] for p in programs}
    for i in range(args.rounds):
        for p in programs:
            r = measure(p, probe, args.seconds, args.idle, args.shots)
            runs[p.name].append(r)
            shown = " ".join(f"{k}={v:.3g}" for k, v in r.items() if isinstance(v, float))
            print(f"round {i + 1} {p.name}: " + (shown if r["ok"] else "FAILED: " + r["why"]),
                  flush=True)
    report(programs, runs, args.rounds)
    if args.shots:
        compare_shots(programs, args.shots)


if __name__ == "__main__":
    main()
