#!/usr/bin/env bash
# Builds and runs the benchmarks, five repetitions each, and prints the medians.
# Usage: bench/run.sh [build dir]   (default: build). Speed never makes this fail.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -G Ninja
fi
if grep -q '^TOCALIS_BENCH:BOOL=OFF' "$build/CMakeCache.txt"; then
  echo "benchmarks are off in $build (configured with -DTOCALIS_BENCH=OFF)" >&2
  exit 1
fi
if ! cmake --build "$build" --target help | grep -q 'bench_timing'; then
  echo "Google Benchmark is not installed (scripts/install-deps.sh installs it): no benchmarks" >&2
  exit 1
fi
if grep -q '^TOCALIS_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "note: $build is a sanitizer build; its timings say little" >&2
fi
cmake --build "$build" --target bench_timing bench_settings bench_winhelp

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
"$build/bench/bench_timing" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  | tee "$log"

echo
echo "Medians of 5 repetitions:"
grep '_median' "$log"

# The settings file of ten million lines: one run of the program, read and close.
echo
echo "The settings file of ten million lines:"
"$build/bench/bench_settings"

# The help viewer on the largest help files, offscreen.
echo
echo "The help viewer on 4 MB help files (one process each):"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_winhelp"

# The running window under a real X server, against the bare label and the peer.
echo
echo "The running stopwatch under Xvfb, as the X server sees it:"
bench/window/run.sh "$build"
