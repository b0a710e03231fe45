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
# Then, on the same display, build/bench/wake_floor gives the floor the toolkit and the
# kernel set under a 530 ms blink: a bare wake, a Qt timer, a timer presenting a caret
# (FLOOR=0 leaves it out).
# Needs Xvfb and xdotool (Debian packages xvfb, xdotool).
set -euo pipefail

runs=${1:-3}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/editor_run.sh"
bin=${2:-$here/../build/orvane}
[[ -x $bin ]] || { echo "idle.sh: no program at $bin (build it first)" >&2; exit 1; }
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "idle.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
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

floor=$here/../build/bench/wake_floor
if [[ ${FLOOR:-1} != 0 && -x $floor ]]; then
  echo "floor of a 530 ms blink on this machine (load $(cut -d' ' -f1-3 /proc/loadavg)):"
  DISPLAY=$display "$floor" 10 2>/dev/null | sed 's/^/  /'
fi
