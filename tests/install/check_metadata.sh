#!/usr/bin/env bash
# The menu entry and the AppStream file as software centres read them: each valid without an error or a
# warning, checked where `cmake --install` puts them, so that the AppStream file's desktop id names the
# menu entry that is really installed beside it.
set -euo pipefail
build=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
mapfile -t metainfo < <(find "$prefix/share/metainfo" -name '*.metainfo.xml')
mapfile -t entries < <(find "$prefix/share/applications" -name '*.desktop')
[ ${#metainfo[@]} -eq 1 ] && [ ${#entries[@]} -eq 1 ] || fail "one AppStream file and one menu entry expected"
id=$(basename "${metainfo[0]}" .metainfo.xml)
[ "$(basename "${entries[0]}")" = "$id.desktop" ] || fail "the menu entry is not named after the id $id"
grep -q "<id>$id</id>" "${metainfo[0]}" || fail "the AppStream file's id is not $id"

# Both tools print nothing but their verdict when everything is right; any further line is a finding.
out=$(desktop-file-validate "${entries[0]}" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net --pedantic --no-color "${metainfo[0]}" 2>&1) || fail "appstreamcli: $out"
[ "$out" = "✔ Validation was successful." ] || fail "appstreamcli validate: $out"
# The whole tree: the launchable's menu entry and its icon are found where the AppStream file says.
out=$(appstreamcli validate-tree --no-net --pedantic --no-color "$prefix" 2>&1) || fail "appstreamcli: $out"
[ "$out" = "✔ Validation was successful." ] || fail "appstreamcli validate-tree: $out"
echo "$id: menu entry and AppStream file valid"
