#!/usr/bin/env bash
# The running window under Xvfb: TOCALIS.EXE from the build's disk, the bare label and the
# peer stopwatch where it is installed, with the ratios and the goals (see run.py).
# Usage: bench/window/run.sh [build dir] [run.py options...]. Speed never makes this fail.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
shift || true
cmake --build "$build" >/dev/null  # the disk, the platform's programs and the bench tools

# Packages only the benchmark needs: installed here when this user may, else the row goes.
want() {
  local p="$1"
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2>/dev/null || { echo "bench: $p is not installed and cannot be installed here"; return 1; }
    sudo="sudo -n"
  fi
  echo "bench: installing $p"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$p" \
    >/dev/null 2>&1 || { echo "bench: could not install $p"; return 1; }
}
for tool in xvfb dbus; do
  want "$tool" || { echo "bench: the window benchmark needs $tool; skipped"; exit 0; }
done
# The peer is measured only where it is installed already; nothing here installs it.

# Instructions a frame under callgrind at each width: the figure to trust on a loaded
# machine. Then the CPU-time table, a second figure, and where the start-up goes.
if want valgrind; then
  python3 bench/window/run.py --build "$build" --seconds 5 --callgrind "$build/bench/callgrind" "$@"
fi
python3 bench/window/run.py --build "$build" --rounds 3 --seconds 6 --idle 4 "$@"
want strace || { echo "bench: no strace; the start-up timeline is skipped"; exit 0; }
python3 bench/window/startup.py --build "$build" --rounds 2 "$@"
want linux-perf || { echo "bench: no perf; the start-up CPU split is skipped"; exit 0; }
exec python3 bench/window/startup.py --build "$build" --rounds 2 --perf "$@"
