# Sourced by the benchmarks that run the editor on a display of its own.
# start_xvfb WORK NAME: starts Xvfb, which picks a free display (XVFB_DISPLAY=:N takes
# that one) and writes its number once it accepts clients, and sets `xvfb_pid` and
# `display`; NAME is the script's, for its messages. The caller's exit handler (end_run)
# kills $xvfb_pid.
start_xvfb() {
  local work=$1 name=$2
  Xvfb ${XVFB_DISPLAY:-} -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.05
  done
  [[ -s $work/display ]] || { echo "$name: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  display=:$(head -n1 "$work/display")
}

# end_run: the exit handler of every such benchmark. It stops the program ($app_pid, through
# stop_app), a private D-Bus ($bus_pid) and Xvfb ($xvfb_pid), those that were started, and
# removes the folder $work.
end_run() {
  [[ -n ${app_pid:-} ]] && stop_app
  [[ -n ${bus_pid:-} ]] && kill "$bus_pid" 2>/dev/null
  [[ -n ${xvfb_pid:-} ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}

# write_sample FILE: the 10,000-line C++ file the benchmarks open.
write_sample() {
  awk 'BEGIN {
    for (i = 0; i < 10000; i++)
      printf "int function_%d(int value) { return value * %d + compute(items[%d], \"label\"); }  // note %d\n", i, i, i % 97, i
  }' >"$1"
}

# build_probe WORK: compiles typing_probe.c into WORK/typing_probe and sets `probe`.
build_probe() {
  probe=$1/typing_probe
  cc -O2 -Wall -Wextra "$(dirname "${BASH_SOURCE[0]}")/typing_probe.c" -o "$probe" \
    -lX11 -lXtst -lXdamage -lXfixes
}

# window_of SEARCH...: the first visible window that `xdotool search` finds with SEARCH
# ("--name ^Orvane$"), on $display, waiting up to WINDOW_WAIT seconds (default 20).
window_of() {
  DISPLAY=$display timeout "${WINDOW_WAIT:-20}" xdotool search --sync --onlyvisible "$@" | head -n1
}

# stop_app: ends the program $app_pid; a peer that asks about its unsaved text on SIGTERM
# is killed after a second.
stop_app() {
  kill "$app_pid" 2>/dev/null || true
  for _ in $(seq 20); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -9 "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=
}

# seed_kate_home HOME: kate's settings in a fresh HOME: clangd may start without the
# question kate asks first.
seed_kate_home() {
  mkdir -p "$1/.config"
  printf '[lspclient]\nAllowedServerCommandLines=%s\n' \
    "$(command -v clangd) -log=error --background-index --limit-results=500 --completion-style=bundled" \
    >"$1/.config/katerc"
}

# peer_command NAME: the command line that starts a timing peer on a file (appended).
# geany's toolkit loads a software GL renderer here unless told not to, which adds tens of
# MiB and its own drawing costs to it.
peer_command() {
  case $1 in
    geany) echo env GDK_GL=disable geany --no-session --no-plugins ;;
    kate) echo kate --new ;;
    *) echo "unknown peer $1" >&2; return 1 ;;
  esac
}

# peer_window NAME: how `window_of` finds a peer's main window (kate's name is whole only
# in _NET_WM_NAME, which xdotool does not search).
peer_window() {
  case $1 in
    geany) echo '--name Geany$' ;;
    kate) echo '--classname ^kate$' ;;
  esac
}
