#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks that every file lands in its freedesktop place, and
# starts the installed program from a folder it may write (as under ~/.local): its job file must go to the
# data folder all the same. With the marker of a portable copy beside it, it keeps its files there.
set -euo pipefail
build=$1

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/velmorCron bin/velmorcrond libexec/velmorcron-mail share/applications/de.velmor.velmorcron.desktop \
    share/metainfo/de.velmor.velmorcron.metainfo.xml share/icons/hicolor/scalable/apps/velmorcron.svg \
    share/icons/hicolor/16x16/apps/velmorcron.png share/icons/hicolor/48x48/apps/velmorcron.png \
    share/icons/hicolor/256x256/apps/velmorcron.png share/systemd/user/velmorcron.service; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/velmorCron" ] && [ -x "$prefix/libexec/velmorcron-mail" ] || fail "a program is not executable"
desktop-file-validate "$prefix/share/applications/de.velmor.velmorcron.desktop" || fail "the menu entry is not valid"
grep -qx 'Categories=Utility;' "$prefix/share/applications/de.velmor.velmorcron.desktop" || fail "no category Utility"
unit=$prefix/share/systemd/user/velmorcron.service
grep -qx "ExecStart=$prefix/bin/velmorcrond --headless" "$unit" || fail "the user unit does not start the installed program"
if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify "$unit" || fail "the user unit is not valid"
    # The user manager must find the unit where the README's prefixes put it: ~/.local and /usr.
    paths=$(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DATA_DIRS HOME="$work/home" systemd-analyze --user unit-paths)
    for place in "$work/home/.local" /usr; do
        grep -qx "$place/share/systemd/user" <<<"$paths" || fail "systemctl --user does not look into $place/share/systemd/user"
    done
fi

# The program's folder is the user's own, as ~/.local/bin is. root may write anywhere, so as root the
# program runs as the user nobody, who owns the folder.
home=$work/home
mkdir -p "$home"
chmod 755 "$work" "$prefix"
run=(env)
if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$home" "$prefix/bin"
    run=(setpriv --reuid=nobody --regid=nogroup --clear-groups env)
fi

# Starts the installed program, waits for its first log line in the folder $1, and ends it with SIGTERM.
run_once() {
    local data=$1
    "${run[@]}" HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR= \
        QT_QPA_PLATFORM=offscreen "$prefix/bin/velmorCron" >"$work/program.out" 2>&1 &
    pid=$!
    for _ in $(seq 200); do
        grep -q 'Jobliste geladen' "$data/velmorCron.log" 2>/dev/null && break
        sleep 0.05
    done
    grep -q 'Jobliste geladen' "$data/velmorCron.log" 2>/dev/null || { cat "$work/program.out"; fail "no log file in $data"; }
    kill -TERM "$pid"
    for _ in $(seq 200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && { cat "$work/program.out"; fail "the program did not end on SIGTERM"; }
    wait "$pid" || fail "the program did not end in order on SIGTERM"
    pid=
    [ -f "$data/velmorCron.xml" ] || fail "no job file in $data"
}

data=$home/data/velmor
run_once "$data"
[ -z "$(ls -A "$prefix/bin" | grep -v -x -e velmorCron -e velmorcrond)" ] || fail "files beside the installed program: $(ls "$prefix/bin")"
[ -f "$home/config/velmor/velmorCron.ini" ] || fail "no layout in the user's configuration folder"

# A portable copy: the marker beside the program keeps the files there.
"${run[@]}" touch "$prefix/bin/velmorCron.portable"
run_once "$prefix/bin"
echo "installed program keeps its files in $data, a portable copy beside itself"
