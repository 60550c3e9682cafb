#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own build directory and runs the profile-file
# fuzzer for a bounded time. Exits non-zero when libFuzzer finds a crash, a leak or a timeout.
#   tests/fuzz/run.sh [build-dir]      (default build-fuzz, relative to the repository)
#   TOCALIS_FUZZ_TIME=600 tests/fuzz/run.sh
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-build-fuzz}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
seconds="${TOCALIS_FUZZ_TIME:-60}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DTOCALIS_FUZZ=ON -DTOCALIS_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target ini_fuzz

# New inputs go to a working corpus in the build directory; the seeds stay as committed.
work="$build/fuzz/ini-corpus"
artifacts="$build/fuzz/artifacts"
mkdir -p "$work" "$artifacts"
"$build/tests/fuzz/ini_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$here/corpus"
