#!/usr/bin/env bash
# The bash completion as a user's shell loads it: installed into a prefix, found there by bash-completion
# under both programs' names, and working on a real job file: first the completion function through
# bash's complete, case by case, then typed into an interactive bash in tmux, whose readline inserts
# what the completion offers, and the shell then reads it as the title.
set -euo pipefail
build=$1

work=$(mktemp -d)
socket=$work/tmux
cleanup() {
    tmux -S "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for program in velmorCron velmorcrond; do
    [ -f "$prefix/share/bash-completion/completions/$program" ] || fail "no completion installed for $program"
done

export LC_ALL=C.UTF-8 HOME=$work/home XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=
export PATH=$prefix/bin:$PATH XDG_DATA_DIRS=$prefix/share:/usr/share
mkdir -p "$HOME" "$XDG_DATA_HOME/velmor"
job() { printf '<o><Title>%s</Title><Command>/bin/true</Command></o>' "$1"; }
{
    printf '<data PropFormat="node"><TJobStorage><JobList>'
    job 'Sicherung'
    job 'Tägliche Sicherung'
    job 'Bericht:Monat'
    job 'Sag &quot;Hallo&quot; $HOME'
    job 'Zwei&#10;Zeilen'
    printf '</JobList></TJobStorage></data>\n'
} >"$XDG_DATA_HOME/velmor/velmorCron.xml"
velmorcrond --check "$XDG_DATA_HOME/velmor/velmorCron.xml" >/dev/null || fail "the job file is not valid"

# Each case: the command line, the words bash splits it into (between "|"; the last one is being
# completed), and the offers, one a line, sorted; the three fields between tabs.
cases=$(cat <<'CASES'
velmorCron 	velmorCron|	--check --export-kubernetes --export-systemd --headless --help --import-crontab --list --output --run --version /A
velmorcrond --	velmorcrond|--	--check --export-kubernetes --export-systemd --headless --help --import-crontab --list --output --run --version
velmorCron --li	velmorCron|--li	--list
velmorCron --list 	velmorCron|--list|	--json
velmorCron --export-kubernetes k8s --	velmorCron|--export-kubernetes|k8s|--	--image --namespace
velmorCron --run Sicherung --	velmorCron|--run|Sicherung|--	--record
velmorCron --import-crontab crontab --	velmorCron|--import-crontab|crontab|--	--dry-run --system
velmorCron --run 	velmorCron|--run|	Bericht:Monat Sag\ \"Hallo\"\ \$HOME Sicherung Tägliche\ Sicherung
velmorCron --run Tä	velmorCron|--run|Tä	Tägliche\ Sicherung
velmorCron --run Tägliche\ S	velmorCron|--run|Tägliche\ S	Tägliche\ Sicherung
velmorCron --run "Tä	velmorCron|--run|"Tä	Tägliche Sicherung
velmorCron --run "Sag	velmorCron|--run|"Sag	Sag \"Hallo\" \$HOME
velmorCron --run 'Sag	velmorCron|--run|'Sag	Sag "Hallo" $HOME
velmorCron --run=Tä	velmorCron|--run|=|Tä	Tägliche\ Sicherung
velmorcrond --run Bericht:M	velmorcrond|--run|Bericht|:|M	Monat
velmorCron --output Tä	velmorCron|--output|Tä	Tägliche\ Sicherung
velmorcrond --output Sicherung --	velmorcrond|--output|Sicherung|--	--follow --run
velmorCron --output Sicherung --run 	velmorCron|--output|Sicherung|--run|	
CASES
)
results=$(bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion velmorCron && __load_completion velmorcrond || exit 1
    complete -p velmorCron velmorcrond >&2
    function=$(complete -p velmorCron | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
    while IFS=$'"'\t'"' read -r COMP_LINE words expected; do
        IFS="|" read -ra COMP_WORDS <<<"$words"
        [[ $words == *"|" ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        got=$(printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd " ")
        [ "$got" = "$expected" ] && echo "ok: $COMP_LINE" || echo "WRONG: $COMP_LINE  offers: $got  expected: $expected"
    done
' <<<"$cases" 2>"$work/complete.txt") || { cat "$work/complete.txt"; fail "bash-completion does not load the installed completion"; }
echo "$results"
grep -q '^WRONG' <<<"$results" && fail "completion offers differ"
grep -q 'complete -F .* velmorcrond' "$work/complete.txt" || fail "no completion registered for velmorcrond"

# Typed by a user: readline inserts the completed title, and the shell reads it back as one word.
# printf in front of the line shows the words the shell made of it.
cat >"$work/bashrc" <<'RC'
source /usr/share/bash-completion/bash_completion
PS1='$ '
RC
tmux -S "$socket" new-session -d -x 200 -y 50 "bash --noprofile --rcfile $work/bashrc -i"
pane() { tmux -S "$socket" capture-pane -p -t 0; }
keys() { tmux -S "$socket" send-keys -t 0 "$@"; }
for _ in $(seq 100); do
    pane | grep -q '^\$ ' && break
    sleep 0.05
done
typed() {
    local text=$1 expected=$2
    keys clear Enter
    keys -l "$text"
    keys Tab
    # The completion has run once the line has grown past what was typed.
    for _ in $(seq 100); do
        [ "$(pane | grep -c -F -- "$text")" -gt 0 ] && ! pane | grep -q -x -F -- "\$ $text" && break
        sleep 0.05
    done
    keys C-a
    keys -l "printf '<%s>' "
    keys C-e
    keys -l "; echo"
    keys Enter
    for _ in $(seq 100); do
        pane | grep -qF -- "$expected" && { echo "ok: typed $text"; return; }
        sleep 0.05
    done
    pane
    fail "typing \"$text\" and a tab did not give $expected"
}
typed 'velmorCron --run Tä' '<velmorCron><--run><Tägliche Sicherung>'
typed 'velmorCron --run "Sag' '<velmorCron><--run><Sag "Hallo" $HOME>'
typed 'velmorcrond --run Bericht:M' '<velmorcrond><--run><Bericht:Monat>'
