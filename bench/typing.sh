#!/usr/bin/env bash
# Typing and scrolling: starts the editor on a display of its own (Xvfb) with a fresh HOME
# on the 10,000-line C++ file (clangd answering) and then on a .txt copy of it (no server),
# types 200 characters one at a time at the end of the file, then makes 200 paced wheel
# steps from the top, and prints per key and per step what it cost: the frames the program
# drew (its own count, from its frame log: ORVANE_FRAME_LOG), the time from the press to
# the window's first damage (median and 95th percentile), the damage reports, and the
# processor time of the program's process, all its threads.
#
# Usage: bench/typing.sh [BINARY]    (BINARY defaults to build/orvane)
# KEYS_MS (default 130) is the time between keys, WHEEL_MS (default 10) between wheel
# steps, SETTLE_MS (default 8000) the time from the window's showing to the first key, for
# the server to read the file. PEER=geany measures geany the same way in the same run, as
# a timing peer (frames are then its damage reports). KINDS="cpp txt" picks the files.
# PERF_OUT=FILE records the program with perf: its typing into FILE.cpp and FILE.txt, its
# wheel steps into FILE.cpp.wheel and FILE.txt.wheel (PERF_ARGS, default -g, picks how it
# unwinds).
# Needs Xvfb, xdotool and the X11, XTest and DAMAGE headers (Debian packages xvfb,
# xdotool, libx11-dev, libxtst-dev, libxdamage-dev), and clangd for the C++ file.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/editor_run.sh"
bin=${1:-$here/../build/orvane}
[[ -x $bin ]] || { echo "typing.sh: no program at $bin (build it first)" >&2; exit 1; }
for tool in Xvfb xdotool cc; do
  command -v "$tool" >/dev/null || { echo "typing.sh: $tool is missing" >&2; exit 1; }
done
keys_ms=${KEYS_MS:-130}
wheel_ms=${WHEEL_MS:-10}
settle=$(awk -v ms="${SETTLE_MS:-8000}" 'BEGIN { printf "%.3f", ms / 1000 }')

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [[ -n $app_pid ]] && stop_app
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

probe=$work/typing_probe
cc -O2 -Wall -Wextra "$here/typing_probe.c" -o "$probe" -lX11 -lXtst -lXdamage -lXfixes

# The file's folder is the project; the text typed is code that calls what the file
# declares, so the server completes and diagnoses as it goes.
mkdir -p "$work/project"
write_sample "$work/project/sample.cpp"
cp "$work/project/sample.cpp" "$work/project/sample.txt"
typed=$(awk 'BEGIN { for (i = 1; length(s) < 200; i++) s = s sprintf("total += function_%d(count);\n", i); printf "%s", substr(s, 1, 200) }')

start_xvfb "$work" typing.sh
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME QT_QPA_PLATFORM WAYLAND_DISPLAY

# summarize NAME OUTPUT: the figures of one phase from the probe's lines.
summarize() {
  local name=$1 out=$2 latencies
  latencies=$(awk '$1 == "step" && $4 >= 0 { print $4 / 1000 }' "$out" | sort -n | tr '\n' ' ')
  awk -v name="$name" -v latencies="$latencies" '
    $1 == "step" { n++; dmg += $6; if ($10 >= 0) { fr += $10; logged = 1 } if ($4 < 0) missed++ }
    $1 == "total" { total = $3 / 1000 }
    END {
      m = split(latencies, lat, " ")
      med = m % 2 ? lat[(m + 1) / 2] : (lat[m / 2] + lat[m / 2 + 1]) / 2
      p95 = lat[int(m * 0.95 + 0.999)]
      printf "  %-22s %d steps: CPU %.1f ms in all, %.2f ms a step; latency median %.2f ms, p95 %.2f ms", name, n, total, total / n, med, p95
      if (missed) printf " (%d without damage)", missed
      if (logged) printf "; frames %.2f a step", fr / n
      printf "; damage reports %.2f a step\n", dmg / n
    }' "$out"
}

# window_of PID NAME: the first visible window named NAME.
window_of() {
  DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n1
}

# measure LABEL FILE WINDOW_NAME FRAME_LOG COMMAND...: starts the command, types, scrolls.
measure() {
  local label=$1 file=$2 name=$3 log=$4
  shift 4
  local home
  home=$(mktemp -d "$work/home.XXXXXX")
  HOME=$home DISPLAY=$display ORVANE_FRAME_LOG=$log "$@" "$file" >"$work/out.$label" 2>&1 &
  app_pid=$!
  local window
  window=$(window_of "$name") || { echo "typing.sh: no window for $label" >&2; cat "$work/out.$label" >&2; exit 1; }
  DISPLAY=$display xdotool windowfocus "$window" 2>/dev/null || true
  sleep "$settle"
  # The end of the file, on a new line.
  DISPLAY=$display xdotool key --window "$window" ctrl+End Return
  sleep 1
  perf_start "$label" "${file##*.}"
  DISPLAY=$display "$probe" "$window" "$app_pid" "$log" type "$typed" "$keys_ms" >"$work/type.$label"
  perf_stop
  DISPLAY=$display xdotool key --window "$window" Escape ctrl+Home
  sleep 1
  local geometry w h
  geometry=$(DISPLAY=$display xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }')
  w=${geometry%x*}
  h=${geometry#*x}
  perf_start "$label" "${file##*.}.wheel"
  DISPLAY=$display "$probe" "$window" "$app_pid" "$log" wheel 200 "$wheel_ms" $((w / 2)) $((h / 2)) >"$work/wheel.$label"
  perf_stop
  echo "$label:"
  summarize "typing 200 characters" "$work/type.$label"
  summarize "200 wheel steps" "$work/wheel.$label"
  if [[ -n ${VERBOSE:-} ]]; then sed 's/^/    /' "$work/type.$label"; fi
  stop_app
}

# perf_start LABEL SUFFIX: with PERF_OUT set, records the program (not a peer) into
# PERF_OUT.SUFFIX until perf_stop.
perf_pid=
perf_start() {
  [[ -n ${PERF_OUT:-} && $1 == orvane* ]] || return 0
  perf record -q ${PERF_ARGS:--g} -F 1999 -p "$app_pid" -o "$PERF_OUT.$2" 2>/dev/null &
  perf_pid=$!
}
perf_stop() {
  [[ -n $perf_pid ]] || return 0
  kill -INT "$perf_pid"
  wait "$perf_pid" 2>/dev/null || true
  perf_pid=
}

# stop_app: ends the program measured; a peer that asks about its unsaved text on SIGTERM
# is killed after a second.
stop_app() {
  kill "$app_pid" 2>/dev/null || true
  for _ in $(seq 20); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -9 "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=
}

for kind in ${KINDS:-cpp txt}; do
  measure "orvane, .$kind" "$work/project/sample.$kind" '^Orvane$' "$work/frames.$kind" "$bin"
  if [[ ${PEER:-} == geany ]]; then
    command -v geany >/dev/null || { echo "typing.sh: geany is missing" >&2; exit 1; }
    measure "geany, .$kind" "$work/project/sample.$kind" 'Geany$' - geany --no-session --no-plugins
  fi
done
