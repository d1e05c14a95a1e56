#!/usr/bin/env bash
# Checks what the bash completion of kestrum-config offers: it sources the
# completion script, sets COMP_WORDS and COMP_CWORD as bash would for a
# command line, calls the completion function and compares COMPREPLY.
# Usage: completion_test.sh COMPLETION_SCRIPT KESTRUM_CONFIG (the program,
# which the completion asks for its rules).
set -uo pipefail
script=$(realpath "$1")
tool=$(realpath "$2")

fixture=$(mktemp -d)
programs=$(mktemp -d)
trap 'rm -rf "$fixture" "$programs"' EXIT
ln -s "$tool" "$programs/kestrum-config"
PATH=$programs:$PATH
cd "$fixture" || exit 2
touch config.json other.json "two words.json" notes.txt ./-dash.json
mkdir sub
touch sub/config.json
printf '#!/bin/sh\n' >kestrum
chmod +x kestrum
mkdir home
touch home/config.json
printf '#!/bin/sh\n' >home/run
chmod +x home/run
HOME=$fixture/home

# shellcheck source=/dev/null
source "$script"
if [[ $(complete -p kestrum-config 2>&1) != "complete -F _kestrum_config kestrum-config" ]]; then
    echo "FAIL: the script does not register _kestrum_config for kestrum-config"
    exit 1
fi

failures=0
# expect NAME EXPECTED WORD...: completes the last WORD of "kestrum-config
# WORD..." and checks that COMPREPLY holds exactly the words of EXPECTED (a
# list separated by "|", in any order; "" for none).
expect()
{
    local name=$1 expected=$2
    shift 2
    COMP_WORDS=(kestrum-config "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=(sentinel)
    _kestrum_config
    local got want
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|')
    want=$(tr '|' '\n' <<<"$expected" | sort | paste -sd '|')
    [[ -z $expected ]] && want=""
    if [[ $got != "$want" ]]; then
        echo "FAIL: $name: 'kestrum-config $*' offers [$got], expected [$want]"
        failures=$((failures + 1))
    fi
}

# The commands and the options that stand alone come first.
expect "commands" "check|explain|fix|format|get|help|lsp|set|show|unset" ""
expect "command prefix" "set|show" "s"
expect "command prefix ch" "check" "ch"
expect "top-level options" "--help|-h|--version" "-"
expect "top-level long options" "--help|--version" "--"
expect "unknown command word" "" "x"
expect "nothing after --help" "" --help ""
expect "nothing after -h" "" -h ""
expect "nothing after --version" "" --version ""
expect "no options after --help" "" --help "-"
expect "unknown command offers nothing" "" lint ""

# check: options when the word starts with -, else files and directories.
expect "check files" "config.json|other.json|two words.json|notes.txt|-dash.json|sub|kestrum|home" check ""
expect "check file prefix" "config.json" check "c"
expect "check into a directory" "sub/config.json" check "sub/"
expect "check options and stdin" "-|--|--color|--format|--help|--json|--max-warnings|--quiet|--stdin-filename|-q" check "-"
expect "check long options" "--|--color|--format|--help|--json|--max-warnings|--quiet|--stdin-filename" check "--"
expect "check --q" "--quiet" check "--q"
expect "check --json given" "-|--|--color|--help|--max-warnings|--quiet|--stdin-filename|-q" check --json "-"
expect "check -q given" "-|--|--color|--format|--help|--json|--max-warnings|--stdin-filename" check -q "-"
expect "check --quiet given" "-|--|--color|--format|--help|--json|--max-warnings|--stdin-filename" check --quiet "-"
expect "check both given" "-|--|--color|--help|--max-warnings|--stdin-filename" check --json --quiet "-"
expect "check options after a file" "-|--|--color|--format|--help|--json|--max-warnings|--quiet|--stdin-filename|-q" check config.json "-"
expect "check files after --" "-dash.json|-" check -- "-"
expect "check files after -- and a file" "-dash.json|-" check -- a.json "-"
expect "check a file named --json after --" "" check -- --json
expect "check files after options" "config.json" check --json -q "con"
expect "check escaped space" "two words.json" check 'two\ w'
expect "check double-quoted" "two words.json" check '"two w'
expect "check single-quoted" "two words.json" check "'two w"
expect "check home directory" "~/config.json" check "~/c"
expect "check no show options" "" check "--prog"

# --format: its values after it (as one word or split at "="), and neither
# it nor --json once a format is chosen.
expect "check formats" "concise|github|gitlab|json|junit|sarif|text" check --format ""
expect "check format prefix" "gitlab|github" check --format "g"
expect "check format after --format=" "sarif" check --format = "s"
expect "check no format option after a format" "-|--|--color|--help|--max-warnings|--quiet|--stdin-filename|-q" check --format sarif "-"
expect "check no format option after --format=" "-|--|--color|--help|--max-warnings|--quiet|--stdin-filename|-q" check --format=junit "-"
expect "check files after a format" "config.json" check --format github "con"
expect "show formats" "text|json" show --format ""
expect "show no CI formats" "" show --format "s"

# show: options only (it takes no operands); executables after --program.
expect "show options" "--color|--format|--help|--json|--program|--quiet|-q" show ""
expect "show option prefix" "--program" show "--p"
expect "show --program given" "--color|--format|--help|--json|--quiet|-q" show --program ./kestrum ""
expect "show --json given" "--color|--help|--program|--quiet|-q" show --json "-"
expect "show has no --" "" show "--x"
expect "show program paths" "kestrum|sub|home" show --program ""
expect "show program prefix" "kestrum" show --program "k"
expect "show program not executable" "" show --program "notes"
expect "show program in home" "~/run" show --program "~/r"
expect "show after --json --program" "kestrum" show --json --program "ke"
expect "show program after --program=" "kestrum" show --program = "ke"
expect "show options after = of no option" "" show --json = "ke"
expect "show no files" "" show "c"

# fix: as check, with one of --diff and --write, and no standard input to write.
expect "fix files" "config.json|other.json|two words.json|notes.txt|-dash.json|sub|kestrum|home" fix ""
expect "fix options and stdin" "-|--|--color|--diff|--format|--help|--json|--quiet|--stdin-filename|--unsafe|--write|-q" fix "-"
expect "fix --diff given: no other format" "-|--|--color|--help|--quiet|--stdin-filename|--unsafe|-q" fix --diff "-"
expect "fix --write given: no stdin" "--|--color|--exit-non-zero-on-fix|--format|--help|--json|--quiet|--stdin-filename|--unsafe|-q" fix --write "-"
expect "fix --unsafe given" "-|--|--color|--diff|--format|--help|--json|--quiet|--stdin-filename|--write|-q" fix --unsafe "-"
expect "fix long option prefix" "--unsafe" fix "--u"
expect "fix files after --" "-dash.json|-" fix -- "-"
expect "fix --write files after --" "-dash.json" fix --write -- "-"
expect "fix file prefix after options" "config.json" fix --write --unsafe "con"
expect "fix formats" "text|json" fix --format ""
expect "fix no format option and no --diff after JSON" "-|--|--color|--help|--quiet|--stdin-filename|--unsafe|--write|-q" fix --format=json "-"
expect "fix no --diff after --json" "-|--|--color|--help|--quiet|--stdin-filename|--unsafe|--write|-q" fix --json "-"
expect "fix no --diff after --format json" "-|--|--color|--help|--quiet|--stdin-filename|--unsafe|--write|-q" fix --format json "-"
expect "fix no --diff after --format = json" "-|--|--color|--help|--quiet|--stdin-filename|--unsafe|--write|-q" fix --format = json "-"
expect "fix --diff after text" "-|--|--color|--diff|--help|--quiet|--stdin-filename|--unsafe|--write|-q" fix --format=text "-"

# --color's choices, no completion of a count, any path as a name for standard input.
expect "colour choices after --color=" "auto|always|never" check --color = ""
expect "colour choice prefix" "always|auto" fix --color = "a"
expect "show colour choices" "never" show --color = "n"
expect "no --color once given" "--json|--format|--quiet|-q|--help|--max-warnings|--stdin-filename|--|-" check --color=never "-"
expect "nothing for a count" "" check --max-warnings ""
expect "no --max-warnings once given" "--json|--format|--quiet|-q|--color|--help|--stdin-filename|--|-" check --max-warnings 3 "-"
expect "paths for --stdin-filename" "sub/config.json" check --stdin-filename "sub/"
expect "fix paths for --stdin-filename" "config.json" fix --stdin-filename "con"
expect "no --max-warnings for fix" "" fix "--max"
expect "--exit-non-zero-on-fix with --write" "--exit-non-zero-on-fix" fix --write "--ex"
expect "no --exit-non-zero-on-fix without --write" "" fix --diff "--ex"
expect "--exit-non-zero-on-fix once" "" fix --write --exit-non-zero-on-fix "--ex"

# set, unset and get: a setting, then (set) a value, true or false for the
# boolean, then a file; format: files, and its options.
expect "set settings" "latexEngine|latexSourcePath|latexOutputPath" set "la"
expect "set a text value is the user's" "" set logLevel ""
expect "set the boolean's values" "true|false" set webserverSecure ""
expect "set the boolean in any case" "true" set WEBSERVERSECURE "t"
expect "set then a file" "config.json" set logLevel debug "con"
expect "set nothing after the file" "" set logLevel debug config.json ""
expect "set options" "--|--all|--color|--diff|--help|--program" set "-"
expect "set options after --all" "--|--color|--diff|--help|--program" set --all "-"
expect "set a setting after options" "logLevel|logFilePath" set --diff "log"
expect "set after --program PATH" "logLevel|logFilePath" set --program ./kestrum "log"
expect "set program paths" "kestrum" set --program "ke"
expect "unset options" "--|--color|--diff|--help|--program" unset "-"
expect "unset then a file" "config.json" unset logLevel "con"
expect "get options" "--|--help|--program" get "-"
expect "get settings" "webserverDomain|webserverSecure" get "web"
expect "format files" "config.json" format "con"
expect "format options" "-|--|--check|--color|--diff|--help|--indent" format "-"
expect "format one of --check and --diff" "-|--|--color|--help|--indent" format --check "-"
expect "nothing for an indent" "" format --indent ""

# explain: the rules that kestrum-config itself lists; help: the commands.
expect "explain rules" "wrong-type" explain "wr"
expect "explain rule prefix" "unknown-key|unclosed-container|unclosed-string|unmatched-closer|unquoted-key|unicode-space" explain "un"
expect "explain option" "--help" explain "-"
expect "explain takes one rule" "" explain syntax ""
expect "help commands" "check|fix|set|unset|get|format|show|explain|help|lsp" help ""
expect "help lsp" "lsp" help "l"

# lsp: its options only.
expect "lsp options" "--stdio|--help" lsp ""
expect "lsp option prefix" "--stdio" lsp "--s"
expect "lsp --stdio once" "--help" lsp --stdio "-"
expect "lsp nothing after --help" "" lsp --help ""
expect "help command prefix" "fix|format" help "f"
expect "help takes one command" "" help check ""

if ((failures > 0)); then
    echo "$failures case(s) failed"
    exit 1
fi
echo "all cases passed"
