#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own build directory and runs each for a bounded
# time, as many at once as there are cores: the profile reader, the help reader and renderer,
# PROGMAN's macros and frames, the WAV header and the drive table. Exits non-zero when
# libFuzzer finds a crash, a leak or a timeout in any of them.
#   tests/fuzz/run.sh [build-dir]      (default build-fuzz, relative to the repository)
#   TOCALIS_FUZZ_TIME=600 tests/fuzz/run.sh      (seconds for each target)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-build-fuzz}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
seconds="${TOCALIS_FUZZ_TIME:-60}"

# target, its committed seeds, the largest input it is given, its memory limit (MB): the
# help files of a megabyte, kept by libFuzzer and mutated under the sanitizers, need more.
targets=(
  "ini_fuzz $here/corpus 4096 2048"
  "help_fuzz $here/seeds/help 1200000 6144"
  "macro_fuzz $here/seeds/macro 4096 2048"
  "frame_fuzz $here/seeds/frame 140000 2048"
  "wav_fuzz $here/seeds/wav 4096 2048"
  "drives_fuzz $here/seeds/drives 4096 2048"
)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DTOCALIS_FUZZ=ON -DTOCALIS_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target $(for t in "${targets[@]}"; do printf '%s ' "${t%% *}"; done)

# New inputs go to a working corpus per target in the build directory; the seeds stay as
# committed. The large help files that short fuzz inputs never reach are made here.
artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"
big="$build/fuzz/help-corpus"
mkdir -p "$big"
python3 - "$big" <<'PY'
import sys
out = sys.argv[1]
head = "@topic 0 Sommaire\n"
for name, body in {
    "brackets-512ki": "[[" * (512 * 1024),
    "word-1mb": "a" * (1024 * 1024),
    "bold-pairs": "**a" * (256 * 1024),
    "links-open": "[[1" * (256 * 1024),
    "links-closed": "[[1" * (256 * 1024) + "]]",
    "nested-lists": "".join("- item %d\n  - suite **gras** [[0]]\n" % i for i in range(30000)),
}.items():
    open(f"{out}/{name}.hlp", "w").write(head + body + "\n")
PY

run() {
  local name=$1 seeds=$2 maxlen=$3 rss=$4
  local work="$build/fuzz/${name%_fuzz}-corpus"
  mkdir -p "$work"
  # The fast unwinder whatever the caller's options (the sanitizer pass's slow one makes a
  # megabyte help file take 9 s instead of 0.8); a unit's timeout far above that, still well
  # under what a quadratic reading of those files took (two minutes and more).
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=1:quarantine_size_mb=64" \
    "$build/tests/fuzz/$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb="$rss" \
    -max_len="$maxlen" -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
    "$work" "$seeds" > "$build/fuzz/$name.log" 2>&1
}

jobs=$(nproc)
pids=()
names=()
failed=0
for t in "${targets[@]}"; do
  read -r name seeds maxlen rss <<<"$t"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run "$name" "$seeds" "$maxlen" "$rss" &
  pids+=($!)
  names+=("$name")
done
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "${names[$i]}: $(grep -E '^stat::number_of_executed_units' "$build/fuzz/${names[$i]}.log" | awk '{print $2}') runs, nothing found"
  else
    echo "${names[$i]}: FAILED"
    tail -40 "$build/fuzz/${names[$i]}.log"
    failed=1
  fi
done
exit "$failed"
