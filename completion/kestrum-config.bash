# Bash completion for kestrum-config: its commands, each command's options,
# file names for check, fix and format, the settings for set, unset and get, executables for show --program, the rules
# for explain (asked of kestrum-config itself) and the commands for help. It needs nothing
# from the bash-completion package, which loads it by name when installed in
# its completions directory; it can also be sourced on its own.

# Sets COMPREPLY to the words of the list "$2" that start with "$1".
_kestrum_config_words()
{
    local word
    COMPREPLY=()
    for word in $2; do
        [[ $word == "$1"* ]] && COMPREPLY+=("$word")
    done
}

# Sets COMPREPLY to the files and directories whose names start with "$1";
# with "$2" = executable, only directories and files that may be run.
_kestrum_config_paths()
{
    local typed=$1 path expanded
    local -a found
    # The word comes as typed: drop an opening quote, or the backslashes that
    # escape characters, to get the name that it begins.
    case $typed in
    [\"\']*) typed=${typed:1} ;;
    *\\*) typed=$(printf '%s' "$typed" | sed 's/\\\(.\)/\1/g') ;;
    esac
    mapfile -t found < <(compgen -f -- "$typed")
    COMPREPLY=()
    for path in "${found[@]}"; do
        # compgen keeps a leading ~ as typed; test the file it stands for.
        expanded=${path/#\~/$HOME}
        if [[ ${2-} != executable || -d $expanded || -x $expanded ]]; then
            COMPREPLY+=("$path")
        fi
    done
    # Let readline quote the names and add / after directories.
    compopt -o filenames 2>/dev/null
}

# Completes the word at COMP_CWORD of the kestrum-config command line in COMP_WORDS.
_kestrum_config()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            _kestrum_config_words "$cur" "--help -h --version"
        else
            _kestrum_config_words "$cur" "check fix set unset get format show explain help lsp"
        fi
        return 0
    fi

    case ${COMP_WORDS[1]} in
    explain)
        # One RULE, from the table that kestrum-config itself holds.
        if ((COMP_CWORD == 2)); then
            if [[ $cur == -* ]]; then
                _kestrum_config_words "$cur" "--help"
            else
                _kestrum_config_words "$cur" "$("${COMP_WORDS[0]}" explain 2>/dev/null | awk 'NR > 1 { print $1 }')"
            fi
        fi
        return 0
        ;;
    help)
        ((COMP_CWORD == 2)) && _kestrum_config_words "$cur" "check fix set unset get format show explain help lsp"
        return 0
        ;;
    lsp)
        # Options only, and nothing after --help.
        local word offer="--stdio --help"
        for word in "${COMP_WORDS[@]:2:COMP_CWORD-2}"; do
            case $word in
            --help | -h) return 0 ;;
            --stdio) offer="--help" ;;
            esac
        done
        _kestrum_config_words "$cur" "$offer"
        return 0
        ;;
    esac

    # The formats of --format: check writes them all, fix and show text and JSON only.
    local formats="text json concise github gitlab sarif junit"
    [[ ${COMP_WORDS[1]} == check ]] || formats="text json"
    # With "=" among the word breaks, as by default, bash splits
    # --format=FORMAT into "--format", "=" and FORMAT.
    if [[ $prev == --format || ($prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --format) ]]; then
        _kestrum_config_words "$cur" "$formats"
        return 0
    fi
    if [[ $prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --color ]]; then
        _kestrum_config_words "$cur" "auto always never"
        return 0
    fi
    # A count is for the user to type; a name for standard input may be any path.
    if [[ $prev == --max-warnings || $prev == --indent ]]; then
        return 0
    fi
    if [[ $prev == --stdin-filename ]]; then
        _kestrum_config_paths "$cur"
        return 0
    fi

    # Which options are already on the line, and whether -- ended them.
    local i word options_done=no quiet=no json=no format=text program=no mode=no unsafe=no colour=no limit=no name=no exits=no
    local all=no indent=no operands=0
    for ((i = 2; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $options_done == yes ]]; then
            operands=$((operands + 1))
            continue
        fi
        case $word in
        --) options_done=yes ;;
        --all) all=yes ;;
        --check) mode=$word ;;
        --indent | --indent=*) indent=yes ;;
        --program=*) program=yes ;;
        --json) json=yes format=json ;;
        --format=*) json=yes format=${word#--format=} ;;
        --format)
            json=yes format=${COMP_WORDS[i + 1]-}
            [[ $format == = ]] && format=${COMP_WORDS[i + 2]-}
            ;;
        -q | --quiet) quiet=yes ;;
        --program) program=yes ;;
        --diff | --write) mode=$word ;;
        --unsafe) unsafe=yes ;;
        --color | --color=*) colour=yes ;;
        --max-warnings | --max-warnings=*) limit=yes ;;
        --stdin-filename | --stdin-filename=*) name=yes ;;
        --exit-non-zero-on-fix) exits=yes ;;
        -* | =) ;;
        *) [[ ${COMP_WORDS[i - 1]} == --program || ${COMP_WORDS[i - 1]} == --indent || ${COMP_WORDS[i - 1]} == = ]] ||
            operands=$((operands + 1)) ;;
        esac
    done
    local offer=""
    # fix --diff prints the diff, so no other format goes with it.
    [[ $json == no && ! (${COMP_WORDS[1]} == fix && $mode == --diff) ]] && offer+=" --json --format"
    [[ $quiet == no ]] && offer+=" --quiet -q"
    [[ $colour == no ]] && offer+=" --color"
    offer+=" --help"

    # The nine settings, for set, unset and get.
    local settings="logLevel logFilePath latexEngine latexSourcePath latexOutputPath webserverDomain webserverSecure"
    settings+=" certificatePath certificateKeyPath"
    case ${COMP_WORDS[1]} in
    set | unset | get)
        if [[ $prev == --program || ($prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --program) ]]; then
            _kestrum_config_paths "$cur" executable
        elif [[ $options_done == no && $cur == -* ]]; then
            offer="--help"
            [[ $program == no ]] && offer+=" --program"
            if [[ ${COMP_WORDS[1]} != get ]]; then
                [[ $mode == no ]] && offer+=" --diff"
                [[ $colour == no ]] && offer+=" --color"
                [[ ${COMP_WORDS[1]} == set && $all == no ]] && offer+=" --all"
            fi
            _kestrum_config_words "$cur" "$offer --"
        else
            # SETTING, then for set its VALUE (for the one boolean, its two), then the FILE.
            local file_at=1
            [[ ${COMP_WORDS[1]} == set ]] && file_at=2
            if ((operands == 0)); then
                _kestrum_config_words "$cur" "$settings"
            elif ((operands < file_at)); then
                local setting_word
                for ((i = 2; i < COMP_CWORD; i++)); do
                    [[ ${COMP_WORDS[i]} != -* ]] && setting_word=${COMP_WORDS[i]} && break
                done
                [[ ${setting_word,,} == webserversecure ]] && _kestrum_config_words "$cur" "true false"
            elif ((operands == file_at)); then
                _kestrum_config_paths "$cur"
            fi
        fi
        ;;
    format)
        if [[ $options_done == no && $cur == -* ]]; then
            offer="--help"
            [[ $mode == no ]] && offer+=" --check --diff"
            [[ $indent == no ]] && offer+=" --indent"
            [[ $colour == no ]] && offer+=" --color"
            _kestrum_config_words "$cur" "$offer -- -"
        else
            _kestrum_config_paths "$cur"
            [[ $cur == - ]] && COMPREPLY+=("-")
        fi
        ;;
    check)
        if [[ $options_done == no && $cur == -* ]]; then
            # "-" alone names standard input; "--" ends the options.
            [[ $limit == no ]] && offer+=" --max-warnings"
            [[ $name == no ]] && offer+=" --stdin-filename"
            _kestrum_config_words "$cur" "$offer -- -"
        else
            _kestrum_config_paths "$cur"
            [[ $cur == - ]] && COMPREPLY+=("-")
        fi
        ;;
    fix)
        if [[ $options_done == no && $cur == -* ]]; then
            # One of --diff and --write; standard input cannot be written.
            # --diff prints the diff in place of a JSON report.
            [[ $mode == no && $format != json ]] && offer+=" --diff"
            [[ $mode == no ]] && offer+=" --write"
            [[ $unsafe == no ]] && offer+=" --unsafe"
            [[ $name == no ]] && offer+=" --stdin-filename"
            # --exit-non-zero-on-fix goes with --write only.
            [[ $mode == --write && $exits == no ]] && offer+=" --exit-non-zero-on-fix"
            [[ $mode != --write ]] && offer+=" -"
            _kestrum_config_words "$cur" "$offer --"
        else
            _kestrum_config_paths "$cur"
            [[ $cur == - && $mode != --write ]] && COMPREPLY+=("-")
        fi
        ;;
    show)
        # With "=" among the word breaks, as by default, bash splits
        # --program=PATH into "--program", "=" and PATH.
        if [[ $prev == --program || ($prev == = && ${COMP_WORDS[COMP_CWORD - 2]} == --program) ]]; then
            _kestrum_config_paths "$cur" executable
        else
            [[ $program == no ]] && offer+=" --program"
            # show takes no operands, so an empty word can only start an option.
            _kestrum_config_words "$cur" "$offer"
        fi
        ;;
    esac
    return 0
}

complete -F _kestrum_config kestrum-config
