#!/usr/bin/env bash
# Typing and scrolling: starts the editor on a display of its own (Xvfb) with a fresh HOME
# on the 10,000-line C++ file (clangd answering) and then on a .txt copy of it (no server),
# types 200 characters one at a time at the end of the file, then makes 200 paced wheel
# steps from the top, and prints per key and per step what it cost: the frames the program
# drew (its own count, from its frame log: ORVANE_FRAME_LOG), the time from the press to
# the window's first damage (median and 95th percentile), the damage reports, and the
# processor time of the program's process, all its threads. A third file, "names", is
# the first 10,000 lines of libstdc++'s headers, where the new last line typed is made of
# names nothing declares ("auto value = alpha - beta / gamma; int count = 10; ..."), so
# that clangd answers nearly every key with a completion menu and diagnostics.
#
# Usage: bench/typing.sh [BINARY]    (BINARY defaults to build/orvane)
# KEYS_MS (default 130) is the time between keys, WHEEL_MS (default 10) between wheel
# steps, SETTLE_MS (default 8000) the time from the window's showing to the first key, for
# the server to read the file. PEER="geany kate" (either or both) measures the peers the
# same way in the same run, as timing peers (frames are then their damage reports; kate
# answers from clangd too). KINDS="cpp txt names" picks the files (default "cpp txt").
# PERF_OUT=FILE records the program with perf: its typing into FILE.KIND, its wheel steps
# into FILE.KIND.wheel (PERF_ARGS, default -g, picks how it unwinds).
# Needs Xvfb, xdotool and the X11, XTest and DAMAGE headers (Debian packages xvfb,
# xdotool, libx11-dev, libxtst-dev, libxdamage-dev), clangd for the C++ files, and
# libstdc++'s headers (g++) for "names".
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
trap end_run EXIT

build_probe "$work"

# The file's folder is the project; the text typed is code that calls what the file
# declares, so the server completes and diagnoses as it goes.
mkdir -p "$work/project"
write_sample "$work/project/sample.cpp"
cp "$work/project/sample.cpp" "$work/project/sample.txt"
typed_calls=$(awk 'BEGIN { for (i = 1; length(s) < 200; i++) s = s sprintf("total += function_%d(count);\n", i); printf "%s", substr(s, 1, 200) }')
# The headers of the newest libstdc++ one after the other, in name order.
if [[ " ${KINDS:-} " == *" names "* ]]; then
  headers=$(ls -d /usr/include/c++/*/ 2>/dev/null | sort -V | tail -n1)
  [[ -n $headers ]] || { echo "typing.sh: libstdc++'s headers are missing" >&2; exit 1; }
  find "$headers" -maxdepth 1 -type f | LC_ALL=C sort | xargs cat | awk 'NR <= 10000' >"$work/project/headers.cpp"
fi
typed_names=$(awk 'BEGIN { while (length(s) < 200) s = s "auto value = alpha - beta / gamma; int count = 10; "; printf "%s", substr(s, 1, 200) }')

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

# measure LABEL KIND "SEARCH" FRAME_LOG COMMAND...: starts the command on the file of
# KIND, finds its window with SEARCH (`window_of`), types, scrolls.
measure() {
  local label=$1 kind=$2 search=$3 log=$4
  shift 4
  local home file typed=$typed_calls
  case $kind in
    names) file=$work/project/headers.cpp typed=$typed_names ;;
    *) file=$work/project/sample.$kind ;;
  esac
  home=$(mktemp -d "$work/home.XXXXXX")
  [[ $1 == kate ]] && seed_kate_home "$home"
  HOME=$home DISPLAY=$display ORVANE_FRAME_LOG=$log "$@" "$file" >"$work/out.$label" 2>&1 &
  app_pid=$!
  local window
  window=$(WINDOW_WAIT=60 window_of $search) || { echo "typing.sh: no window for $label" >&2; cat "$work/out.$label" >&2; exit 1; }
  DISPLAY=$display xdotool windowfocus "$window" 2>/dev/null || true
  sleep "$settle"
  # The end of the file, on a new line.
  DISPLAY=$display xdotool key --window "$window" ctrl+End Return
  sleep 1
  perf_start "$label" "$kind"
  DISPLAY=$display "$probe" "$window" "$app_pid" "$log" type "$typed" "$keys_ms" >"$work/type.$label"
  perf_stop
  DISPLAY=$display xdotool key --window "$window" Escape ctrl+Home
  sleep 1
  local geometry w h
  geometry=$(DISPLAY=$display xdotool getwindowgeometry "$window" | awk '/Geometry/ { print $2 }')
  w=${geometry%x*}
  h=${geometry#*x}
  perf_start "$label" "$kind.wheel"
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

for peer in ${PEER:-}; do
  command -v "$peer" >/dev/null || { echo "typing.sh: $peer is missing" >&2; exit 1; }
done
for kind in ${KINDS:-cpp txt}; do
  measure "orvane, $kind" "$kind" '--name ^Orvane$' "$work/frames.$kind" "$bin"
  for peer in ${PEER:-}; do
    measure "$peer, $kind" "$kind" "$(peer_window "$peer")" - $(peer_command "$peer")
  done
done
