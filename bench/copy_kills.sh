#!/usr/bin/env bash
# Kills explorer copies and moves with SIGKILL at random moments and checks what each
# kill left: the copied or moved name whole or absent, the source of a move whole until
# its copy is, and nothing seen but hidden temporaries. The source is a folder of 40
# files of 5 MiB, as a Duplicate in the field was. Run by hand (it takes a minute):
#   bench/copy_kills.sh [build folder] [kills per way]
# The move to a mounted tmpfs needs root; it is left out where mounting fails.
set -euo pipefail
build=${1:-build}
kills=${2:-20}
copier=$build/test-helpers/explorer_copier
[ -x "$copier" ] || { echo "build the tests first: $copier is missing" >&2; exit 2; }
work=$(mktemp -d /tmp/orvane-copy-kills.XXXXXX)
mounted=
cleanup() {
  [ -n "$mounted" ] && umount -l "$mounted" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

make_source() {
  python3 - "$1" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
for i in range(40):
    folder = os.path.join(root, "part%d" % (i // 10))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file%02d.bin" % i), "wb") as f:
        f.write(rng.randbytes(5 << 20))
PY
}

# Whole when it holds every file of the reference with the same bytes, and nothing else.
whole() { diff -r -q "$1" "$work/reference" >/dev/null 2>&1; }

# Names in a folder besides the expected ones that are not hidden temporaries.
seen_partial() {
  local folder=$1; shift
  local name
  for entry in "$folder"/* "$folder"/.*; do
    name=$(basename "$entry")
    case "$name" in . | .. | '*' | '.*') continue ;; esac
    for keep in "$@"; do [ "$name" = "$keep" ] && continue 2; done
    case "$name" in .*.tmp) ;; *) echo "$entry" ;; esac
  done
}

run_way() {
  local way=$1 folder=$2 how=$3 target=$4
  local source=$work/side/tree
  rm -rf "$work/side" && mkdir -p "$work/side"
  cp -r "$work/reference" "$source"
  # The second of two whole runs gives the span the kills are spread over: the first
  # reads the source from the disk.
  local span_ms
  for run in 1 2; do
    local begun=$(date +%s%N)
    "$copier" "$source" "$folder" "$how" >/dev/null
    span_ms=$(( ($(date +%s%N) - begun) / 1000000 ))
    whole "$target" || { echo "$way: a whole run left no whole copy" >&2; exit 1; }
    rm -rf "$target"
    [ -d "$source" ] || cp -r "$work/reference" "$source"
  done
  local cut=0 partial=0 lost=0 cut_source=0 moved=0 both=0
  for ((k = 0; k < kills; k++)); do
    "$copier" "$source" "$folder" "$how" >/dev/null 2>&1 &
    local pid=$!
    local delay=$((RANDOM % (span_ms + 1)))
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    if kill -9 "$pid" 2>/dev/null; then cut=$((cut + 1)); fi
    wait "$pid" 2>/dev/null || true
    local placed=0 left=0
    if [ -e "$target" ]; then
      placed=1
      whole "$target" || partial=$((partial + 1))
    fi
    if [ "$how" != copy ] && [ -e "$source" ]; then
      left=1
      whole "$source" || cut_source=$((cut_source + 1))
    fi
    if [ "$how" != copy ]; then
      [ $placed = 1 ] || [ $left = 1 ] || lost=$((lost + 1))
      [ $left = 0 ] && moved=$((moved + 1))
      [ $left = 1 ] && [ $placed = 1 ] && both=$((both + 1))
    fi
    local shown
    shown=$(seen_partial "$folder" "$(basename "$target")" tree side mnt reference)
    [ -z "$shown" ] || { echo "$way: seen after kill $k: $shown" >&2; partial=$((partial + 1)); }
    rm -rf "$target"
    [ -d "$source" ] || cp -r "$work/reference" "$source"
  done
  printf '%s: %d kills, %d part way; partial targets %d, cut sources %d, lost %d' \
    "$way" "$kills" "$cut" "$partial" "$cut_source" "$lost"
  [ "$how" = copy ] || printf '; %d moved, %d with both whole' "$moved" "$both"
  printf '; a whole run takes %d ms\n' "$span_ms"
}

make_source "$work/reference"
run_way "Duplicate of a folder" "$work/side" copy "$work/side/tree copy"
mkdir -p "$work/other"
run_way "move across file systems (simulated)" "$work/other" move-across "$work/other/tree"
mkdir -p "$work/mnt"
if mount -t tmpfs -o size=512m tmpfs "$work/mnt" 2>/dev/null; then
  mounted=$work/mnt
  run_way "move to a mounted tmpfs" "$work/mnt" move "$work/mnt/tree"
else
  echo "move to a mounted tmpfs: left out, a tmpfs can't be mounted here"
fi
