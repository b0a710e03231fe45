#!/usr/bin/env bash
# The editor at rest with a flat folder of many files shown in the explorer: makes a
# project holding FILES empty files (default 100,000) and nothing else, and measures the
# program at rest on it as bench/idle.sh does (one run, fresh HOME, Xvfb): its processor
# time, the UI thread's wake-ups and the resident memory among the rest.
#
# Usage: bench/explorer_idle.sh [BINARY]    (BINARY defaults to build/orvane)
# SETTLE_MS (default 10000) is the time from the first frame to the start of the 10 s.
# Needs Xvfb and xdotool.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

project=$work/flat
mkdir -p "$project"
(cd "$project" && seq -f 'file_%06g.txt' 0 $((${FILES:-100000} - 1)) | xargs touch)

FILE=$project SETTLE_MS=${SETTLE_MS:-10000} "$here/idle.sh" 1 "${1:-$here/../build/orvane}"
