# bash completion for velmorCron and velmorcrond (loaded by bash-completion under both names): the
# switches that fit the words before, files and folders where a switch takes one, and after --run and
# --output the titles of the jobs, read from --list --json and quoted so that titles with blanks stay one word.

# The text of one JSON string between its quotes, with its escapes undone, in REPLY.
_velmorcron_unescape() {
    local text=$1 char
    REPLY=
    while [[ -n $text ]]; do
        char=${text:0:1}
        text=${text:1}
        if [[ $char == \\ ]]; then
            char=${text:0:1}
            text=${text:1}
            case $char in
                b) char=$'\b' ;;
                f) char=$'\f' ;;
                n) char=$'\n' ;;
                r) char=$'\r' ;;
                t) char=$'\t' ;;
                u)
                    printf -v char "\\u${text:0:4}"
                    text=${text:4}
                    ;;
            esac
        fi
        REPLY+=$char
    done
}

# The titles of the program's jobs that begin with the typed text, in COMPREPLY. Titles with a line
# break cannot be typed as one word and are left out.
_velmorcron_titles() {
    local program=$1 typed line
    # What the typed word means to the shell; an opened quote counts as closed.
    case $2 in
        \"*) typed=$(dequote "$2\"") ;;
        \'*) typed=$(dequote "$2'") ;;
        *) typed=$(dequote "$2") ;;
    esac
    while IFS= read -r line; do
        [[ $line =~ ^[[:space:]]*\"title\":\ \"(.*)\",?$ ]] || continue
        _velmorcron_unescape "${BASH_REMATCH[1]}"
        [[ $REPLY == "$typed"* && $REPLY != *[$'\n\r']* ]] || continue
        # Inside an opened quote readline inserts the title after the quote and closes it itself, so
        # the title is escaped as that quote needs it.
        case $2 in
            \"*)
                REPLY=${REPLY//\\/\\\\}
                REPLY=${REPLY//\"/\\\"}
                REPLY=${REPLY//\$/\\\$}
                REPLY=${REPLY//\`/\\\`}
                ;;
            \'*) REPLY=${REPLY//\'/\'\\\'\'} ;;
            *) printf -v REPLY '%q' "$REPLY" ;;
        esac
        COMPREPLY+=("$REPLY")
    done < <("$program" --list --json 2>/dev/null)
}

_velmorcron() {
    local cur prev words cword split
    _init_completion -s -n : || return
    local program=${words[0]/#\~/$HOME}

    # The mode already chosen decides what may follow: only its own options. The first mode switch
    # counts, as --output takes --run N of its own.
    local mode= word options
    for word in "${words[@]:1:cword-1}"; do
        case $word in
            --headless | --list | --check | --run | --export-systemd | --export-kubernetes | --import-crontab | --output | -h | --help | --version)
                [[ -z $mode ]] && mode=$word
                ;;
        esac
    done

    case $prev in
        --run)
            [[ $mode == --output ]] && return # the number of a run
            _velmorcron_titles "$program" "$cur"
            __ltrim_colon_completions "$cur"
            return
            ;;
        --output)
            _velmorcron_titles "$program" "$cur"
            __ltrim_colon_completions "$cur"
            return
            ;;
        --check | --import-crontab)
            _filedir
            return
            ;;
        --export-systemd | --export-kubernetes)
            _filedir -d
            return
            ;;
        --image | --namespace)
            return
            ;;
    esac
    $split && return

    case $mode in
        '')
            options='--headless --list --check --run --export-systemd --export-kubernetes --import-crontab --output --help --version'
            [[ ${program##*/} == velmorCron ]] && options+=' /A'
            ;;
        --list) options=--json ;;
        --run) options=--record ;;
        --export-kubernetes) options='--image --namespace' ;;
        --import-crontab) options='--system --dry-run' ;;
        --output) options='--run --follow' ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
} && complete -F _velmorcron velmorCron velmorcrond
