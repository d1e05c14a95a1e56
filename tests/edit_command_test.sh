#!/usr/bin/env bash
# Runs kestrum-config set, unset, get and format as a script runs them: the
# exit statuses, what the file holds afterwards, --diff, the file the search
# loads, a read-only file, and set killed at each system call of its write
# (through strace, where it can run), after which the file holds its old
# bytes or its new ones, whole.
# Usage: edit_command_test.sh KESTRUM-CONFIG
set -uo pipefail
tool=$(realpath "$1")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work" || exit 2
export HOME=$work/home LOCALAPPDATA=
mkdir -p home

jsonc=$'{\n  // where the logs go\n  "logLevel": "info", // for now\n\n  /* the engine */\n  "latexEngine": "lualatex",\n}\n'
plain=$'{\n    "logLevel": "info",\n    "latexEngine": "lualatex"\n}\n'
windows='C:\new\table\log.txt'

# run NAME STATUS EXPECTED-FILE-OR-- COMMAND...: runs COMMAND in a fresh
# directory holding plain.json and notes.jsonc and checks its status, and,
# unless "--", that the file named by the last argument then holds EXPECTED.
run() {
  local name=$1 status=$2 expected=$3
  shift 3
  rm -rf case && mkdir case && cd case || exit 2
  printf '%s' "$plain" >plain.json
  printf '%s' "$jsonc" >notes.jsonc
  "$tool" "$@" >../out 2>../err
  local got=$?
  [ $got = "$status" ] || fail "$name: status $got, not $status: $(cat ../err)"
  if [ "$expected" != -- ] && [ "$(cat "${@: -1}"; echo x)" != "${expected}x" ]; then
    fail "$name: the file holds: $(cat "${@: -1}")"
  fi
  cd .. || exit 2
}

run "a Windows path, as typed" 0 $'{\n    "logLevel": "info",\n    "latexEngine": "lualatex",\n    "logFilePath": "C:\\\\new\\\\table\\\\log.txt"\n}\n' \
  set logFilePath "$windows" plain.json
run "the same value again changes nothing" 0 "$plain" set LOGLEVEL info plain.json
run "the boolean" 0 $'{\n    "logLevel": "info",\n    "latexEngine": "lualatex",\n    "webserverSecure": true\n}\n' \
  set webserverSecure true plain.json
run "the boolean takes true or false only" 2 "$plain" set webserverSecure yes plain.json
grep -q "webserverSecure takes true or false, not 'yes': choose one of true, false" err || fail "no choices named: $(cat err)"
run "an unknown setting" 2 "$plain" set logLevl x plain.json
grep -q "unknown setting 'logLevl': choose one of logLevel, logFilePath," err || fail "no settings named: $(cat err)"
run "a missing file" 2 -- set logLevel x missing.json
run "a VALUE that starts with -" 0 $'{\n    "logLevel": "-v",\n    "latexEngine": "lualatex"\n}\n' set -- logLevel -v plain.json
run "JSON with comments: the one member changes" 2 "${jsonc/\"info\"/\"debug\"}" set logLevel debug notes.jsonc
grep -q "notes.jsonc: does not load, as it did not before: line 2, column 3" err || fail "no reason: $(cat err)"
printf '%s' '{"logLevel": "a", "LOGLEVEL": "b"}' >twice.json
"$tool" set logLevel c twice.json 2>err
[ "$(cat twice.json)" = '{"logLevel": "a", "LOGLEVEL": "c"}' ] || fail "set twice: $(cat twice.json)"
grep -q "twice.json: logLevel is set 2 times; the last one wins and is the one set (--all sets every one)" err ||
  fail "set twice did not say so: $(cat err)"
"$tool" set --all logLevel d twice.json 2>/dev/null
[ "$(cat twice.json)" = '{"logLevel": "d", "LOGLEVEL": "d"}' ] || fail "set --all: $(cat twice.json)"
run "--diff changes nothing and exits 1" 1 "$plain" set --diff logLevel debug plain.json
expected_diff=$'--- a/plain.json\n+++ b/plain.json\n@@ -1,4 +1,4 @@\n {\n-    "logLevel": "info",\n+    "logLevel": "debug",\n     "latexEngine": "lualatex"\n }'
[ "$(cat out)" = "$expected_diff" ] || fail "the diff: $(cat out)"
run "--diff of no change exits 0" 0 "$plain" set --diff logLevel info plain.json
[ -s out ] && fail "a diff of no change: $(cat out)"
run "unset" 0 $'{\n    "latexEngine": "lualatex"\n}\n' unset logLevel plain.json
run "unset what is not set" 0 "$plain" unset certificatePath plain.json
run "unset in JSON with comments" 2 $'{\n  // where the logs go\n\n  /* the engine */\n  "latexEngine": "lualatex",\n}\n' \
  unset logLevel notes.jsonc
run "get" 0 -- get latexengine plain.json
[ "$(cat out)" = lualatex ] || fail "get printed: $(cat out)"
run "get what is not set" 1 -- get logFilePath plain.json
[ -s out ] && fail "get of nothing printed: $(cat out)"
run "get from a file that does not load" 2 -- get logLevel notes.jsonc
run "format --check lists and exits 1" 1 "$plain" format --check --indent 2 plain.json
[ "$(cat out)" = plain.json ] || fail "format --check listed: $(cat out)"
run "format --check of a laid-out file" 0 "$plain" format --check plain.json
run "format --indent" 0 $'{\n  "logLevel": "info",\n  "latexEngine": "lualatex"\n}\n' format --indent=2 plain.json
run "format leaves what does not load" 2 "$jsonc" format notes.jsonc
run "format --indent takes a count" 2 "$plain" format --indent 0 plain.json
run "format --check and --diff" 2 "$plain" format --check --diff plain.json

# The Windows path loads exactly as typed.
printf '%s' "$plain" >loads.json
"$tool" set logFilePath "$windows" loads.json 2>/dev/null
[ "$("$tool" get logFilePath loads.json)" = "$windows" ] || fail "the path does not load as typed"
"$tool" check --json loads.json | grep -qF '"logFilePath":"C:\\new\\table\\log.txt"' || fail "check does not load the path: $("$tool" check --json loads.json)"

# Without FILE: the file the search loads, named.
mkdir -p prog && printf '#!/bin/sh\n' >prog/kestrum && chmod +x prog/kestrum
printf '%s' "$plain" >prog/config.json
"$tool" set --program prog/kestrum logLevel trace 2>err || fail "set on the search's file: $(cat err)"
grep -qF "$work/prog/config.json, the file the search loads" err || fail "the file is not named: $(cat err)"
[ "$("$tool" get --program prog/kestrum logLevel)" = trace ] || fail "get from the search"
rm prog/config.json
"$tool" set --program prog/kestrum logLevel x 2>err
status=$?
if [ $status != 2 ] || ! grep -q "the search loads no file" err; then fail "no file to set: $status: $(cat err)"; fi

# A read-only file, for a user without root's override.
as=()
if [ "$(id -u)" = 0 ]; then
  if command -v setpriv >/dev/null && setpriv --reuid=nobody --regid=nogroup --clear-groups true 2>/dev/null; then
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  else
    as=(none)
  fi
fi
if [ "${as[0]-}" != none ]; then
  mkdir ro && printf '%s' "$plain" >ro/config.json && chmod 444 ro/config.json
  out=$("${as[@]}" "$tool" set logLevel debug ro/config.json 2>&1)
  status=$?
  [ $status = 2 ] && [ "$out" = "ro/config.json: not written: opening the file for writing: Permission denied" ] ||
    fail "read-only file: $status: $out"
  [ "$(cat ro/config.json; echo x)" = "${plain}x" ] || fail "the read-only file changed"
  [ "$(ls -A ro)" = config.json ] || fail "a stray file beside the read-only one"
else
  echo "skipped the read-only file: no user without root's override"
fi

# set killed on entering each system call: the old bytes or the new, whole.
if command -v strace >/dev/null && strace -f -qq -o /dev/null true 2>/dev/null; then
  printf '%s' "$jsonc" >old.jsonc
  cp old.jsonc new.jsonc && "$tool" set logFilePath "$windows" new.jsonc 2>/dev/null
  mkdir -p count && cp old.jsonc count/config.json
  strace -f -qq -o trace "$tool" set logFilePath "$windows" count/config.json 2>/dev/null
  counts=$(awk 'match($0, /^([0-9]+ +)?[a-z0-9_]+\(/) { n = substr($0, RSTART, RLENGTH - 1); sub(/^[0-9]+ +/, "", n); c[n]++ }
    END { for (n in c) print n, c[n] }' trace)
  old=0 new=0
  while read -r name count; do
    for ((n = 1; n <= count; n++)); do
      rm -rf run && mkdir run && cp old.jsonc run/config.json && chmod 640 run/config.json
      (strace -f -qq -o /dev/null -e trace="$name" -e inject="$name:signal=SIGKILL:when=$n" \
        "$tool" set logFilePath "$windows" run/config.json >/dev/null 2>&1
        exit $?) 2>/dev/null
      if cmp -s run/config.json old.jsonc; then
        old=$((old + 1))
      elif cmp -s run/config.json new.jsonc; then
        new=$((new + 1))
      else
        fail "killed entering $name #$n: the file holds neither the old bytes nor the new"
      fi
      [ "$(stat -c %a run/config.json)" = 640 ] || fail "killed entering $name #$n: mode $(stat -c %a run/config.json)"
    done
  done <<<"$counts"
  echo "set killed at $((old + new)) system calls: the old file $old times, the new one $new times"
  [ $old -gt 0 ] && [ $new -gt 0 ] || fail "the kills did not reach both sides of the rename"
else
  echo "skipped the kills: strace cannot trace here"
fi

[ $failures = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all cases passed"
