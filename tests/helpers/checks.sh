# shellcheck shell=bash
# check WHAT COMMAND...: runs the command and counts it as passed or failed, naming each failure
# without stopping, so one run shows every check that fails. The shell scripts' tests share it.

passed=0
failed=0

check() {
    local what="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $what"
    fi
}
