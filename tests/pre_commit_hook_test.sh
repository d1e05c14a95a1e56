#!/usr/bin/env bash
# Runs the repository's pre-commit hook through pre-commit itself, with a
# stand-in kestrum-config on PATH that records how it was called: the hook
# must pass exactly the files named config.json, after "check --quiet", and
# fail the commit when the tool fails.
# Usage: pre_commit_hook_test.sh SOURCE_DIR
set -uo pipefail
source=$1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export PRE_COMMIT_HOME=$scratch/cache
# A home of its own: no user's git settings take part, and git may read the
# source checkout even when another user owns it (root running the suite in
# a user's clone).
export HOME=$scratch/home
mkdir "$HOME"
git config --global safe.directory '*'
failures=0
fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The stand-in: logs its arguments, one call a line; fails on a file that says "bad".
mkdir "$scratch/bin"
cat >"$scratch/bin/kestrum-config" <<'TOOL'
#!/bin/sh
echo "$*" >>"$CALLS"
status=0
for arg in "$@"; do
    if [ -f "$arg" ] && grep -q bad "$arg"; then echo "$arg: a problem"; status=1; fi
done
exit $status
TOOL
chmod +x "$scratch/bin/kestrum-config"
export CALLS=$scratch/calls
export PATH=$scratch/bin:$PATH

project=$scratch/project
mkdir -p "$project/sub/deeper" "$project/config.json.d"
cd "$project" || exit 2
git init -q
for file in config.json sub/config.json sub/deeper/config.json other.json myconfig.json \
    config.json.orig config.jsonc Config.json config.json.d/x; do
    echo '{}' >"$file"
done
git add -A

# run_hook: runs the hook on every file of the project; sets `calls` to the
# file names passed to the tool, sorted, and `status` to pre-commit's.
run_hook()
{
    : >"$CALLS"
    output=$(pre-commit try-repo "$source" kestrum-config-check --all-files 2>&1)
    status=$?
    calls=$(sed -n 's/^check --quiet //p' "$CALLS" | tr ' ' '\n' | sort | paste -sd ' ')
    if [[ $(grep -cv '^check --quiet ' "$CALLS") != 0 ]]; then
        fail "the tool was called without 'check --quiet': $(cat "$CALLS")"
    fi
}

run_hook
[[ $calls == "config.json sub/config.json sub/deeper/config.json" ]] || fail "the hook checked [$calls]: $output"
((status == 0)) || fail "the hook failed on good files (status $status): $output"

echo bad >sub/config.json
git add -A
run_hook
((status != 0)) || fail "the hook passed a file that the tool rejects: $output"
grep -q "sub/config.json: a problem" <<<"$output" || fail "the tool's report is not shown: $output"

exit $((failures > 0))
