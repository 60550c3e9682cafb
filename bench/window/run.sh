#!/usr/bin/env bash
# Runs the bare label and TOCALIS's window in turn under Xvfb, three times each, for
# 20 s each (or $1 seconds), and prints every figure and the ratios of the medians.
# Usage: bench/window/run.sh [build dir] [seconds]. Speed never makes this fail.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
seconds="${2:-20}"
cmake --build "$build" --target bench_bare_label bench_tocalis_window >/dev/null

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
export QT_QPA_PLATFORM=xcb
for i in 1 2 3; do
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/window/bench_bare_label" "$seconds" | tee -a "$log"
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/window/bench_tocalis_window" "$seconds" | tee -a "$log"
done

python3 - "$log" <<'PY'
import re, statistics, sys
runs = {}
for line in open(sys.argv[1]):
    name, *fields = line.split()
    for f in fields:
        k, v = f.split("=")
        runs.setdefault(name, {}).setdefault(k, []).append(float(v))
med = {n: {k: statistics.median(v) for k, v in d.items()} for n, d in runs.items()}
print("\nmedians of 3 runs")
for n, d in med.items():
    print(n, " ".join(f"{k}={v:.2f}" for k, v in d.items()))
b, t = med.get("bare_label"), med.get("tocalis_window")
if b and t:
    for k, budget in (("cpu_percent", 1 / 3), ("first_paint_ms", 2.0), ("peak_rss_mb", 1.6)):
        r = t[k] / b[k] if b[k] else float("nan")
        print(f"ratio {k}: {r:.2f} (budget {budget:.2f})")
PY
