# shellcheck shell=bash
# What the package checks share: a scratch folder that goes with the run, and check() (helpers/checks.sh).

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/helpers/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../helpers/checks.sh"

# The closing line, and the exit status: non-zero when any check failed.
summary() {
    echo "$1: $passed passed, $failed failed"
    test "$failed" -eq 0
}

# The version linebird-render gives, as "1.0.0".
render_version() {
    local line
    line=$("$1" --version) || return 1
    [[ "$line" =~ ^linebird-render\ ([0-9]+\.[0-9]+\.[0-9]+)$ ]] || return 1
    echo "${BASH_REMATCH[1]}"
}
