#!/usr/bin/env bash
# Runs tests as if at another moment: the test processes and the programs they start read
# the clocks at a fixed offset from the real ones (libfaketime), so that the moment comes as
# the first tests start and every process agrees on it. The monotonic clocks move by the
# same offset (libfaketime's timed waits take every deadline for one on the faked wall
# clock), so give a moment ahead of now. ctest and the servers the tests start (X, the
# window manager, Wayland, the bus, the sound server) keep the real time.
#
# usage: tests/run-at.sh <build dir> <moment> [ctest arguments...]
# <moment> as date(1) reads it, in the tests' zone unless it says its own offset:
#   tests/run-at.sh build "2027-12-31 23:59:50" -L clock
#   tests/run-at.sh build "2027-10-31 02:59:55 +0200"     (before the autumn change)
set -euo pipefail

build=$1
moment=$2
shift 2
zone=Europe/Paris  # the tests' own, as tests/CMakeLists.txt pins it

lib=""
for candidate in /usr/lib/*/faketime/libfaketimeMT.so.1 /usr/lib/faketime/libfaketimeMT.so.1; do
  [ -e "$candidate" ] && lib=$candidate && break
done
if [ -z "$lib" ]; then
  echo "run-at: libfaketime is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
target=$(TZ=$zone date -d "$moment" +%s) || { echo "run-at: cannot read \"$moment\"" >&2; exit 1; }

offset=$(( target - $(date +%s) ))
if [ "$offset" -lt 0 ]; then
  echo "run-at: $moment is past; the monotonic clocks cannot go back" >&2
  exit 1
fi
echo "== at $(TZ=$zone date -d "@$target" '+%A %F %T %Z') (clocks +${offset} s): ctest $*"
cd "$build"
LD_PRELOAD="$lib${LD_PRELOAD:+:$LD_PRELOAD}" FAKETIME="+${offset}s" \
  FAKETIME_SKIP_CMDS="ctest,Xvfb,openbox,weston,weston-screenshooter,dbus-daemon,pulseaudio,pactl,parec" \
  ctest --output-on-failure "$@"
