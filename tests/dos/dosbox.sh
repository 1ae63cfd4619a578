# Sourced by the DOS tests: a DOSBox configuration for the show and a way to wait on a condition.
# dosbox_config DIR CYCLES AUTOEXEC-LINES...: writes DIR/dosbox.conf that mounts DIR as C:, runs
# the lines and leaves DOSBox. No memory manager, no EMS/XMS: the program runs in real mode.
dosbox_config() {
    local dir=$1 cycles=$2; shift 2
    {
        printf '[sdl]\noutput=surface\n'
        printf '[dosbox]\ncaptures=%s/capture\n' "$dir"
        printf '[cpu]\ncore=normal\ncycles=fixed %s\n' "$cycles"
        printf '[sblaster]\noplmode=opl2\n'
        printf '[dos]\nems=false\nxms=false\numb=false\n'
        printf '[autoexec]\nmount c %s\nc:\n' "$dir"
        printf '%s\n' "$@"
        printf 'exit\n'
    } > "$dir/dosbox.conf"
}

. "$(dirname "${BASH_SOURCE[0]}")/../common/wait_until.sh"

fail() { echo "FAIL: $*"; exit 1; }
