#!/usr/bin/env bash
# The editor at rest with a flat folder of many files shown in the explorer: makes a
# project holding FILES empty files (default 100,000) and nothing else, starts the program
# on it under Xvfb with a fresh HOME, lets it settle, and prints what the program
# measures of itself over the next 10 s (ORVANE_IDLE_PROBE=1): its processor time, the UI
# thread's wake-ups and the resident memory among the rest.
#
# Usage: bench/explorer_idle.sh [BINARY]    (BINARY defaults to build/orvane)
# SETTLE_MS (default 10000) is the time from the first frame to the start of the 10 s.
# Needs Xvfb and xdotool.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/editor_run.sh"
bin=${1:-$here/../build/orvane}
[[ -x $bin ]] || { echo "explorer_idle.sh: no program at $bin (build it first)" >&2; exit 1; }
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "explorer_idle.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

project=$work/flat
mkdir -p "$project"
(cd "$project" && seq -f 'file_%06g.txt' 0 $((${FILES:-100000} - 1)) | xargs touch)

start_xvfb "$work" explorer_idle.sh
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME QT_QPA_PLATFORM WAYLAND_DISPLAY

home=$(mktemp -d "$work/home.XXXXXX")
HOME=$home DISPLAY=$display ORVANE_IDLE_PROBE=1 ORVANE_IDLE_SETTLE_MS=${SETTLE_MS:-10000} \
  timeout 120 "$bin" "$project" >"$work/out" 2>"$work/err" &
pid=$!
if window=$(DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name '^Orvane$' | head -n1); then
  DISPLAY=$display xdotool windowfocus "$window" 2>/dev/null || true
fi
status=0
wait "$pid" || status=$?
if [[ $status -ne 0 ]] || ! grep -q '^idle-probe: ' "$work/out"; then
  echo "explorer_idle.sh: the run failed (exit $status)" >&2
  cat "$work/out" "$work/err" >&2
  exit 1
fi
sed 's/^idle-probe: /  /' "$work/out"
