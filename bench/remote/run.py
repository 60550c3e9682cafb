#!/usr/bin/env python3
"""The delay of a lap taken from outside: from the exec of `TOCALIS.EXE --lap` to the moment
the running TOCALIS reads the clock for it, and the lap it recorded checked against that clock.

The real TOCALIS.EXE of <build>/disk runs offscreen from a temporary copy, on a private session
bus, its trace of the commands' arrivals on (tocalis.platform.remote, at debug: each arrival on
the boot-time clock, which its stopwatch reads too). The bench starts the stopwatch with
--start-stop, then execs --lap N times, each exec timed on the same boot-time clock just before
the fork. Each lap's recorded time (the state's LastLap, read with gdbus afterwards) must be the
difference of the two arrivals' hundredths, as the stopwatch reads them. Then the same with
gdbus calling the method. Nothing here fails on speed; a lap recorded other than at its
arrival is reported.

Usage: run.py [--build DIR] [--laps 200] [--gap 0.02]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SERVICE = "org.tocalis.Tocalis"
ARRIVAL = re.compile(r"(\w+) arrives at (\d+)\.(\d{9}) s of boot time")


def boot_ns():
    return time.clock_gettime_ns(time.CLOCK_BOOTTIME)


def arrivals(log):
    with open(log) as f:
        return [(m.group(1), int(m.group(2)) * 10**9 + int(m.group(3)))
                for m in ARRIVAL.finditer(f.read())]


def wait_for(predicate, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.01)
    return False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--laps", type=int, default=200)
    ap.add_argument("--gap", type=float, default=0.02, help="seconds between two laps")
    args = ap.parse_args()
    if not shutil.which("dbus-daemon") or not shutil.which("gdbus"):
        print("bench: dbus-daemon and gdbus are needed; skipped")
        return 0

    tmp = tempfile.mkdtemp(prefix="tocalis-lap-")
    disk = os.path.join(tmp, "disk")
    shutil.copytree(os.path.join(args.build, "disk"), disk)
    exe = os.path.join(disk, "TOCALIS.EXE")
    env = dict(os.environ)
    for k in ("DISPLAY", "WAYLAND_DISPLAY", "SESSION_MANAGER"):
        env.pop(k, None)
    env.update({"QT_QPA_PLATFORM": "offscreen", "HOME": tmp,
                "XDG_RUNTIME_DIR": os.path.join(tmp, "run"),
                "XDG_CONFIG_HOME": os.path.join(tmp, "config"),
                "XDG_DATA_HOME": os.path.join(tmp, "data"),
                "PULSE_SERVER": os.path.join(tmp, "no-pulse")})
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address",
                            "--address=unix:dir=" + tmp],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    log = os.path.join(tmp, "trace")
    window_env = dict(env, QT_LOGGING_RULES="tocalis.platform.remote.debug=true")
    window = subprocess.Popen([exe], cwd=disk, env=window_env, stdout=subprocess.DEVNULL,
                              stderr=open(log, "w"))
    try:
        def state(name):
            out = subprocess.run(["gdbus", "call", "--session", "--dest", SERVICE,
                                  "--object-path", "/org/tocalis/Tocalis", "--method",
                                  "org.freedesktop.DBus.Properties.Get", SERVICE, name],
                                 env=env, capture_output=True, text=True)
            return out.stdout.strip() if out.returncode == 0 else None

        if not wait_for(lambda: state("Laps") is not None, 30):
            print("bench: TOCALIS did not take its name on the bus")
            return 1
        run = lambda option: subprocess.run([exe, option], env=env, cwd=tmp).returncode
        if run("--start-stop") != 0:
            print("bench: --start-stop failed")
            return 1
        gdbus_lap = ["gdbus", "call", "--session", "--dest", SERVICE, "--object-path",
                     "/org/tocalis/Tocalis", "--method", SERVICE + ".Lap"]
        taken = 0  # laps in the trace so far

        # Each lap's delay, and the laps whose recorded time is not that of their arrival.
        def laps_by(command, label):
            nonlocal taken
            delays, wrong, client_ms = [], [], []
            for i in range(args.laps):
                time.sleep(args.gap)
                t0 = boot_ns()
                code = subprocess.run(command, env=env, cwd=tmp,
                                      stdout=subprocess.DEVNULL).returncode
                client_ms.append((boot_ns() - t0) / 1e6)
                if code != 0:
                    print(f"bench: {label} {i + 1} exited {code}")
                    return None
                seen = arrivals(log)
                laps = [t for name, t in seen if name == "Lap"]
                start = next(t for name, t in seen if name == "StartStop")
                taken += 1
                if len(laps) != taken:
                    print("bench: the trace misses a lap")
                    return None
                delays.append((laps[-1] - t0) / 1e6)
                # The stopwatch reads whole hundredths of the boot-time clock.
                expected = laps[-1] // 10**7 - start // 10**7
                shown = state("LastLap") or ""
                m = re.search(r"(\d\d)h (\d\d)' (\d\d)\\?\" (\d\d)", shown)
                recorded = ((int(m.group(1)) * 60 + int(m.group(2))) * 60 + int(m.group(3))) * \
                    100 + int(m.group(4)) if m else None
                # The trace is written an instant before the clock is read for the lap.
                if recorded is None or not 0 <= recorded - expected <= 1:
                    wrong.append((i + 1, shown, expected))
            delays.sort()
            p = lambda q: delays[min(len(delays) - 1, int(q * len(delays)))]
            print(f"{args.laps} laps from `{label}`, exec to the lap's clock reading:")
            print(f"  median {statistics.median(delays):.2f} ms, 90th {p(0.90):.2f} ms, "
                  f"99th {p(0.99):.2f} ms, max {delays[-1]:.2f} ms "
                  f"(goal: median < 5 ms, 99th < 20 ms)")
            print(f"  the whole command, exec to exit: median {statistics.median(client_ms):.2f} ms")
            print(f"  laps recorded at their arrival: {args.laps - len(wrong)} of {args.laps}")
            for lap, shown, expected in wrong[:5]:
                print(f"    lap {lap}: recorded {shown!r}, its arrival reads {expected} hundredths")
            return wrong

        if laps_by([exe, "--lap"], "TOCALIS.EXE --lap") is None:
            return 1
        # What the exec alone costs: the loader maps and binds the program's libraries
        # (Qt's are linked to bind every symbol at load) before main runs.
        alone = []
        for _ in range(50):
            t0 = boot_ns()
            subprocess.run([exe, "--help"], env=env, stdout=subprocess.DEVNULL)
            alone.append((boot_ns() - t0) / 1e6)
        true = []
        for _ in range(50):
            t0 = boot_ns()
            subprocess.run(["true"])
            true.append((boot_ns() - t0) / 1e6)
        print(f"  of it, the exec of TOCALIS.EXE to its exit with no bus (--help): median "
              f"{statistics.median(alone):.2f} ms; of /bin/true: {statistics.median(true):.2f} ms")
        # The same method called by gdbus, a client that loads no widget library.
        if laps_by(gdbus_lap, "gdbus call ... .Lap") is None:
            return 1
        return 0
    finally:
        window.terminate()
        window.wait()
        bus.terminate()
        bus.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
