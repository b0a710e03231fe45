# Sourced by the benchmarks that run the editor on a display of its own.
# start_xvfb WORK NAME: starts Xvfb, which picks a free display and writes its number
# once it accepts clients, and sets `xvfb_pid` and `display`; NAME is the script's, for
# its messages. The caller's exit handler kills $xvfb_pid.
start_xvfb() {
  local work=$1 name=$2
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.05
  done
  [[ -s $work/display ]] || { echo "$name: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  display=:$(head -n1 "$work/display")
}

# write_sample FILE: the 10,000-line C++ file the benchmarks open.
write_sample() {
  awk 'BEGIN {
    for (i = 0; i < 10000; i++)
      printf "int function_%d(int value) { return value * %d + compute(items[%d], \"label\"); }  // note %d\n", i, i, i % 97, i
  }' >"$1"
}
