#!/usr/bin/env bash
# Checks the example systemd unit with systemd-analyze verify. verify insists
# that every program a unit runs exists, so it checks a copy in which
# /usr/bin/kestrum is the kestrum just built; the rest of the unit is as
# shipped. The unit passes when verify exits 0 and says nothing about it.
# Usage: systemd_unit_test.sh UNIT KESTRUM
set -uo pipefail
unit=$1
kestrum=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
name=$(basename "$unit")
failures=0

# verify_copy LABEL SED-SCRIPT: verifies a copy of the unit edited by
# SED-SCRIPT after the path substitution; prints what verify said.
verify_copy()
{
    mkdir -p "$scratch/$1"
    sed -e "s#^ExecStartPre=/usr/bin/kestrum\$#ExecStartPre=$kestrum#" -e "$2" "$unit" >"$scratch/$1/$name"
    (cd "$scratch/$1" && systemd-analyze verify "./$name" 2>&1)
}

if ! grep -qx 'ExecStartPre=/usr/bin/kestrum' "$unit" || ! grep -qx 'Environment=LOCALAPPDATA=/etc' "$unit"; then
    echo "FAIL: $name does not run /usr/bin/kestrum before the service with LOCALAPPDATA=/etc"
    failures=$((failures + 1))
fi

output=$(verify_copy shipped '')
status=$?
echo "systemd-analyze verify $name (status $status):${output:+ $output}"
if ((status != 0)) || grep -qF "$name" <<<"$output"; then
    echo "FAIL: systemd-analyze verify finds fault with $name"
    failures=$((failures + 1))
fi

# The check above can fail: verify does report a misspelt directive and a
# pre-start program that does not exist.
output=$(verify_copy misspelt 's/^ProtectHome=/ProtectHom=/')
grep -q "Unknown key 'ProtectHom'" <<<"$output" || {
    echo "FAIL: verify did not report a misspelt directive: $output"
    failures=$((failures + 1))
}
output=$(verify_copy missing "s#^ExecStartPre=.*#ExecStartPre=$scratch/no-such-kestrum#")
status=$?
((status != 0)) && grep -qF "no-such-kestrum" <<<"$output" || {
    echo "FAIL: verify did not report a missing pre-start program (status $status): $output"
    failures=$((failures + 1))
}

exit $((failures > 0))
