#!/usr/bin/env bash
# The editor at rest with both Changes views open on a big repository: builds one (200
# committed files, three of them changed, and a new folder `data/` of NEW_FILES files,
# default 20,000), starts the program on it under Xvfb with a fresh HOME, opens the side
# panel's Changes view and the bottom panel's Changes tab, lets it settle, and prints
# what the program measures of itself over the next 10 s (ORVANE_IDLE_PROBE=1): its
# processor time and resident memory among the rest.
#
# Usage: bench/changes_idle.sh [BINARY]    (BINARY defaults to build/orvane)
# SETTLE_MS (default 20000) is the time from the first frame to the start of the 10 s.
# The tab and the view are clicked at CHANGES_TAB_AT and SIDE_CHANGES_AT ("x y" in the
# 1512 x 870 window; the defaults fit the default layout). SHOT=file.png also saves a
# screenshot of the screen before the measurement.
# Needs Xvfb, xdotool and git; SHOT needs ImageMagick's import.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/editor_run.sh"
bin=${1:-$here/../build/orvane}
[[ -x $bin ]] || { echo "changes_idle.sh: no program at $bin (build it first)" >&2; exit 1; }
for tool in Xvfb xdotool git; do
  command -v "$tool" >/dev/null || { echo "changes_idle.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
trap end_run EXIT

repo=$work/repo
mkdir -p "$repo"
for i in $(seq 0 199); do
  mkdir -p "$repo/src_$((i % 10))"
  echo "int unit$i = $i;" >"$repo/src_$((i % 10))/unit_$i.cpp"
done
git -C "$repo" init -q -b main
git -C "$repo" add -A
git -C "$repo" -c user.name=Bench -c user.email=bench@example.com commit -q -m Start
for i in 0 10 20; do echo "int changed;" >"$repo/src_0/unit_$i.cpp"; done
mkdir -p "$repo/data"
awk -v n="${NEW_FILES:-20000}" -v dir="$repo/data" 'BEGIN {
  for (i = 0; i < n; i++) {
    f = dir "/item_" i ".txt"
    for (l = 0; l < 8; l++) printf "record %d field %d value\n", i, l > f
    close(f)
  }
}'

start_xvfb "$work" changes_idle.sh
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME QT_QPA_PLATFORM WAYLAND_DISPLAY

home=$(mktemp -d "$work/home.XXXXXX")
HOME=$home DISPLAY=$display ORVANE_IDLE_PROBE=1 ORVANE_IDLE_SETTLE_MS=${SETTLE_MS:-20000} \
  timeout 120 "$bin" "$repo" >"$work/out" 2>"$work/err" &
pid=$!
window=$(DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name '^Orvane$' | head -n1)
DISPLAY=$display xdotool windowfocus "$window" 2>/dev/null || true
sleep 2
# The bottom panel (Ctrl+Shift+M), its Changes tab, then the side panel's Changes view.
DISPLAY=$display xdotool key --window "$window" ctrl+shift+m
sleep 1
read -r tab_x tab_y side_x side_y < <(echo "${CHANGES_TAB_AT:-569 577} ${SIDE_CHANGES_AT:-256 89}")
DISPLAY=$display xdotool mousemove --window "$window" "$tab_x" "$tab_y" click 1
sleep 1
DISPLAY=$display xdotool mousemove --window "$window" "$side_x" "$side_y" click 1
if [[ -n ${SHOT:-} ]]; then
  sleep 8
  DISPLAY=$display import -window root "$SHOT"
fi
status=0
wait "$pid" || status=$?
if [[ $status -ne 0 ]] || ! grep -q '^idle-probe: ' "$work/out"; then
  echo "changes_idle.sh: the run failed (exit $status)" >&2
  cat "$work/out" "$work/err" >&2
  exit 1
fi
sed 's/^idle-probe: /  /' "$work/out"
