#!/usr/bin/env bash
# Runs a test program on an X display of its own (Xvfb) with a session bus of its own, on which the
# accessibility bus of AT-SPI and the desktop's services start when asked for, and with Qt's accessibility
# bridge switched on.
set -euo pipefail
. "$(dirname "$0")/xvfb.sh"
test_program=$1
shift

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export XDG_RUNTIME_DIR="$work"
dbus-run-session -- "$test_program" "$@"
