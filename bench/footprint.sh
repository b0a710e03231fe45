#!/usr/bin/env bash
# Memory and drawing cost: starts the editor on a display of its own (Xvfb) with a fresh
# HOME on the 10,000-line C++ file (clangd answering), in a folder that also holds 200
# small C++ files, and prints:
# - its resident memory and private anonymous memory 10 s after the start
#   (/proc/PID/smaps_rollup: Rss and Anonymous);
# - the processor time (all its threads, from the key to the next step), the frames drawn
#   and the presents of a drawn frame (a layer's fade, a caret's blink or slide) of opening
#   the command palette and of opening the file palette, 10 times each, closed by Escape
#   between (medians);
# - the same figures of a tab switch between two of three open tabs (the next tab, then
#   the previous one, 10 times each), and with 203 tabs open;
# - its resident memory before opening 200 more files, with them open (10 s after the
#   last), and 10 s after closing them all.
# With PEER="geany kate" (either or both) the peers are measured the same way in the same
# run: their frames are then the damage reports their window got. geany has no palette.
# The files reach the editor through its file palette, one at a time (Ctrl+P, the name,
# Return); geany gets them through its socket from a second `geany` with the names and
# kate from a second `kate -p PID` on a private D-Bus session, each the peer's own way of
# opening files in a running window. All three close them with Ctrl+W, one at a time.
# ONLY=palettes measures the start and the two palettes alone (ROUNDS times each,
# default 10), and nothing after them.
# SIZES="1 8" (the default; empty for none) also starts each program on a C++ file of
# each size in MiB and gives the resident memory per MiB between the smallest and the
# largest, 10 s after the start.
# Then bench/explorer_idle.sh gives the processor time at rest with a 100,000-file flat
# folder shown, and bench/typing.sh (with the same PEER) the cost per key of a line of
# undeclared names (KINDS=names); FLAT=0 and NAMES=0 leave them out.
#
# Usage: bench/footprint.sh [BINARY]    (BINARY defaults to build/orvane)
# SWITCH_MS (default 700) is the time between tab switches and between palette keys.
# Needs Xvfb, xdotool, the X11, XTest and DAMAGE headers (Debian packages xvfb, xdotool,
# libx11-dev, libxtst-dev, libxdamage-dev) and clangd; kate also needs dbus-daemon
# (dbus). The peers: Debian's geany and kate packages.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/editor_run.sh"
bin=${1:-$here/../build/orvane}
[[ -x $bin ]] || { echo "footprint.sh: no program at $bin (build it first)" >&2; exit 1; }
for tool in Xvfb xdotool cc; do
  command -v "$tool" >/dev/null || { echo "footprint.sh: $tool is missing" >&2; exit 1; }
done
for peer in ${PEER:-}; do
  command -v "$peer" >/dev/null || { echo "footprint.sh: $peer is missing" >&2; exit 1; }
done
switch_ms=${SWITCH_MS:-700}
only=${ONLY:-}
[[ -z $only || $only == palettes ]] || { echo "footprint.sh: ONLY takes palettes" >&2; exit 1; }
rounds=${ROUNDS:-10}

work=$(mktemp -d)
xvfb_pid=
app_pid=
bus_pid=
trap end_run EXIT

build_probe "$work"
project=$work/project
mkdir -p "$project"
write_sample "$project/sample.cpp"
# f200.cpp and f201.cpp are the two tabs switched between; the others the 200 opened.
names=()
for i in $(seq 0 201); do
  name=$(printf 'f%03d.cpp' "$i")
  ((i < 200)) && names+=("$name")
  awk -v n="$i" 'BEGIN {
    for (j = 0; j < 400; j++)
      printf "int unit%d_%d(int v) { return v * %d + %d; }  // line %d of file %d\n", n, j, j, j % 7, j, n
  }' >"$project/$name"
done
# write_lines FILE MIB: a C++ file of lines like the sample's, just under MIB mebibytes
# (the editor opens files up to 8 MiB).
write_lines() {
  awk -v bytes=$(($2 << 20)) 'BEGIN {
    for (i = 0; ; i++) {
      line = sprintf("int function_%d(int value) { return value * %d + compute(items[%d], \"label\"); }  // note %d", i, i, i % 97, i)
      if (total + length(line) + 1 > bytes) break
      print line
      total += length(line) + 1
    }
  }' >"$1"
}
sizes=(${SIZES-1 8})
[[ -z $only ]] || sizes=()
for mib in "${sizes[@]}"; do
  mkdir -p "$work/big$mib"
  write_lines "$work/big$mib/big.cpp" "$mib"
done

start_xvfb "$work" footprint.sh
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME QT_QPA_PLATFORM WAYLAND_DISPLAY

# memory PID: "RSS ANON" in MiB, from the kernel's sums of the process's mappings.
memory() {
  awk '$1 == "Rss:" { rss = $2 } $1 == "Anonymous:" { anon = $2 }
       END { printf "%.1f %.1f\n", rss / 1024, anon / 1024 }' "/proc/$1/smaps_rollup"
}

# keys_of ROLE PROGRAM: the key combos of ROLE (tabs, commands, files) there, each
# pressed in turn: the tab switches go to the previous tab and back.
keys_of() {
  case $2:$1 in
    orvane:tabs) echo ctrl+shift+Tab ctrl+Tab ;;
    orvane:commands) echo ctrl+shift+p Escape ;;
    orvane:files) echo ctrl+p Escape ;;
    kate:commands) echo ctrl+alt+i Escape ;;
    kate:files) echo ctrl+alt+o Escape ;;
    *:tabs) echo ctrl+Prior ctrl+Next ;;
  esac
}

# steps NAME OUTPUT [EVERY]: the median processor time of the probe's steps (every
# EVERY-th from the first, default 1), and their mean frames, presents and pixels.
steps() {
  local name=$1 out=$2 every=${3:-1}
  awk -v name="$name" -v every="$every" '
    $1 == "step" && ($2 - 1) % every == 0 {
      cpu[++n] = $8 / 1000; dmg += $6
      if ($10 >= 0) { fr += $10; pr += $12; px += $14; logged = 1 }
    }
    END {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (cpu[j] < cpu[i]) { t = cpu[i]; cpu[i] = cpu[j]; cpu[j] = t }
      med = n % 2 ? cpu[(n + 1) / 2] : (cpu[n / 2] + cpu[n / 2 + 1]) / 2
      printf "  %-26s %2d times: CPU median %.1f ms", name, n, med
      if (logged) printf "; frames %.1f, presents %.1f, %.1f Mpx", fr / n, pr / n, px / n / 1e6
      else printf "; damage reports %.1f", dmg / n
      printf "\n"
    }' "$out"
}

# press ROLE PROGRAM COUNT LABEL: COUNT rounds of ROLE's keys, measured: for a palette
# the opening key's steps (Escape closes it), for the tabs every switch.
press() {
  local role=$1 program=$2 count=$3 label=$4 combos=() keys out
  keys=$(keys_of "$role" "$program")
  [[ -n $keys ]] || return 0
  for _ in $(seq "$count"); do combos+=($keys); done
  out=$work/$role.$program.$RANDOM
  DISPLAY=$display "$probe" "$window" "$app_pid" "$log" keys "${combos[*]}" "$switch_ms" >"$out"
  steps "$label" "$out" $([[ $role == tabs ]] && echo 1 || echo 2)
}

# start PROGRAM FILE: starts it with a fresh HOME on FILE, sets app_pid and window.
start() {
  local program=$1 file=$2
  home=$(mktemp -d "$work/home.XXXXXX")
  log=-
  case $program in
    orvane)
      log=$work/frames.$program.$RANDOM
      HOME=$home DISPLAY=$display ORVANE_FRAME_LOG=$log "$bin" "$file" >"$work/out.$program" 2>&1 &
      ;;
    kate)
      seed_kate_home "$home"
      HOME=$home DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$bus $(peer_command kate) "$file" >"$work/out.$program" 2>&1 &
      ;;
    *)
      HOME=$home DISPLAY=$display $(peer_command "$program") "$file" >"$work/out.$program" 2>&1 &
      ;;
  esac
  app_pid=$!
  local search='--name ^Orvane$'
  [[ $program == orvane ]] || search=$(peer_window "$program")
  # A peer's first start in a fresh HOME builds its caches first.
  window=$(WINDOW_WAIT=60 window_of $search) || { echo "footprint.sh: no window for $program" >&2; cat "$work/out.$program" >&2; exit 1; }
  DISPLAY=$display xdotool windowfocus "$window" 2>/dev/null || true
}

# open_files PROGRAM NAME...: opens the files of the project in the running program.
open_files() {
  local program=$1 name
  shift
  case $program in
    orvane)
      for name in "$@"; do
        DISPLAY=$display xdotool key ctrl+p
        sleep 0.15
        DISPLAY=$display xdotool type --delay 5 "$name"
        sleep 0.1
        DISPLAY=$display xdotool key Return
        sleep 0.1
      done
      ;;
    geany)
      (cd "$project" && HOME=$home DISPLAY=$display geany --no-session --no-plugins "$@") >/dev/null 2>&1
      ;;
    kate)
      (cd "$project" && HOME=$home DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$bus kate -p "$app_pid" "$@") >/dev/null 2>&1
      ;;
  esac
}

close_all() {
  local i
  for i in $(seq 200); do
    DISPLAY=$display xdotool key ctrl+w
    sleep 0.05
  done
}

measure() {
  local program=$1 before with after
  start "$program" "$project/sample.cpp"
  sleep 10
  echo "$program (load $(cut -d' ' -f1-3 /proc/loadavg)):"
  read -r rss anon < <(memory "$app_pid")
  printf '  %-26s RSS %s MiB, private anonymous %s MiB\n' "10 s after the start" "$rss" "$anon"
  press commands "$program" "$rounds" "command palette open"
  press files "$program" "$rounds" "file palette open"
  if [[ $only == palettes ]]; then
    stop_app
    return 0
  fi
  open_files "$program" f200.cpp f201.cpp
  sleep 3
  press tabs "$program" 10 "tab switch (3 tabs)"
  read -r before _ < <(memory "$app_pid")
  open_files "$program" "${names[@]}"
  sleep 10
  read -r with _ < <(memory "$app_pid")
  press tabs "$program" 5 "tab switch (203 tabs)"
  close_all
  sleep 10
  read -r after _ < <(memory "$app_pid")
  printf '  %-26s RSS %s MiB before, %s with them open (%+.1f), %s 10 s after closing them (%+.1f)\n' \
    "200 files" "$before" "$with" "$(awk -v a="$with" -v b="$before" 'BEGIN { print a - b }')" \
    "$after" "$(awk -v a="$after" -v b="$before" 'BEGIN { print a - b }')"
  stop_app
  ((${#sizes[@]} >= 2)) || return 0
  local first=${sizes[0]} last=${sizes[-1]} rss_first rss_last mib
  for mib in "$first" "$last"; do
    start "$program" "$work/big$mib/big.cpp"
    sleep 10
    read -r rss _ < <(memory "$app_pid")
    [[ $mib == "$first" ]] && rss_first=$rss || rss_last=$rss
    stop_app
  done
  printf '  %-26s RSS %s MiB with %s MiB, %s with %s MiB: %.2f MiB per MiB\n' "one big file" \
    "$rss_first" "$first" "$rss_last" "$last" \
    "$(awk -v a="$rss_last" -v b="$rss_first" -v m=$((last - first)) 'BEGIN { print (a - b) / m }')"
}

bus=
if [[ " ${PEER:-} " == *" kate "* ]]; then
  command -v dbus-daemon >/dev/null || { echo "footprint.sh: dbus-daemon is missing" >&2; exit 1; }
  { read -r bus; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
fi

measure orvane
for peer in ${PEER:-}; do
  measure "$peer"
done

[[ -z $only ]] || exit 0
if [[ ${FLAT:-1} != 0 ]]; then
  echo "orvane at rest with a 100,000-file flat folder shown (load $(cut -d' ' -f1-3 /proc/loadavg)):"
  XVFB_DISPLAY= "$here/explorer_idle.sh" "$bin"
fi
if [[ ${NAMES:-1} != 0 ]]; then
  echo "a line of undeclared names typed (bench/typing.sh, load $(cut -d' ' -f1-3 /proc/loadavg)):"
  XVFB_DISPLAY= KINDS=names "$here/typing.sh" "$bin"
fi
