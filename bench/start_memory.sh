#!/usr/bin/env bash
# Resident memory 10 s after the start, by what is mapped: starts the editor RUNS times
# (default 3) on a display of its own (Xvfb), each with a fresh HOME on the 10,000-line
# C++ file, and prints its Rss and Pss (/proc/PID/smaps) summed per kind of mapping:
# anonymous (heap, stacks), shared memory (the window's image shared with the X server),
# the program's own file, the toolkit (libQt6*, its plug-ins), ICU, fonts (and their
# caches), GTK and GLib, and the other libraries. With PEER=geany each run also starts
# geany (GDK_GL=disable, as software GL adds tens of MiB to it) the same way, in turn.
#
# Usage: bench/start_memory.sh [RUNS] [BINARY]    (BINARY defaults to build/orvane)
# WAIT_S (default 10) is the time from the start to the reading.
# Needs Xvfb and xdotool (Debian packages xvfb, xdotool); the peer: Debian's geany.
set -euo pipefail

runs=${1:-3}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/editor_run.sh"
bin=$(realpath "${2:-$here/../build/orvane}")
[[ -x $bin ]] || { echo "start_memory.sh: no program at $bin (build it first)" >&2; exit 1; }
for tool in Xvfb xdotool ${PEER:-}; do
  command -v "$tool" >/dev/null || { echo "start_memory.sh: $tool is missing" >&2; exit 1; }
done
wait_s=${WAIT_S:-10}

work=$(mktemp -d)
xvfb_pid=
app_pid=
trap end_run EXIT

mkdir -p "$work/project"
write_sample "$work/project/sample.cpp"
start_xvfb "$work" start_memory.sh
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME QT_QPA_PLATFORM WAYLAND_DISPLAY

# kinds PID OWN: Rss and Pss in MiB per kind of mapping, OWN a pattern of the program's own
# files (geany's is mostly its library, libgeany).
kinds() {
  awk -v own="$2" '
    /^[0-9a-f]+-[0-9a-f]+ / { name = NF >= 6 ? $6 : ""; next }
    $1 == "Rss:" || $1 == "Pss:" {
      if (name == "" || name ~ /^\[/) kind = "anonymous"
      else if (name ~ /^\/(SYSV|memfd:|dev\/shm)/) kind = "shared memory"
      else if (name ~ own) kind = "own files"
      else if (name ~ /libQt6|\/qt6\/plugins\//) kind = "Qt"
      else if (name ~ /libicu/) kind = "ICU"
      else if (name ~ /\/fonts\/|fontconfig/) kind = "fonts"
      else if (name ~ /lib(gtk|gdk|glib|gio|gobject|gmodule|cairo|pango|harfbuzz-gobject)/) kind = "GTK, GLib"
      else kind = "other files"
      if ($1 == "Rss:") { rss[kind] += $2; total += $2 } else { pss[kind] += $2; ptotal += $2 }
    }
    END {
      n = split("anonymous;shared memory;own files;Qt;ICU;fonts;GTK, GLib;other files", order, ";")
      printf "  %-14s Rss %5.1f MiB (Pss %5.1f)\n", "all", total / 1024, ptotal / 1024
      for (i = 1; i <= n; i++) if (rss[order[i]] > 0)
        printf "  %-14s Rss %5.1f MiB (Pss %5.1f)\n", order[i], rss[order[i]] / 1024, pss[order[i]] / 1024
    }' "/proc/$1/smaps"
}

measure() {
  local program=$1 home own search
  home=$(mktemp -d "$work/home.XXXXXX")
  if [[ $program == orvane ]]; then
    HOME=$home DISPLAY=$display "$bin" "$work/project/sample.cpp" >/dev/null 2>&1 &
    own="^${bin//./\\.}\$"
    search='--name ^Orvane$'
  else
    HOME=$home DISPLAY=$display $(peer_command "$program") \
      "$work/project/sample.cpp" >/dev/null 2>&1 &
    own="/(lib)?$program[^/]*\$"
    search=$(peer_window "$program")
  fi
  app_pid=$!
  WINDOW_WAIT=60 window_of $search >/dev/null || { echo "start_memory.sh: no window for $program" >&2; exit 1; }
  sleep "$wait_s"
  echo "$program, run $2 (load $(cut -d' ' -f1-3 /proc/loadavg)):"
  kinds "$app_pid" "$own"
  stop_app
}

for run in $(seq "$runs"); do
  measure orvane "$run"
  for peer in ${PEER:-}; do
    measure "$peer" "$run"
  done
done
