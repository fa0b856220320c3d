#!/usr/bin/env bash
# The man pages as the build makes them: mandoc finds nothing to say, and each page lists under OPTIONEN
# exactly the switches its program's --help names.
set -euo pipefail
build=$1

fail() { echo "FAILED: $*"; exit 1; }

# The switches in a text: -h, the long ones, and the window's /A.
switches() { grep -oE '(^|[][ |,(])(-h|--[a-z][a-z-]*|/A)\b' | grep -oE '(-h|--[a-z][a-z-]*|/A)$' | sort -u; }

for program in velmorCron velmorcrond; do
    page=$build/man/$program.1
    [ -f "$page" ] && [ -f "$page.gz" ] || fail "$program.1 is not built"
    out=$(mandoc -T lint -W style "$page" 2>&1) || fail "mandoc: $out"
    [ -z "$out" ] || fail "mandoc: $out"
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man: $out"
    [ -z "$out" ] || fail "groff: $out"

    help=$("$build/$program" --help | switches)
    # The tag lines of the items under OPTIONEN, with roff's \- read as the minus it prints.
    listed=$(awk '/^\.SH /{in_options = ($2 == "OPTIONEN")} in_options && tag {print; tag = 0}
                  in_options && /^\.TP/{tag = 1}' "$page" | sed 's/\\-/-/g' | switches)
    [ -n "$help" ] || fail "$program --help names no switch"
    [ "$help" = "$listed" ] || fail "$program: --help and the man page differ:
$(diff <(echo "$help") <(echo "$listed") | sed 's/^</  only in --help:/; s/^>/  only in the man page:/' | grep only)"
    echo "$program.1: $(echo $listed)"
done
