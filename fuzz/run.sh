#!/usr/bin/env bash
# Runs every fuzz target built in BUILD/fuzz (or those named after BUILD) for
# FUZZ_SECONDS each (default 60), three at a time, starting from the seeds in fuzz/corpus/<target>/ and keeping what each
# learns in BUILD/fuzz/corpus/<target>/. A finding is written to BUILD/fuzz/findings/;
# the run's log is BUILD/fuzz/<target>.log. Exits non-zero when any target found one.
set -uo pipefail
build=${1:-build}
shift || true
seconds=${FUZZ_SECONDS:-60}
parallel=${FUZZ_JOBS:-3}
seeds_root=$(cd "$(dirname "$0")" && pwd)/corpus
mkdir -p "$build/fuzz/findings"

run_one() {
  local bin=$1 name=${1##*/fuzz_}
  local work="$build/fuzz/corpus/$name"
  mkdir -p "$work"
  local seeds=()
  [[ -d "$seeds_root/$name" ]] && seeds=("$seeds_root/$name")
  if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -artifact_prefix="$build/fuzz/findings/$name-" "$work" "${seeds[@]}" \
      >"$build/fuzz/$name.log" 2>&1; then
    echo "fuzz: $name ran ${seconds}s without a finding"
  else
    echo "fuzz: $name FOUND A FAULT, see $build/fuzz/$name.log"
    return 1
  fi
}

status=0
running=0
bins=("$build"/fuzz/fuzz_*)
if (( $# > 0 )); then
  bins=()
  for name in "$@"; do bins+=("$build/fuzz/fuzz_$name"); done
fi
for bin in "${bins[@]}"; do
  [[ -x "$bin" ]] || continue
  run_one "$bin" &
  if (( ++running >= parallel )); then
    wait -n || status=1
    ((running--))
  fi
done
while (( running > 0 )); do
  wait -n || status=1
  ((running--))
done
exit $status
