#!/usr/bin/env bash
# Runs a test program in a Wayland session of its own: a headless sway with one screen of the given size, a
# session bus on which the desktop's portals start when asked for (xdg-desktop-portal, its wlroots backend for
# the screenshot and the GTK one for the access check it requires), and PipeWire, without which the wlroots
# backend does not start. sway refuses to run as root, so a root caller's session, and the program with it,
# runs as the user nobody.
#   run_wayland_session.sh WIDTHxHEIGHT PROGRAM [ARGUMENTS...]
set -euo pipefail
size=$1
program=$2
shift 2

# Waits up to five seconds for a file that a starting server makes.
wait_for() {
    for _ in $(seq 50); do
        compgen -G "$1" >/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# The session bus starts only the portals' services, so that no other desktop service (the document portal's
# file system, a keyring) is started on the test's behalf.
write_bus_config() {
    mkdir "$work/services"
    local service
    for service in org.freedesktop.portal.Desktop org.freedesktop.impl.portal.desktop.wlr \
        org.freedesktop.impl.portal.desktop.gtk; do
        ln -s "/usr/share/dbus-1/services/$service.service" "$work/services/"
    done
    cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=$work</listen><auth>EXTERNAL</auth>
<servicedir>$work/services</servicedir>
<policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy>
</busconfig>
EOF
}

# On the session bus: PipeWire, then the program.
run_on_bus() {
    pipewire >"$work/pipewire.log" 2>&1 &
    local pipewire=$! status=0
    wait_for "$XDG_RUNTIME_DIR/pipewire-0" || { echo "PipeWire did not start:"; cat "$work/pipewire.log"; }
    "$@" || status=$?
    kill "$pipewire"
    wait "$pipewire" || true
    return $status
}

run_session() {
    export HOME=$work XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config XDG_CURRENT_DESKTOP=sway
    export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman NO_AT_BRIDGE=1
    unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
    printf 'xwayland disable\noutput * resolution %s\n' "$size" >"$work/sway.conf"
    sway --config "$work/sway.conf" >"$work/sway.log" 2>&1 &
    local sway=$! status=0
    if ! wait_for "$work/wayland-[0-9]"; then
        echo "sway did not start:"
        cat "$work/sway.log"
        return 1
    fi
    WAYLAND_DISPLAY=$(basename "$(compgen -G "$work/wayland-[0-9]" | head -1)")
    export WAYLAND_DISPLAY
    write_bus_config
    dbus-run-session --config-file="$work/bus.conf" -- \
        bash -c "$(declare -f wait_for run_on_bus); run_on_bus \"\$@\"" run_on_bus "$@" || status=$?
    kill "$sway"
    wait "$sway" || true
    return $status
}

work=$(mktemp -d)
export work size
trap 'rm -rf "$work"' EXIT
if [ "$(id -u)" -ne 0 ]; then
    run_session "$program" "$@"
    exit
fi
# The checkout may lie where nobody cannot reach it (root's home): the program goes into the session's folder.
chown nobody:nogroup "$work"
install -o nobody -g nogroup "$program" "$work/"
setpriv --reuid=nobody --regid=nogroup --clear-groups \
    bash -c "$(declare -f wait_for write_bus_config run_on_bus run_session); run_session \"\$@\"" run_session \
    "$work/$(basename "$program")" "$@"
