#!/usr/bin/env bash
# Runs the end-to-end test on an X display of its own (Xvfb) with a tray host (trayer) on it.
set -euo pipefail
. "$(dirname "$0")/../support/xvfb.sh"
test_program=$1
shift

work=$(mktemp -d)
pids=()
xvfb_pid=
cleanup() {
    for pid in "${pids[@]}" $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work"

trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true >/dev/null 2>&1 &
pids+=($!)

export QT_QPA_PLATFORM=xcb
"$test_program" "$@"
