#!/usr/bin/env bash
# Big files beside the peers: starts each program on a display of its own (Xvfb) with a
# fresh HOME on one file and, once it has settled, sends one thing and measures what it
# cost: the time from the press to the window's first damage, and the processor time of
# the program's process, all its threads, until the next step (typing_probe).
# - "end": the first Ctrl+End after the start, in a 1,000,000-line text, an 8 MiB log and
#   an 8 MiB C++ file (libstdc++'s headers one after the other), beside geany;
# - "find": the find bar (Ctrl+F) and "marker" typed into it one key at a time, in a text
#   of 200,000 lines of which 10,000 hold the word ("sparse") or all do ("dense"),
#   beside kate; the figure is the last key's, the one with the fewest matches to show.
# Each round starts every program once on every file, the editor and its peer in turn,
# so that both meet the same load; the medians over ROUNDS rounds (default 5) follow,
# with the machine's load before and after.
#
# Usage: bench/big_files.sh [BINARY]    (BINARY defaults to build/orvane)
# ROWS="end find" picks the rows (default both); SETTLE_MS (default 3000) is the time from
# the window's showing to the key, for the program to read and show the file; END_MS
# (default 1500) the time the figures of Ctrl+End cover, FIND_MS (default 400) the time
# between the find bar's keys. VERBOSE=1 prints every run's figures.
# Needs Xvfb, xdotool, the X11, XTest and DAMAGE headers (Debian packages xvfb, xdotool,
# libx11-dev, libxtst-dev, libxdamage-dev), libstdc++'s headers (g++), and the peers:
# Debian's geany and kate packages.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/editor_run.sh"
bin=${1:-$here/../build/orvane}
[[ -x $bin ]] || { echo "big_files.sh: no program at $bin (build it first)" >&2; exit 1; }
for tool in Xvfb xdotool cc geany kate; do
  command -v "$tool" >/dev/null || { echo "big_files.sh: $tool is missing" >&2; exit 1; }
done
rounds=${ROUNDS:-5}
rows=${ROWS:-end find}
settle=$(awk -v ms="${SETTLE_MS:-3000}" 'BEGIN { printf "%.3f", ms / 1000 }')
end_ms=${END_MS:-1500}
find_ms=${FIND_MS:-400}

work=$(mktemp -d)
xvfb_pid=
app_pid=
trap end_run EXIT

build_probe "$work"
files=$work/files
mkdir -p "$files"
# Eight bytes a line: a million lines stay under the editor's 8 MiB limit.
awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "%07d\n", i }' >"$files/lines.txt"
awk 'BEGIN {
  split("INFO WARN INFO DEBUG INFO ERROR", level, " ")
  for (i = 0; ; i++) {
    line = sprintf("2024-05-01 12:%02d:%02d.%03d %-5s [worker-%d] request %d served in %d ms\n",
                   (i / 60000) % 60, (i / 1000) % 60, i % 1000, level[i % 6 + 1], i % 8, i, i % 97)
    bytes += length(line)
    if (bytes > 8000000) break
    printf "%s", line
  }
}' >"$files/server.log"
headers=$(ls -d /usr/include/c++/*/ 2>/dev/null | sort -V | tail -n1)
[[ -n $headers ]] || { echo "big_files.sh: libstdc++'s headers are missing" >&2; exit 1; }
find "$headers" -type f | LC_ALL=C sort | xargs cat |
  awk '{ bytes += length($0) + 1 } bytes <= 8000000' >"$files/headers.cpp"
for kind in sparse dense; do
  awk -v every=$([[ $kind == sparse ]] && echo 20 || echo 1) 'BEGIN {
    for (i = 0; i < 200000; i++)
      printf (i % every == 0 ? "  value_%d = marker(%d);\n" : "  value_%d = other(%d);\n"), i, i % 1000
  }' >"$files/find-$kind.txt"
done

start_xvfb "$work" big_files.sh
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME QT_QPA_PLATFORM WAYLAND_DISPLAY

# run NAME FILE MODE ARG: starts NAME (orvane, geany or kate) on FILE, lets it settle, runs
# the probe in MODE with ARG ("keys ctrl+End" or "type marker") and appends each step's
# "latency_us cpu_us" to $work/figures.NAME.FILE.MODE.
run() {
  local name=$1 file=$2 mode=$3 arg=$4 home search out
  home=$(mktemp -d "$work/home.XXXXXX")
  if [[ $name == orvane ]]; then
    search='--name ^Orvane$'
    HOME=$home DISPLAY=$display "$bin" "$files/$file" >"$work/out.$name" 2>&1 &
  else
    [[ $name == kate ]] && seed_kate_home "$home"
    search=$(peer_window "$name")
    HOME=$home DISPLAY=$display $(peer_command "$name") "$files/$file" >"$work/out.$name" 2>&1 &
  fi
  app_pid=$!
  local window
  window=$(WINDOW_WAIT=60 window_of $search) ||
    { echo "big_files.sh: no window for $name on $file" >&2; cat "$work/out.$name" >&2; exit 1; }
  DISPLAY=$display xdotool windowfocus "$window" 2>/dev/null || true
  sleep "$settle"
  local step_ms=$end_ms
  if [[ $mode == type ]]; then
    step_ms=$find_ms
    DISPLAY=$display xdotool key --window "$window" ctrl+f
    sleep 1
  fi
  out=$work/probe.$name
  DISPLAY=$display "$probe" "$window" "$app_pid" - "$mode" "$arg" "$step_ms" >"$out"
  awk '$1 == "step" { print $4, $8 }' "$out" >>"$work/figures.$name.$file.$mode"
  [[ -n ${VERBOSE:-} ]] && sed "s/^/    $name $file: /" "$out"
  stop_app
}

# report LABEL FILE MODE PEER: the medians of the last step's figures, the editor's and
# its peer's.
report() {
  local label=$1 file=$2 mode=$3 peer=$4 steps
  steps=$([[ $mode == type ]] && echo 6 || echo 1)
  python3 - "$work" "$file" "$mode" "$peer" "$steps" "$label" <<'PY'
import statistics, sys
work, file, mode, peer, steps, label = sys.argv[1:]
steps = int(steps)
def last_steps(name):
    with open(f"{work}/figures.{name}.{file}.{mode}") as f:
        rows = [tuple(float(v) / 1000 for v in line.split()) for line in f if line.strip()]
    return rows[steps - 1::steps]
own, other = last_steps("orvane"), last_steps(peer)
def median(rows, i):
    return statistics.median(r[i] for r in rows)
print(f"  {label:34} orvane {median(own, 0):7.1f} ms to the screen, {median(own, 1):7.1f} ms CPU"
      f" | {peer} {median(other, 0):7.1f} ms, {median(other, 1):7.1f} ms CPU"
      f" | ratio {median(own, 0) / median(other, 0):.2f} (screen), {median(own, 1) / median(other, 1):.2f} (CPU)"
      f"  [{len(own)} runs each]")
PY
}

echo "load before: $(uptime)"
for ((round = 0; round < rounds; round++)); do
  for row in $rows; do
    case $row in
      end)
        for file in lines.txt server.log headers.cpp; do
          run orvane "$file" keys ctrl+End
          run geany "$file" keys ctrl+End
        done
        ;;
      find)
        for file in find-sparse.txt find-dense.txt; do
          run orvane "$file" type marker
          run kate "$file" type marker
        done
        ;;
      *) echo "big_files.sh: no row $row" >&2; exit 1 ;;
    esac
  done
done
echo "load after:  $(uptime)"
echo "medians of $rounds rounds (the last key's figures for the find bar):"
for row in $rows; do
  case $row in
    end)
      report "first Ctrl+End, 1,000,000 lines" lines.txt keys geany
      report "first Ctrl+End, 8 MiB log" server.log keys geany
      report "first Ctrl+End, 8 MiB C++" headers.cpp keys geany
      ;;
    find)
      report "find bar, 10,000 of 200,000 lines" find-sparse.txt type kate
      report "find bar, 200,000 of 200,000 lines" find-dense.txt type kate
      ;;
  esac
done
