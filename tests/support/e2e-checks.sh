# Shared by the end-to-end scripts (sourced, bash): a check counter and a
# poller, so that every check waits for a positive state with a timeout.
PASSED=0 FAILED=0
check() { # description, command...: runs once
    local what=$1
    shift
    if "$@"; then
        PASSED=$((PASSED + 1))
        echo "ok   $what"
    else
        FAILED=$((FAILED + 1))
        echo "FAIL $what"
    fi
}
until_ok() { # seconds, command...: polls in 50 ms steps
    local end=$((SECONDS + $1))
    shift
    while :; do
        "$@" >/dev/null 2>&1 && return 0
        [ $SECONDS -ge "$end" ] && return 1
        sleep 0.05
    done
}
