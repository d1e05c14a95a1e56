#!/usr/bin/env zsh
# Checks what the zsh completion of kestrum-config offers. An interactive zsh
# runs on a pseudo-terminal with the completion directory in its fpath; for
# each case the test types a command line and a TAB there, and a wrapper
# around compadd writes every match that the completion adds to a file.
# Usage: completion_test.zsh COMPLETION_DIR KESTRUM_CONFIG (the program,
# which the completion asks for its rules).
emulate -L zsh
setopt err_return no_unset
zmodload zsh/zpty

completions=${1:A}
tool=${2:A}
fixture=$(mktemp -d)
programs=$(mktemp -d)
trap 'zpty -d shell 2>/dev/null; rm -rf $fixture $programs' EXIT
ln -s $tool $programs/kestrum-config
cd $fixture
touch config.json other.json notes.txt ./-dash.json
mkdir sub home
touch sub/config.json
print '#!/bin/sh' >kestrum
chmod +x kestrum
offered=$fixture/.offered

# The shell under test: no start-up files, no listing or menus (the matches
# come from the wrapper), and TAB bound to plain completion.
#
# Bytes that reach the terminal while the shell is not in its line editor
# (it is still running the last command line) meet the terminal's own line
# editing: there ^U erases the line typed so far, TAB included, and the
# completion never runs. So each line is typed only once the prompt shows
# that the editor reads again, and the line is cleared with a key that only
# the editor knows (^X^K), never with ^U.
zpty shell "HOME=$fixture/home PATH=${(q)programs}:\$PATH zsh -f -i"
zpty -w shell "PS1='<%%editing>' PS2='' RPS1=''; unsetopt auto_list auto_menu list_beep beep; bindkey -e; bindkey '^I' complete-word; bindkey '^X^K' kill-whole-line"
zpty -w shell "fpath=(${(q)completions} \$fpath); autoload -Uz compinit; compinit -u -d ${(q)fixture}/.zcompdump"
# Wraps compadd: writes the matches that a call would add (calls that only
# collect matches into an array, -O, -A or -D, add none), then adds them.
zpty -w shell 'compadd() { if (( ! $@[(I)-[OAD]] )); then local -a m; builtin compadd -O m "$@"; print -rl -- $m >>'${(q)offered}'; fi; builtin compadd "$@"; }'
# Wait until the set-up has run.
zpty -w shell 'print -r -- ready-$(( 0 + 1 ))'
zpty -r -m shell reply '*ready-1*'

integer failures=0 serial=0
# expect NAME EXPECTED LINE: types LINE and a TAB, and checks that the matches
# offered are exactly the words of EXPECTED (separated by "|", in any order;
# "" for none).
expect() {
  local name=$1 expected=$2 typed=$3 reply
  : >$offered
  serial+=1
  # The prompt first: the editor is reading. ^X^K clears the line after the
  # completion; the marker is computed so that its echo does not match the
  # pattern awaited.
  zpty -r -m shell reply '*<%editing>*' || { print "FAIL: $name: no prompt from the shell"; failures+=1; return 0 }
  zpty -w -n shell "$typed"$'\t'$'\030\013'"print -r -- done-\$(( $serial + 0 ))"$'\n'
  zpty -r -m shell reply "*done-$serial*" || { print "FAIL: $name: no answer from the shell"; failures+=1; return 0 }
  local -a got want
  got=(${(o)${(f)"$(<$offered)"}})
  want=(${(o)${(s:|:)expected}})
  if [[ ${(j:|:)got} != ${(j:|:)want} ]]; then
    print -r -- "FAIL: $name: '$typed' offers [${(j:|:)got}], expected [${(j:|:)want}]"
    failures+=1
  fi
  return 0
}

expect "commands" "check|explain|fix|format|get|help|lsp|set|show|unset" "kestrum-config "
expect "command prefix" "set|show" "kestrum-config s"
expect "top-level options" "--help|-h|--version" "kestrum-config -"
expect "nothing after --help" "" "kestrum-config --help "
expect "nothing after --version" "" "kestrum-config --version "
expect "check files" "config.json|other.json|notes.txt|-dash.json|sub|kestrum|home" "kestrum-config check "
expect "check file prefix" "config.json" "kestrum-config check c"
expect "check into a directory" "config.json" "kestrum-config check sub/"
expect "check options and stdin" "-|--color|--format|--help|--json|--max-warnings|--quiet|--stdin-filename|-h|-q" "kestrum-config check -"
expect "check files after a file" "other.json" "kestrum-config check config.json o"
expect "check -q given" "--color|--format|--help|--json|--max-warnings|--stdin-filename" "kestrum-config check -q --"
expect "check files after --" "-dash.json|-" "kestrum-config check -- -"
expect "show options" "--color|--format|--help|--json|--program|--quiet|-h|-q" "kestrum-config show -"
expect "show program paths" "kestrum|sub|home" "kestrum-config show --program "
expect "show program not executable" "" "kestrum-config show --program notes"
expect "show program after --program=" "kestrum" "kestrum-config show --program=ke"
expect "show --program given" "--color|--format|--help|--json|--quiet|-h|-q" "kestrum-config show --program kestrum -"
expect "show no files" "" "kestrum-config show c"
expect "check formats" "concise|github|gitlab|json|junit|sarif|text" "kestrum-config check --format "
expect "check formats after --format=" "github|gitlab" "kestrum-config check --format=g"
expect "check no format option after a format" "-|--color|--help|--max-warnings|--quiet|--stdin-filename|-h|-q" "kestrum-config check --format sarif -"
expect "check files after a format" "config.json" "kestrum-config check --format junit c"
expect "show formats" "text|json" "kestrum-config show --format "
expect "show no CI formats" "" "kestrum-config show --format s"

# fix: as check, with one of --diff and --write, and no standard input to write.
expect "fix files" "config.json|other.json|notes.txt|-dash.json|sub|kestrum|home" "kestrum-config fix "
expect "fix options and stdin" "-|--color|--diff|--exit-non-zero-on-fix|--format|--help|--json|--quiet|--stdin-filename|--unsafe|--write|-h|-q" "kestrum-config fix -"
expect "fix --write given: no stdin" "--color|--exit-non-zero-on-fix|--format|--help|--json|--quiet|--stdin-filename|--unsafe|-h|-q" "kestrum-config fix --write -"
expect "fix --diff given" "-|--color|--help|--quiet|--stdin-filename|--unsafe|-h|-q" "kestrum-config fix --diff -"
expect "fix files after --" "-dash.json" "kestrum-config fix --write -- -"
expect "fix formats" "text|json" "kestrum-config fix --format "

# --color's choices, any path as a name for standard input.
expect "colour choices" "auto|always|never" "kestrum-config check --color="
expect "fix colour choices" "always|auto" "kestrum-config fix --color=a"
expect "paths for --stdin-filename" "config.json" "kestrum-config check --stdin-filename=sub/"

# set, unset, get and format.
expect "set settings" "latexEngine|latexSourcePath|latexOutputPath" "kestrum-config set la"
expect "set the boolean's values" "true|false" "kestrum-config set webserverSecure "
expect "set then a file" "config.json" "kestrum-config set logLevel debug c"
expect "set options" "--all|--color|--diff|--help|--program|-h" "kestrum-config set -"
expect "get options" "--help|--program|-h" "kestrum-config get -"
expect "unset then a file" "config.json" "kestrum-config unset logLevel c"
expect "format options and stdin" "-|--check|--color|--diff|--help|--indent|-h" "kestrum-config format -"
expect "format files" "config.json" "kestrum-config format c"

# explain: the rules that kestrum-config itself lists; help: the commands.
expect "explain rules" "wrong-type" "kestrum-config explain wr"
expect "explain rule prefix" "unknown-key|unclosed-container|unclosed-string|unmatched-closer|unquoted-key|unicode-space" "kestrum-config explain un"
expect "help commands" "check|fix|set|unset|get|format|show|explain|help|lsp" "kestrum-config help "
expect "help lsp" "lsp" "kestrum-config help l"
expect "lsp options" "--stdio|--help|-h" "kestrum-config lsp -"
expect "fix no --diff after --json" "-|--color|--exit-non-zero-on-fix|--help|--quiet|--stdin-filename|--unsafe|--write|-h|-q" "kestrum-config fix --json -"

if (( failures > 0 )); then
  print "$failures case(s) failed"
  exit 1
fi
print "all cases passed"
