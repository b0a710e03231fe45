#!/usr/bin/env bash
# Starts the program under an address-space limit (as `ulimit -v` sets one) spread over
# 200–260 MiB, types an unsaved edit into a file, and ends it with SIGTERM; each start is
# then one of: "ran" (it answered, the text kept by the signal's quit), "kept" (it ended on
# its own, the text kept in the recovery folder), "ended early" (it ended before the edit
# was in), "lost" (it ended after the edit, the text not kept) or "frozen" (a window that
# answered neither the keys nor SIGTERM). Run by hand (a few minutes):
#   bench/memory_limit.sh [build folder] [starts] [display number] [MiB of the file]
# The file holds "one" and, when asked, that many MiB of lines after it: the editor then
# holds more of the address space.
# A start that ended on its own shows the last line it printed and, for each record of its
# crash log, the thread, what ended it, where the program's own code was (the first frame
# of the program other than `main`, below the toolkit's event loop) and where it was
# thrown. A `std::bad_alloc` that went through the program's own code counts as "own"; any
# other record (one the toolkit's own event handling or threads threw too) as the toolkit's.
set -euo pipefail
build=${1:-build}
starts=${2:-20}
display=:${3:-95}
file_mib=${4:-0}
[ -x "$build/orvane" ] || { echo "build the program first: $build/orvane is missing" >&2; exit 2; }
program=$(realpath "$build/orvane")
work=$(mktemp -d /tmp/orvane-memory-limit.XXXXXX)
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 1
export DISPLAY=$display

# Waits up to $2 seconds for the file $1, or for the process $3 to end: 0 when written.
wait_file() {
  local file=$1 seconds=$2 pid=$3 i
  for ((i = 0; i < seconds * 10; i++)); do
    [ -e "$file" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 2
}

# One line a record of the crash log $1: "own" or "toolkit", a tab, the thread, what
# ended it, the first frame of the program's own code other than `main` and the frame it
# was thrown in.
records() {
  c++filt <"$1" | awk -v program="$program" '
    function flush() {
      if (thread == "") return
      # Threads of the toolkit are unnamed.
      kind = (what == "std::bad_alloc" && own != "" && thread != "unnamed") ? "own" : "toolkit"
      printf "%s\tthread %s: %s in %s, thrown in %s\n", kind, thread, what,
        (own == "" ? "no code of the program" : own), (thrown == "" ? "?" : thrown)
    }
    /^--- / { flush(); thread = $0; sub(/.*thread /, "", thread); sub(/ ---$/, "", thread)
              what = ""; own = ""; thrown = ""; looped = 0; next }
    /^panicked at/ { getline what; next }
    /^ *[0-9]+: / {
      frame = $0; sub(/^ *[0-9]+: /, "", frame)
      # What runs the toolkit'"'"'s event loop is only its caller.
      if (frame ~ /QEventLoop::exec|g_main_context_dispatch/) looped = 1
      if (looped || frame ~ /libstdc\+\+|libc\.so|libgcc/) next
      if (thrown == "") thrown = frame
      mine = (index(frame, program "+") == 1) || (frame ~ /^[a-z_]+::/ && frame !~ /^(std|__gnu_cxx)::/)
      if (mine && own == "" && frame != "main") own = frame
    }
    END { flush() }'
}

declare -A count
for ((n = 0; n < starts; n++)); do
  mib=$((200 + (starts > 1 ? n * 60 / (starts - 1) : 0)))
  home=$work/$n
  mkdir -p "$home/config/orvane-ide" "$home/project"
  if [ "$file_mib" -gt 0 ]; then
    python3 -c 'import sys; sys.stdout.write("one\n" + ("x" * 79 + "\n") * ((int(sys.argv[1]) << 20) // 80))' \
      "$file_mib" >"$home/project/a.txt"
  else
    printf one >"$home/project/a.txt"
  fi
  { printf 'unsaved '; cat "$home/project/a.txt"; } >"$home/expected"
  config=$home/config/orvane-ide
  (cd "$home/project" && exec env XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_STATE_HOME="$home/state" HOME="$home" QT_QPA_PLATFORM=xcb \
    prlimit --as=$((mib << 20)) -- "$program" "$home/project/a.txt" \
    >/dev/null 2>"$home/err") &
  pid=$!
  edited=0
  answered=1
  set +e
  wait_file "$config/session.json" 60 "$pid"
  settled=$?
  if [ $settled -eq 0 ]; then
    xdotool mousemove 600 400
    xdotool type --delay 30 "unsaved "
    rm -f "$config/session.json"
    xdotool key ctrl+plus
    wait_file "$config/session.json" 60 "$pid"
    case $? in 0) edited=1 ;; 2) answered=0 ;; esac
  fi
  # A start the window system left stuck (never settled) is "ended early" when SIGTERM
  # still ends it, and frozen only when that fails too.
  alive=0
  kill -0 "$pid" 2>/dev/null && alive=1
  ended_itself=$((1 - alive))
  if [ $alive -eq 1 ]; then
    kill -TERM "$pid"
    for ((i = 0; i < 300 && alive; i++)); do
      sleep 0.1
      kill -0 "$pid" 2>/dev/null || alive=0
    done
    [ $alive -eq 1 ] && answered=0 && kill -KILL "$pid"
  fi
  wait "$pid" 2>/dev/null
  set -e
  kept=0
  for file in "$config"/recovery/*/a.txt; do
    [ -f "$file" ] && cmp -s "$file" "$home/expected" && kept=1
  done
  if [ $answered -eq 0 ]; then
    outcome=frozen
  elif [ $edited -eq 0 ]; then
    outcome="ended early"
  elif [ $kept -eq 0 ]; then
    outcome=lost
  elif [ $ended_itself -eq 1 ]; then
    outcome=kept
  else
    outcome=ran
  fi
  count[$outcome]=$((${count[$outcome]:-0} + 1))
  printf '%3d MiB: %s\n' "$mib" "$outcome"
  if [ $ended_itself -eq 1 ] && [ -s "$home/err" ]; then
    printf '    said: %s\n' "$(grep -v '^QStandardPaths' "$home/err" | tail -n 1)"
  fi
  # Where a start that ended on its own failed: each record of its crash log.
  if [ -f "$home/state/orvane/crash.log" ]; then
    while IFS=$'\t' read -r kind line; do
      count[$kind]=$((${count[$kind]:-0} + 1))
      printf '    %s: %s\n' "$kind" "$line"
    done < <(records "$home/state/orvane/crash.log")
  fi
done
for outcome in ran kept "ended early" lost frozen; do
  printf '%s: %d\n' "$outcome" "${count[$outcome]:-0}"
done
printf 'crash records: %d own (bad_alloc through the program), %d the toolkit'"'"'s\n' \
  "${count[own]:-0}" "${count[toolkit]:-0}"
[ "${count[frozen]:-0}" -eq 0 ] && [ "${count[lost]:-0}" -eq 0 ] && [ "${count[own]:-0}" -eq 0 ]
