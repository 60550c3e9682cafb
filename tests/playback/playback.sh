#!/usr/bin/env bash
# Real playback: a private PulseAudio server with a null sink, a recording of its monitor,
# and the driver playing the WAV once and looped, the beeps, and the stops. The recording
# is then measured window by window with sox, and the beeps are counted.
#
# usage: playback.sh <driver> <disk dir> [<beep counter> [<driver mode>]]
# The counter is the playback driver (its "count" mode); by default the driver itself. The
# driver is run in its mode ("run" by default).
# Exit 77 (skipped) when the sound server or the tools are not installed.
set -u
export LC_ALL=C

driver=$1
disk=$2
counter=${3:-$driver}
mode=${4:-run}
rate=48000

for tool in pulseaudio parec sox; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

# Everything of the server and its clients lives in $work: no user or system session,
# no D-Bus, no display, no autospawn of another server.
server_env() {
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config"
  export PULSE_RUNTIME_PATH="$work/run/pulse" PULSE_STATE_PATH="$work/state"
  export PULSE_CONFIG_PATH="$work/config" PULSE_CONFIG="$work/daemon.conf"
  export PULSE_CLIENTCONFIG="$work/client.conf"
  export PULSE_SERVER="unix:$work/run/pulse/native"
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS PULSE_SINK PULSE_SOURCE
}

# The server and the recorder are not this shell's children once a driver has restarted
# them (see --server below): their numbers are kept in files.
stop_pid() {
  local file=$work/$1.pid pid
  [ -s "$file" ] || return 0
  pid=$(cat "$file")
  kill "-${2:-TERM}" "$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  rm -f "$file"
}

# The server keeps the real time when the tests run at a faked moment (tests/run-at.sh).
start_server() {
  env -u LD_PRELOAD -u FAKETIME pulseaudio --daemonize=no --exit-idle-time=-1 -n --system=no --use-pid-file=no \
    --disable-shm=yes --realtime=no --high-priority=no \
    --log-target="file:$work/pulse.log" --log-level=notice \
    --load="module-null-sink sink_name=tocalis_null rate=$rate" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$work/run/pulse/native" \
    </dev/null >/dev/null 2>&1 &
  echo $! > "$work/pulse.pid"
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    kill -0 "$(cat "$work/pulse.pid")" 2>/dev/null || { cat "$work/pulse.log"; fail "the sound server did not start"; }
    sleep 0.1
  done
  pactl info >/dev/null 2>&1 || { cat "$work/pulse.log"; fail "the sound server does not answer"; }
  pactl set-default-sink tocalis_null || fail "cannot make the null sink the default"
}

# Records the monitor, raw s16 mono, into a new rec.raw, and sets rec_start. The start of
# the recording is worked out from its size (bytes recorded so far, taken at a known
# moment), not from when parec was launched.
start_recorder() {
  parec -d tocalis_null.monitor --format=s16le --rate=$rate --channels=1 --latency-msec=20 \
    > "$work/rec.raw" 2> "$work/parec.log" </dev/null &
  echo $! > "$work/rec.pid"
  for _ in $(seq 100); do
    [ -s "$work/rec.raw" ] && break
    sleep 0.05
  done
  [ -s "$work/rec.raw" ] || { cat "$work/parec.log"; fail "parec records nothing"; }
  sleep 2
  local now bytes
  now=$(date +%s%N)
  bytes=$(stat -c %s "$work/rec.raw")
  rec_start=$(( now - bytes * 1000000000 / (rate * 2) ))
}

# A driver kills the server and brings it back on the same socket, or stops it where it
# stands (SIGSTOP: it accepts connections and answers nothing) and lets it go on, through
#   $TOCALIS_PLAYBACK_SERVER stop|start|freeze|thaw
# "start" prints the start of the new recording (ns since the epoch); the windows the
# driver writes afterwards are of that recording. A frozen server records nothing, and
# once thawed renders the time it lost: the recording keeps to the clock.
if [ "${1:-}" = --server ]; then
  work=$3
  fail() { echo "FAIL: $*" >&2; exit 1; }
  server_env
  case $2 in
    stop) stop_pid rec; stop_pid pulse KILL ;;
    start) start_server; start_recorder; echo "$rec_start" ;;
    freeze) kill -STOP "$(cat "$work/pulse.pid")" ;;
    thaw) kill -CONT "$(cat "$work/pulse.pid")" ;;
    *) fail "unknown server command $2" ;;
  esac
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tocalis-playback.XXXXXX")
keep=0
cleanup() {
  [ -s "$work/pulse.pid" ] && kill -CONT "$(cat "$work/pulse.pid")" 2>/dev/null
  stop_pid rec
  stop_pid pulse
  if [ "$keep" = 1 ]; then
    echo "the recording and the logs are kept in $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  keep=1
  exit 1
}

mkdir -p "$work/home" "$work/run/pulse" "$work/config" "$work/state"
chmod 700 "$work/run" "$work/run/pulse"
server_env
printf 'autospawn = no\n' > "$work/client.conf"
printf 'realtime-scheduling = no\nhigh-priority = no\nflat-volumes = no\n' > "$work/daemon.conf"

start_server
echo "sound server up: $(pactl info | grep -E 'Server Version|Default Sink' | tr '\n' ' ')"
start_recorder
export TOCALIS_PLAYBACK_SERVER="bash $(readlink -f "$0") --server" TOCALIS_PLAYBACK_WORK="$work"

echo "--- driver"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
  "$driver" "$mode" "$disk" "$work/windows.txt" "$rec_start" 2>&1 | tee "$work/driver.log"
driver_rc=${PIPESTATUS[0]}
sleep 0.5
stop_pid rec
if [ "$driver_rc" = 77 ]; then
  echo "SKIP: the driver lacks a tool it needs"
  exit 77
fi
# What was heard is measured even when the driver failed: it tells why.
[ -s "$work/windows.txt" ] || fail "the driver wrote no windows (exit code $driver_rc)"

recorded=$(awk -v b="$(stat -c %s "$work/rec.raw")" -v r=$rate 'BEGIN { printf "%.3f", b / (2 * r) }')
echo "--- recording: $recorded s"

# Loud: clearly above silence. Silent: digital silence, give or take a stray sample.
loud_rms=0.02
silent_max=0.01
problems=0
while read -r name kind start length fewest most; do
  end=$(awk -v s="$start" -v l="$length" 'BEGIN { printf "%.3f", s + l }')
  if awk -v e="$end" -v r="$recorded" 'BEGIN { exit !(e > r) }'; then
    echo "$name: window $start..$end s runs past the recording ($recorded s)"
    problems=$((problems + 1))
    continue
  fi
  stats=$(sox -t raw -r $rate -e signed-integer -b 16 -c 1 -L "$work/rec.raw" -n \
            trim "$start" "$length" stat 2>&1)
  rms=$(echo "$stats" | awk '/^RMS +amplitude:/ { print $3 }')
  max=$(echo "$stats" | awk '/^Maximum amplitude:/ { print $3 }')
  [ -n "$rms" ] && [ -n "$max" ] || { echo "$stats"; fail "sox gave no figures for $name"; }
  verdict=ok
  case $kind in
    loud | beeps)
      awk -v x="$rms" -v t=$loud_rms 'BEGIN { exit !(x >= t) }' || verdict="FAIL: no sound heard"
      ;;
    silent)
      awk -v x="$max" -v t=$silent_max 'BEGIN { exit !(x <= t) }' || verdict="FAIL: sound where silence was due"
      ;;
  esac
  extra=""
  if [ "$kind" = beeps ]; then
    counted=$("$counter" count "$work/rec.raw" $rate "$start" "$length")
    beeps=${counted%% *}
    extra=" beeps=$counted"
    if [ "$verdict" = ok ] && ! [ "$beeps" -ge "$fewest" ] 2>/dev/null; then
      verdict="FAIL: $beeps distinct beeps heard, $fewest expected at least"
    elif [ "$verdict" = ok ] && ! [ "$beeps" -le "$most" ]; then
      verdict="FAIL: $beeps distinct beeps heard, $most expected at most"
    fi
  fi
  printf '%-18s %-6s %7s..%-7s RMS=%-9s max=%-9s %s%s\n' \
    "$name" "$kind" "$start" "$end" "$rms" "$max" "$verdict" "$extra"
  [ "$verdict" = ok ] || problems=$((problems + 1))
done < "$work/windows.txt"

[ "$driver_rc" = 0 ] || fail "the driver failed (exit code $driver_rc)"
[ "$problems" = 0 ] || fail "$problems window(s) did not sound as expected"
echo "PASS"
