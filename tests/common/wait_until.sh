# Sourced by the shell tests that wait on something real (a window, an emulator, a file).
# wait_until SECONDS COMMAND...: polls the command until it succeeds; fails after SECONDS.
wait_until() {
    local limit=$(( $(date +%s) + $1 )); shift
    until "$@" 2>/dev/null; do
        [ "$(date +%s)" -lt "$limit" ] || return 1
        sleep 0.1
    done
}
