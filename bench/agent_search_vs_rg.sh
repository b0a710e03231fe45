#!/usr/bin/env bash
# The agent's search tool with a regular expression beside `rg -j1 -i` (Debian package
# ripgrep) on the same copy of /usr/include, in turns so that both meet the same load:
# ROUNDS rounds (default 5) of each expression on each side, then each side's best and
# median wall time per search, and the load of the machine before and after.
#
# Usage: bench/agent_search_vs_rg.sh [ROUNDS] [BENCH_BINARY]
# ORVANE_BENCH_TREE=folder searches that folder instead of a fresh copy of /usr/include.
set -euo pipefail

rounds=${1:-5}
here=$(cd "$(dirname "$0")" && pwd)
bin=${2:-$here/../build/bench/orvane_bench}
[[ -x $bin ]] || { echo "agent_search_vs_rg.sh: no benchmark at $bin (build orvane_bench)" >&2; exit 1; }
command -v rg >/dev/null || { echo "agent_search_vs_rg.sh: rg is missing (package ripgrep)" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if [[ -z ${ORVANE_BENCH_TREE:-} ]]; then
  cp -a /usr/include "$out/tree"
  export ORVANE_BENCH_TREE=$out/tree
fi
echo "load before: $(uptime)"
for ((i = 0; i < rounds; i++)); do
  for arg in 0 1; do
    for name in AgentSearchRegex AgentSearchRegexRipgrep; do
      "$bin" --benchmark_filter="^$name/$arg/" --benchmark_min_time=1 --benchmark_format=csv \
        >"$out/$name.$arg.$i.csv" 2>"$out/$name.$arg.$i.err"
    done
  done
done
echo "load after:  $(uptime)"
grep -h '^search ' "$out"/*.err | sort -u || true

python3 - "$out" "$here" <<'PY'
import statistics, sys
sys.path.insert(0, sys.argv[2])
import bench_rows
def rows(name):
    return bench_rows.rows(sys.argv[1], name)
for arg in ("0", "1"):
    ours, peer = rows("AgentSearchRegex." + arg), rows("AgentSearchRegexRipgrep." + arg)
    if not ours or not peer:
        print(f"expression {arg}: no figures (see the benchmark's own output)"); continue
    print(f"{ours[0]['label']}")
    for label, rs in (("agent search", ours), ("rg -j1 -i", peer)):
        wall = [float(r["real_time"]) for r in rs]
        print(f"  {label:14} wall best {min(wall):7.1f} ms  median {statistics.median(wall):7.1f} ms")
    ratio = statistics.median(float(r["real_time"]) for r in ours) / \
            statistics.median(float(r["real_time"]) for r in peer)
    print(f"  median ratio agent / rg: {ratio:.2f}")
PY
