#!/usr/bin/env bash
# Installs the runtime component into a scratch prefix and checks that the
# completions and the schema land where bash-completion, zsh and editors look,
# and that bash-completion's loader, given that prefix, finds the completion.
# Usage: integration_install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -uo pipefail
cmake=$1
build=$2
source=$3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

"$cmake" --install "$build" --prefix "$prefix" --component runtime >/dev/null || fail "cmake --install failed"
while read -r installed original; do
    if [[ ! -f $prefix/$installed ]]; then
        fail "$installed is not installed"
    elif ! cmp -s "$prefix/$installed" "$source/$original"; then
        fail "$installed differs from $original"
    fi
done <<'FILES'
share/bash-completion/completions/kestrum-config completion/kestrum-config.bash
share/zsh/vendor-completions/_kestrum-config completion/_kestrum-config
share/kestrum/config.schema.json schema/config.schema.json
FILES

# bash-completion loads a command's completion on first use from the
# completions directories under XDG_DATA_DIRS.
if [[ ! -f /usr/share/bash-completion/bash_completion ]]; then
    echo "not checked: bash-completion is not installed"
else
loaded=$(XDG_DATA_DIRS=$prefix/share BASH_COMPLETION_USER_DIR=$prefix/none bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion kestrum-config && complete -p kestrum-config' 2>&1)
[[ $loaded == "complete -F _kestrum_config kestrum-config" ]] ||
    fail "bash-completion does not load the installed completion: $loaded"
fi

# zsh finds the installed function through fpath, as from vendor-completions.
if ! command -v zsh >/dev/null; then
    echo "not checked: zsh is not installed"
else
loaded=$(HOME=$prefix zsh -f -c '
    fpath=("$1"/share/zsh/vendor-completions $fpath)
    autoload -Uz compinit && compinit -u -d "$1/.zcompdump" && print -r -- $_comps[kestrum-config]' zsh "$prefix" 2>&1)
[[ $loaded == "_kestrum-config" ]] || fail "zsh does not bind the installed completion: $loaded"
fi

exit $((failures > 0))
