#!/usr/bin/env bash
# The palette's ranking of 60,000 paths for "e" (the rows of files mode) beside
# `fzf --filter e` (Debian package fzf) on the same paths, in turns so that both meet
# the same load: ROUNDS rounds (default 5) of each, then each side's best and median
# wall time, and the load of the machine before and after.
#
# Usage: bench/palette_vs_fzf.sh [ROUNDS] [BENCH_BINARY]
set -euo pipefail

rounds=${1:-5}
here=$(cd "$(dirname "$0")" && pwd)
bin=${2:-$here/../build/bench/orvane_bench}
[[ -x $bin ]] || { echo "palette_vs_fzf.sh: no benchmark at $bin (build orvane_bench)" >&2; exit 1; }
command -v fzf >/dev/null || { echo "palette_vs_fzf.sh: fzf is missing (package fzf)" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "load before: $(uptime)"
for ((i = 0; i < rounds; i++)); do
  for name in BM_PaletteRank60kPaths/one_letter BM_FzfFilter60kPaths/one_letter; do
    "$bin" --benchmark_filter="^$name" --benchmark_min_time=1 --benchmark_format=csv \
      >"$out/${name%%/*}.$i.csv" 2>/dev/null
  done
done
echo "load after:  $(uptime)"

python3 - "$out" "$here" <<'PY'
import statistics, sys
sys.path.insert(0, sys.argv[2])
import bench_rows
def rows(name):
    return bench_rows.rows(sys.argv[1], name)
for name, label in (("BM_PaletteRank60kPaths", "palette ranking"), ("BM_FzfFilter60kPaths", "fzf --filter e")):
    rs = rows(name)
    if not rs:
        print(f"{label}: no figures (see {name} in the benchmark's own output)"); continue
    wall = [float(r["real_time"]) for r in rs]
    print(f"{label:16} wall best {min(wall):7.2f} ms  median {statistics.median(wall):7.2f} ms")
PY
