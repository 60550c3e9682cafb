#!/usr/bin/env bash
# Starts TOCALIS from a working copy of the installation set, so that running it never
# changes the set's own TOCALIS.INI: the program and its files are refreshed from the set,
# the settings file is copied only the first time and then kept from run to run.
set -euo pipefail
build="${1:-build}"
disk="$build/disk"
run="$build/run"

mkdir -p "$run"
for f in TOCALIS.EXE TOCALIHP.HLP TOCALIS.DOC MINUT.WAV REVEIL.WAV; do
  cp -p "$disk/$f" "$run/$f"
done
[ -e "$run/TOCALIS.INI" ] || cp -p "$disk/TOCALIS.INI" "$run/TOCALIS.INI"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run-tocalis: no display here (neither WAYLAND_DISPLAY nor DISPLAY is set); TOCALIS needs one." >&2
  echo "run-tocalis: for a look without a screen: xvfb-run -a $run/TOCALIS.EXE" >&2
  exit 1
fi
# On a Wayland session, natively on Wayland, even where the session also offers X
# (Xwayland); X only if the Wayland plugin cannot start. A platform asked for is kept.
if [ -z "${QT_QPA_PLATFORM:-}" ] &&
   { [ -n "${WAYLAND_DISPLAY:-}" ] || [ "${XDG_SESSION_TYPE:-}" = wayland ]; }; then
  export QT_QPA_PLATFORM="wayland;xcb"
fi
cd "$run"
exec ./TOCALIS.EXE
