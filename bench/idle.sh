#!/usr/bin/env bash
# The editor at rest: starts it RUNS times (default 3) on a display of its own (Xvfb),
# each with a fresh HOME and the same 10,000-line C++ file, focuses its window, lets it
# settle, and prints what the program measures of itself over the next 10 s
# (ORVANE_IDLE_PROBE=1): the UI thread's wake-ups and what caused each, its processor
# time, the frames drawn and the resident memory at the end.
#
# Usage: bench/idle.sh [RUNS] [BINARY]    (BINARY defaults to build/orvane)
# FILE=path measures with that file (or folder) open instead; SETTLE_MS (default 5000) is the time
# from the first frame to the start of the 10 s.
# PEER="kate geany" (either or both) then measures each peer the same way on the same file,
# from outside as the kernel counts it: its processor time over 10 s, that of its main
# thread, and the main thread's waits (a blinking caret wakes it about twice a second).
# PEER_SETTLE_S (default 10) is the time from its window's showing to the start of the 10 s.
# Then, on the same display, build/bench/wake_floor gives the floor the toolkit and the
# kernel set under a 530 ms blink: a bare wake, a Qt timer, a timer presenting a caret
# (FLOOR=0 leaves it out).
# Needs Xvfb and xdotool (Debian packages xvfb, xdotool), and the peers named.
set -euo pipefail

runs=${1:-3}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/editor_run.sh"
bin=${2:-$here/../build/orvane}
[[ -x $bin ]] || { echo "idle.sh: no program at $bin (build it first)" >&2; exit 1; }
for tool in Xvfb xdotool ${PEER:-}; do
  command -v "$tool" >/dev/null || { echo "idle.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
bus_pid=
trap end_run EXIT

# The file's folder is the project: nothing else in it changes while the program rests.
mkdir -p "$work/project"
file=${FILE:-$work/project/sample.cpp}
if [[ -z ${FILE:-} ]]; then
  write_sample "$file"
fi

start_xvfb "$work" idle.sh

unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME QT_QPA_PLATFORM WAYLAND_DISPLAY

for run in $(seq "$runs"); do
  home=$(mktemp -d "$work/home.XXXXXX")
  out=$work/out.$run
  HOME=$home DISPLAY=$display ORVANE_IDLE_PROBE=1 ORVANE_IDLE_SETTLE_MS=${SETTLE_MS:-5000} \
    timeout 120 "$bin" "$file" >"$out" 2>"$work/err.$run" &
  pid=$!
  # The window takes the keyboard focus as a user's click would give it.
  if window=$(DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name '^Orvane$' | head -n1); then
    DISPLAY=$display xdotool windowfocus "$window" 2>/dev/null || true
  fi
  status=0
  wait "$pid" || status=$?
  if [[ $status -ne 0 ]] || ! grep -q '^idle-probe: ' "$out"; then
    echo "idle.sh: run $run failed (exit $status)" >&2
    cat "$out" "$work/err.$run" >&2
    exit 1
  fi
  echo "run $run:"
  sed 's/^idle-probe: /  /' "$out"
done

# thread_ns PID [TASK]: the processor time in ns of the process's thread TASK, or of all
# its threads.
thread_ns() {
  local total=0 ns f
  for f in /proc/$1/task/${2:-*}/schedstat; do
    read -r ns _ <"$f" 2>/dev/null && total=$((total + ns))
  done
  echo "$total"
}

# waits PID: the voluntary context switches of the process's main thread.
waits() {
  awk '$1 == "voluntary_ctxt_switches:" { print $2 }' "/proc/$1/task/$1/status"
}

if [[ " ${PEER:-} " == *" kate "* ]]; then
  command -v dbus-daemon >/dev/null || { echo "idle.sh: dbus-daemon is missing" >&2; exit 1; }
  { read -r bus; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
fi
for peer in ${PEER:-}; do
  for run in $(seq "$runs"); do
    home=$(mktemp -d "$work/home.XXXXXX")
    [[ $peer == kate ]] && seed_kate_home "$home"
    HOME=$home DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=${bus:-} $(peer_command "$peer") "$file" \
      >"$work/out.$peer" 2>&1 &
    app_pid=$!
    window=$(WINDOW_WAIT=60 window_of $(peer_window "$peer")) ||
      { echo "idle.sh: no window for $peer" >&2; cat "$work/out.$peer" >&2; exit 1; }
    DISPLAY=$display xdotool windowfocus "$window" 2>/dev/null || true
    sleep "${PEER_SETTLE_S:-10}"
    all=$(thread_ns "$app_pid") main=$(thread_ns "$app_pid" "$app_pid") woke=$(waits "$app_pid")
    sleep 10
    all=$(($(thread_ns "$app_pid") - all)) main=$(($(thread_ns "$app_pid" "$app_pid") - main))
    woke=$(($(waits "$app_pid") - woke))
    echo "$peer, run $run (load $(cut -d' ' -f1-3 /proc/loadavg)):"
    awk -v all="$all" -v main="$main" -v woke="$woke" 'BEGIN {
      printf "  10.0 s at rest: %d waits of the main thread, %.1f ms CPU of the main thread (%.1f ms of the whole process)\n", woke, main / 1e6, all / 1e6 }'
    stop_app
  done
done

floor=$here/../build/bench/wake_floor
if [[ ${FLOOR:-1} != 0 && -x $floor ]]; then
  echo "floor of a 530 ms blink on this machine (load $(cut -d' ' -f1-3 /proc/loadavg)):"
  DISPLAY=$display "$floor" 10 2>/dev/null | sed 's/^/  /'
fi
