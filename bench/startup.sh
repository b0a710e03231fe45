#!/usr/bin/env bash
# Start-up time: starts the editor RUNS times (default 15) on a display of its own (Xvfb),
# each time with a fresh HOME and the same 10,000-line C++ file, and prints the median
# time to the first frame painted into the shown window.
#
# The editor measures itself (ORVANE_STARTUP_PROBE=1): from its process start as the
# kernel records it, in clock ticks (10 ms), so each figure can be up to a tick high.
# The script also measures from its own clock just before each start, to the
# microsecond, from the wall-clock time the editor prints with its line, and gives the
# main thread's processor time and page faults to that frame, which depend less on
# what else the machine is doing. On a virtual machine it also gives the processor time
# the host took from this machine's processors during each start ("steal" in
# /proc/stat): while that is more than a few milliseconds a start, the host is busy and
# the times read high whatever the program does.
#
# Usage: bench/startup.sh [RUNS] [BINARY]    (BINARY defaults to build/orvane)
# BINARY build/bench/startup_floor times a bare Qt window of the same size showing a
# screen of code, the floor under the editor's figure on this machine; VS=that binary
# starts it after each start of BINARY, in turns, and gives its medians and the median of
# the pairs' ratios, with the load before and after.
# With SESSION=1 each start restores a session instead: one project holding the file and
# two small ones as three tabs, the long file active, and no command-line argument.
# Needs Xvfb (Debian package xvfb).
set -euo pipefail

runs=${1:-15}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/editor_run.sh"
bin=${2:-$here/../build/orvane}
[[ -x $bin ]] || { echo "startup.sh: no program at $bin (build it first)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "startup.sh: Xvfb is missing (apt-get install xvfb)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
trap end_run EXIT

# The file's folder holds only what the starts open: the explorer of each start lists the
# same entries, not the homes and outputs of the starts before it.
project=$work/project
mkdir "$project"
file=$project/sample.cpp
write_sample "$file"
session=${SESSION:-0}
if [[ $session == 1 ]]; then
  printf 'int one() { return 1; }\n' >"$project/one.cpp"
  printf 'int two() { return 2; }\n' >"$project/two.cpp"
fi
# A fresh config folder for one start: empty, or holding the restored session.
seed_home() {
  [[ $session == 1 ]] || return 0
  local config=$1/.config/orvane-ide
  mkdir -p "$config"
  printf '* %s\n' "$project" >"$config/projects.txt"
  printf '{"zoom": 100, "panel_open": true, "assistant_open": false, "projects": [{"root": "%s", "files": [{"path": "%s", "row": 0, "col": 0}, {"path": "%s", "row": 0, "col": 0}, {"path": "%s", "row": 5000, "col": 0}], "active_file": "%s", "expanded": []}]}\n' \
    "$project" "$project/one.cpp" "$project/two.cpp" "$file" "$file" >"$config/session.json"
}

start_xvfb "$work" startup.sh

# Each start sees only its fresh HOME: no settings, session or caches of earlier ones.
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME QT_QPA_PLATFORM WAYLAND_DISPLAY

tick_ms=$((1000 / $(getconf CLK_TCK)))
# The processor time the host took from all of this machine's processors so far, in ms.
stolen_ms() { awk -v t="$tick_ms" '/^cpu / { print $9 * t; exit }' /proc/stat 2>/dev/null || echo 0; }

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# start_once BINARY RUN: one start to its first frame; sets ms, from_launch, main_cpu,
# main_faults and steal.
start_once() {
  local binary=$1 run=$2 home out pid watchdog status line start steal_before
  home=$(mktemp -d "$work/home.XXXXXX")
  seed_home "$home"
  local args=("$file")
  [[ $session == 1 ]] && args=()
  out=$work/out.$run
  steal_before=$(stolen_ms)
  start=$EPOCHREALTIME
  HOME=$home DISPLAY=$display ORVANE_STARTUP_PROBE=1 "$binary" "${args[@]}" >"$out" 2>"$work/err.$run" &
  pid=$!
  (sleep 30 && kill "$pid" 2>/dev/null) &
  watchdog=$!
  status=0
  wait "$pid" || status=$?
  kill "$watchdog" 2>/dev/null || true
  wait "$watchdog" 2>/dev/null || true
  steal=$(($(stolen_ms) - steal_before))
  line=$(grep '^startup-probe: first frame' "$out" || true)
  if [[ $status -ne 0 || -z $line ]]; then
    echo "startup.sh: run $run of $binary failed (exit $status)" >&2
    cat "$out" "$work/err.$run" >&2
    exit 1
  fi
  ms=$(sed -n 's/.*first frame \([0-9.]*\) ms after process start.*/\1/p' <<<"$line")
  local wall
  wall=$(sed -n 's/.*wall clock \([0-9.]*\)).*/\1/p' <<<"$line")
  from_launch=$(awk -v a="$start" -v b="$wall" 'BEGIN { printf "%.1f", (b - a) * 1000 }')
  main_cpu=$(sed -n 's/.*main thread \([0-9.]*\) ms CPU.*/\1/p' <<<"$line")
  main_faults=$(sed -n 's/.*CPU, \([0-9]*\) page faults.*/\1/p' <<<"$line")
}

own=()
launcher=()
cpu=()
faults=()
stolen=()
vs_own=()
vs_launcher=()
vs_cpu=()
ratios=()
[[ -n ${VS:-} && ! -x $VS ]] && { echo "startup.sh: no program at $VS" >&2; exit 1; }
[[ -n ${VS:-} ]] && echo "load before: $(uptime)"
for run in $(seq "$runs"); do
  start_once "$bin" "$run"
  own+=("$ms")
  launcher+=("$from_launch")
  cpu+=("${main_cpu:-0}")
  faults+=("${main_faults:-0}")
  stolen+=("$steal")
  printf 'run %2d: %6s ms after process start, %6s ms after launch; main thread %6s ms CPU, %5s page faults; host took %s ms\n' \
    "$run" "$ms" "$from_launch" "${main_cpu:-?}" "${main_faults:-?}" "$steal"
  [[ -n ${VS:-} ]] || continue
  local_launch=$from_launch
  start_once "$VS" "$run.vs"
  vs_own+=("$ms")
  vs_launcher+=("$from_launch")
  vs_cpu+=("${main_cpu:-0}")
  ratios+=("$(awk -v a="$local_launch" -v b="$from_launch" 'BEGIN { printf "%.3f", a / b }')")
  printf '    %s: %6s ms after process start, %6s ms after launch; main thread %6s ms CPU\n' \
    "$(basename "$VS")" "$ms" "$from_launch" "${main_cpu:-?}"
done

# The fastest start shows what the program costs when nothing else on the machine is
# in its way; the median is the figure to compare with the goal.
fastest() { sort -n | head -n1; }
printf 'median of %d starts to the first frame: %s ms after process start, %s ms after launch\n' \
  "$runs" "$(printf '%s\n' "${own[@]}" | median)" "$(printf '%s\n' "${launcher[@]}" | median)"
printf 'fastest start: %s ms after process start, %s ms after launch\n' \
  "$(printf '%s\n' "${own[@]}" | fastest)" "$(printf '%s\n' "${launcher[@]}" | fastest)"
# What the UI thread spent to the first frame: a loaded machine bends these less.
printf 'median main thread to the first frame: %s ms CPU, %s page faults\n' \
  "$(printf '%s\n' "${cpu[@]}" | median)" "$(printf '%s\n' "${faults[@]}" | median)"
printf 'processor time the host took during a start: median %s ms, %s ms in all\n' \
  "$(printf '%s\n' "${stolen[@]}" | median)" "$(printf '%s\n' "${stolen[@]}" | awk '{ t += $1 } END { print t }')"
if [[ -n ${VS:-} ]]; then
  echo "load after:  $(uptime)"
  printf '%s, median of %d starts: %s ms after process start, %s ms after launch, main thread %s ms CPU\n' \
    "$(basename "$VS")" "$runs" "$(printf '%s\n' "${vs_own[@]}" | median)" \
    "$(printf '%s\n' "${vs_launcher[@]}" | median)" "$(printf '%s\n' "${vs_cpu[@]}" | median)"
  printf 'the program over %s, start by start after launch: median %s (%s)\n' "$(basename "$VS")" \
    "$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')" "${ratios[*]}"
fi
