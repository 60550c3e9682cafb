#!/usr/bin/env python3
"""Where the start-up's milliseconds go: a timeline from the exec to the first paint.

Each program runs on a private Xvfb under strace (exec, file opens, connects), and xprobe
gives its first paint on the same clock. From the trace: the end of dynamic linking (the
first file opened that is not a shared library) and how many libraries came before it, the
connection to the X server (the application object), the first read of the font
configuration (the font database), and when Qt Multimedia and the mmsystem library were
loaded, before or after the first paint. strace slows every system call, so the times are
longer than run.py's; their split is what this is for. Medians of N rounds.

With --perf, each program runs instead under perf record until its first paint, and the CPU
milliseconds are split by library (the kernel's share is page faults, mappings and exec).

Usage: startup.py [--build DIR] [--rounds 3] [--tocalis NAME=[BUILD][,VAR=VALUE...] ...]
                  [--no-peer] [--perf]
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run as win  # noqa: E402

LINE = re.compile(r'^(\d+)\s+(\d+\.\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+)')
LIBRARY = re.compile(r'(\.so(\.\d+)*"|ld\.so\.cache"|glibc-hwcaps|/tls/|/haswell/|/x86_64/")')


def events(log, first_paint):
    """The timeline in ms from the exec of the program (the trace's last execve)."""
    exec_t, opened = None, []
    x = fonts = multimedia = mmsystem = linked = None
    libs = 0
    with open(log) as f:
        for raw in f:
            m = LINE.match(raw)
            if not m:
                continue
            t, call, args, ret = float(m[2]), m[3], m[4], int(m[5])
            if call == "execve" and ret == 0:
                exec_t, linked, libs = t, None, 0
                continue
            if exec_t is None:
                continue
            if call == "openat" and ret >= 0:
                path = args.split('"')[1] if '"' in args else ""
                if linked is None:
                    if LIBRARY.search('"' + path + '"'):
                        libs += path.endswith(".so") or ".so." in path
                    else:
                        linked = t
                if fonts is None and ("fonts.conf" in path or "/fontconfig/" in path):
                    fonts = t
                if multimedia is None and "libQt6Multimedia" in path:
                    multimedia = t
                if mmsystem is None and path.endswith("mmsystem.so"):
                    mmsystem = t
            elif call == "connect" and x is None and ".X11-unix" in args:
                x = t
    ms = lambda t: (t - exec_t) * 1000 if t is not None else float("nan")
    return {"linked": ms(linked), "libraries": libs, "x_connected": ms(x),
            "fonts": ms(fonts), "first_paint": ms(first_paint), "multimedia": ms(multimedia),
            "mmsystem": ms(mmsystem)}


def trace(prog, probe_path):
    def strace(tmp):
        return ["strace", "-f", "-ttt", "-e", "trace=execve,openat,connect", "-o",
                os.path.join(tmp, "strace.log")]

    with win.launched(prog, probe_path, strace) as (probe, tmp, _):
        if not win.wait_for(probe, "firstpaint", lambda a: float(a[1]) > 0, 60):
            return None
        origin = float(probe.ask("origin")[1])
        first = float(probe.ask("firstpaint")[1])
        to_realtime = time.time() - time.monotonic()
        time.sleep(2.5)  # what waits for the first paint has run by now
        return events(os.path.join(tmp, "strace.log"), (origin + first) / 1000 + to_realtime)


PERF_HZ = 25000


def perf_split(prog, probe_path):
    """CPU ms by library from the exec to the first paint, on the monotonic clock."""
    def perf(tmp):
        return ["perf", "record", "-q", "-k", "CLOCK_MONOTONIC", "-F", str(PERF_HZ), "-o",
                os.path.join(tmp, "perf.data"), "--"]

    with win.launched(prog, probe_path, perf) as (probe, tmp, _):
        if not win.wait_for(probe, "firstpaint", lambda a: float(a[1]) > 0, 60):
            return None
        # Samples after the paint (what waits for it) are left out, on perf's clock.
        paint = (float(probe.ask("origin")[1]) + float(probe.ask("firstpaint")[1])) / 1000
        os.kill(probe.pid, signal.SIGINT)  # perf stops the program and writes its samples
        for _ in range(100):
            if not os.path.exists(f"/proc/{probe.pid}"):
                break
            time.sleep(0.05)
        text = subprocess.run(["perf", "script", "-i", os.path.join(tmp, "perf.data"), "-F",
                               "time,ip,dso"], capture_output=True, text=True).stdout
    split = {}
    for line in text.splitlines():
        stamp = line.split(":", 1)[0].strip()
        if not stamp.replace(".", "", 1).isdigit() or float(stamp) > paint:
            continue
        dso = os.path.basename(line.rpartition("(")[2].rstrip(") \n")) or "?"
        dso = re.sub(r"\.so[.\d]*$", "", dso)
        split[dso] = split.get(dso, 0) + 1000 / PERF_HZ
    return split


def report_perf(programs, probe, rounds):
    splits = {p.name: [s for s in (perf_split(p, probe) for _ in range(rounds)) if s]
              for p in programs}
    print(f"\nstart-up CPU ms by library until the first paint, under perf, medians of "
          f"{rounds}\n")
    for p in programs:
        runs = splits[p.name]
        if not runs:
            print(f"{p.name}: no first paint")
            continue
        names = {k for r in runs for k in r}
        med = {k: statistics.median(r.get(k, 0) for r in runs) for k in names}
        total = statistics.median(sum(r.values()) for r in runs)
        top = sorted(med.items(), key=lambda kv: -kv[1])[:9]
        print(f"{p.name}: {total:.1f} ms: " + ", ".join(f"{k} {v:.1f}" for k, v in top))


COLUMNS = [("libraries", "libraries before main", "{:.0f}"),
           ("linked", "dynamic linking done ms", "{:.1f}"),
           ("x_connected", "X connected ms", "{:.1f}"),
           ("fonts", "font configuration read ms", "{:.1f}"),
           ("first_paint", "first paint ms", "{:.1f}"),
           ("multimedia", "Qt Multimedia loaded ms", "{:.1f}"),
           ("mmsystem", "mmsystem loaded ms", "{:.1f}")]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(win.ROOT, "build"))
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--tocalis", action="append", default=[], metavar="NAME=BUILD")
    ap.add_argument("--no-peer", action="store_true")
    ap.add_argument("--perf", action="store_true", help="CPU ms by library instead")
    args, _ = ap.parse_known_args()  # run.sh passes run.py's options too
    if not shutil.which("strace"):
        print("startup: strace is not installed; the timeline is skipped")
        return
    build = os.path.abspath(args.build)
    probe = os.path.join(build, "bench", "window", "xprobe")
    programs = [win.bare_label(build), win.tocalis("TOCALIS", build)]
    for spec in args.tocalis:
        name, _, rest = spec.partition("=")
        other, *pairs = rest.split(",")
        env = dict(pair.split("=", 1) for pair in pairs)
        programs.append(win.tocalis(f"TOCALIS {name}", os.path.abspath(other or build), env))
    if not args.no_peer and win.peer():
        programs.append(win.peer())
    if args.perf:
        if not shutil.which("perf"):
            print("startup: perf is not installed; the split is skipped")
        else:
            report_perf(programs, probe, args.rounds)
        return
    runs = {p.name: [] for p in programs}
    for _ in range(args.rounds):
        for p in programs:
            r = trace(p, probe)
            if r:
                runs[p.name].append(r)
    print(f"\nstart-up timeline under strace, ms from the exec, medians of {args.rounds} "
          "(nan: never happened)\n")
    print("| program | " + " | ".join(t for _, t, _ in COLUMNS) + " |")
    print("|---" * (len(COLUMNS) + 1) + "|")
    for p in programs:
        good = runs[p.name]
        if not good:
            print(f"| {p.name} | no first paint |")
            continue
        med = {k: statistics.median(r[k] for r in good) for k, _, _ in COLUMNS}
        print(f"| {p.name} | " + " | ".join(f.format(med[k]) for k, _, f in COLUMNS) + " |")


if __name__ == "__main__":
    main()
