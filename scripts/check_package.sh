#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from the build folder (argument, default build/),
# checked by lintian (no error), installed with `apt-get install ./FILE.deb`, its programs used where the
# package put them (the daemon's --version and --check, a run whose mail goes through the helper in
# /usr/libexec, the window once under Xvfb), removed with `apt-get purge`, and then none of its files may
# be left. It installs into the system, so it runs as root, or through sudo.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600)

work=$(mktemp -d)
pid=
installed=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    # A check that failed half-way leaves no package behind.
    [ -n "$installed" ] && "${apt[@]}" purge velmorcron >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check_package: FAILED: $*" >&2; exit 1; }

rm -f "$build"/velmorcron_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack did not build the package"; }
deb=$(echo "$build"/velmorcron_*.deb)
[ -f "$deb" ] || fail "no package in $build"
echo "Package $(basename "$deb"): $(stat -c %s "$deb") bytes, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"

verdict=0
findings=$(lintian --fail-on error "$deb" 2>&1) || verdict=$?
echo "lintian:"
grep -v 'running with root privileges' <<<"$findings" | sed 's/^/    /' || echo "    nothing to report"
[ "$verdict" -eq 0 ] || fail "lintian reports an error"

# The folders of the package that the system has before it, which the purge must leave.
mapfile -t folders < <(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ {sub(/^\./, "", $6); sub(/\/$/, "", $6); print $6}')
before=$work/folders-before
for folder in "${folders[@]}"; do
    [ -d "$folder" ] && echo "$folder"
done >"$before"

installed=yes
"${apt[@]}" install "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install did not install the package"; }
dpkg -L velmorcron >"$work/files"

[ "$(command -v velmorCron)" = /usr/bin/velmorCron ] || fail "velmorCron is not /usr/bin/velmorCron"
version=$(velmorcrond --version)
[ "$version" = "velmorcrond $(dpkg-deb -f "$deb" Version)" ] || fail "velmorcrond --version says: $version"
echo "$version"
velmorcrond --check "$top/tests/data/worked_example.xml" || fail "velmorcrond --check does not accept a valid job file"

# A user of the installed programs, with a home of their own.
home=$work/home
data=$home/.local/share/velmor
mkdir -p "$data"
user=(env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" XDG_RUNTIME_DIR="$work/run")
mkdir -m 700 "$work/run"
cat >"$data/velmorCron.xml" <<'JOBS'
<data PropFormat="node"><TJobStorage><SmtpHost>127.0.0.1:1</SmtpHost><JobList><o><Title>Fehlschlag</Title>
<Command>/bin/false</Command><FailureMail><Enabled>1</Enabled><Recipient>admin@example.org</Recipient>
</FailureMail></o></JobList></TJobStorage></data>
JOBS
# The failure mail goes through the helper, found in /usr/libexec beside /usr/bin, to a port nobody
# listens on: the answer is the refused connection, not a missing helper.
"${user[@]}" velmorcrond --run Fehlschlag >"$work/run.out" 2>&1 || true
grep -q 'Keine Verbindung' "$work/run.out" || { cat "$work/run.out"; fail "the mail did not go through the helper"; }

# The window once, under Xvfb: it loads the jobs from the user's data folder and ends on SIGTERM.
source "$top/tests/support/xvfb.sh"
start_xvfb "$work"
"${user[@]}" velmorCron >"$work/window.out" 2>&1 &
pid=$!
for _ in $(seq 200); do
    grep -q 'Jobliste geladen' "$data/velmorCron.log" 2>/dev/null && break
    sleep 0.05
done
grep -q 'Jobliste geladen' "$data/velmorCron.log" || { cat "$work/window.out"; fail "the window did not load its jobs"; }
for _ in $(seq 200); do
    xdotool search --name '^velmorCron$' >/dev/null 2>&1 && break
    sleep 0.05
done
xdotool search --name '^velmorCron$' >/dev/null || { cat "$work/window.out"; fail "no window on the display"; }
kill -TERM "$pid"
wait "$pid" || { cat "$work/window.out"; fail "the window did not end in order on SIGTERM"; }
pid=
[ ! -e /usr/bin/velmorCron.xml ] || fail "the installed window wrote its job file beside itself"
echo "the installed window started under Xvfb and ended in order"

"${apt[@]}" purge velmorcron >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge failed"; }
installed=
left=()
while IFS= read -r path; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        grep -qxF "$path" "$before" || left+=("$path/")
    elif [ -e "$path" ] || [ -L "$path" ]; then
        left+=("$path")
    fi
done <"$work/files"
[ ${#left[@]} -eq 0 ] || fail "left after apt-get purge: ${left[*]}"
echo "apt-get purge left none of the package's $(grep -c . "$work/files") paths"
