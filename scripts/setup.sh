#!/usr/bin/env bash
# Installs the packages of scripts/packages.txt that are missing (apt-get, non-interactive; sudo when not root)
# and the npm packages the tests use.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

mapfile -t wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$here/packages.txt")
missing=()
for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
# Debian's Node comes without npm, other builds of Node with it (and conflict with Debian's package).
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The schema check of the Kubernetes export: the npm packages of tests/export, at the versions of its lock
# file, from the npm registry.
npm ci --prefix "$here/../tests/export" --registry https://registry.npmjs.org/ --no-audit --no-fund --loglevel=error
