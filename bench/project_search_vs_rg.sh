#!/usr/bin/env bash
# The project walk beside `rg -j1` (Debian package ripgrep) on the same tree and the same
# literal, and beside the floor under both (one thread reading every file the walk reads,
# and nothing else), in turns so that all meet the same load: ROUNDS rounds (default 5) of
# each, then each one's best and median wall time per search, the walk's processor time
# and rg's, both match counts (they must agree), the load before and after, and the
# walk's wall time over the floor's, the median of the rounds' ratios.
#
# Usage: bench/project_search_vs_rg.sh [ROUNDS] [BENCH_BINARY]
# ORVANE_BENCH_TREE=folder searches that folder instead of a copy of /usr/include;
# ORVANE_BENCH_QUERY=text looks for that literal (default pthread_mutex_consistent).
set -euo pipefail

rounds=${1:-5}
here=$(cd "$(dirname "$0")" && pwd)
bin=${2:-$here/../build/bench/orvane_bench}
[[ -x $bin ]] || { echo "project_search_vs_rg.sh: no benchmark at $bin (build orvane_bench)" >&2; exit 1; }
command -v rg >/dev/null || { echo "project_search_vs_rg.sh: rg is missing (package ripgrep)" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "load before: $(uptime)"
for ((i = 0; i < rounds; i++)); do
  for name in BM_ProjectSearchUsrInclude BM_BareReadUsrInclude BM_RipgrepJ1UsrInclude; do
    "$bin" --benchmark_filter="^$name" --benchmark_min_time=1 --benchmark_format=csv \
      >"$out/$name.$i.csv" 2>/dev/null
  done
done
echo "load after:  $(uptime)"

python3 - "$out" "$here" "$rounds" <<'PY'
import math, statistics, sys
sys.path.insert(0, sys.argv[2])
import bench_rows
def rows(name):
    return bench_rows.rows(sys.argv[1], name)
def show(name, label, cpu):
    rs = rows(name)
    if not rs:
        print(f"{label}: no figures (see {name} in the benchmark's own output)"); return
    wall = [float(r["real_time"]) for r in rs]
    cpus = [float(cpu(r)) for r in rs]
    matches = sorted({r.get("matches") or "-" for r in rs})
    print(f"{label:22} wall best {min(wall):7.1f} ms  median {statistics.median(wall):7.1f} ms"
          f"  cpu median {statistics.median(cpus):7.1f} ms  matches {','.join(matches)}")
show("BM_ProjectSearchUsrInclude", "walk (project search)", lambda r: r["cpu_time"])
show("BM_BareReadUsrInclude", "bare read (the floor)", lambda r: r["cpu_time"])
show("BM_RipgrepJ1UsrInclude", "rg -j1 -i -F", lambda r: r["rg_cpu_ms"])
import os
ratios = []
for i in range(int(sys.argv[3])):
    walk, floor = (bench_rows.file_rows(os.path.join(sys.argv[1], f"{n}.{i}.csv"))
                   for n in ("BM_ProjectSearchUsrInclude", "BM_BareReadUsrInclude"))
    if walk and floor:
        ratios.append(float(walk[0]["real_time"]) / float(floor[0]["real_time"]))
if ratios:
    print(f"walk / floor, wall time: median {statistics.median(ratios):.2f}"
          f" (rounds: {' '.join(f'{r:.2f}' for r in ratios)})")
PY
