#!/usr/bin/env bash
# RETRACER.EXE in headless DOSBox against retrace-record with the same keys: two tune switches and
# Esc with its closing sequence. The register log and the screen dumps must be byte-identical, the
# sign-off the same text; a processor fault must be reported and end in DOS. Runs that cannot do
# what was asked fail as retrace-record's do, say why in one line and leave no file; no run's keys
# reach the next; RETRACE.EXE in too little memory says how much it needs, as the README quotes it.
#   recording_test.sh RETRACE_RECORD RETRACER.EXE [RETRACE.EXE]
set -euo pipefail
record=$(realpath "$1") exe=$(realpath "$2") show=$(realpath "${3:-$(dirname "$2")/RETRACE.EXE}")
. "$(dirname "$0")/dosbox.sh"
command -v dosbox >/dev/null || fail "dosbox is not installed"

keys=1:down,60:enter,120:down,121:down,180:enter,260:esc
dumps=(5 61 62 200 275)   # the menu moving, a description cleared and drawn, the second tune, the closing

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
mkdir "$work/dos" "$work/host"
cp "$exe" "$work/dos/RETRACER.EXE"
cp "$show" "$work/dos/RETRACE.EXE"
dump_list=$(IFS=,; echo "${dumps[*]}")

# case_lines NAME ARGUMENTS: RETRACER run in its own folder C:\NAME, what it printed to C:\NAME.OUT
# and its errorlevel to C:\NAME.RC, the last of its lines. (DOSBox opens a redirection even for
# an IF that fails: each level is appended.)
case_lines() {
    printf '%s\n' "MD $1" "CD $1" "C:\\RETRACER.EXE $2 > C:\\$1.OUT" "ECHO level0 > C:\\$1.RC" \
        "IF ERRORLEVEL 1 ECHO level1 >> C:\\$1.RC" "IF ERRORLEVEL 2 ECHO level2 >> C:\\$1.RC" "CD \\"
}
sixteen_keys=$(for i in $(seq 16); do printf '0:up,'; done)   # the BIOS buffer holds 15
mapfile -t cases < <(
    case_lines KEYSLEFT "/KEYS 0:esc,1:down,2:down,3:down"
    case_lines AFTERKEY "/FRAMES 30 /DUMP 30"
    case_lines OVERFLOW "/KEYS ${sixteen_keys}1:up /FRAMES 5"
    case_lines AFTERFUL "/FRAMES 30 /DUMP 30"
    case_lines PASTEND "/DUMP 2 /FRAMES 1"
    case_lines NEVER "/DUMP 500 /KEYS 0:esc"
)
dosbox_config "$work/dos" 30000 \
    "RETRACER /KEYS $keys /DUMP $dump_list > SHOW.TXT" \
    "RETRACER /FAULT > FAULT.TXT" \
    "${cases[@]}" \
    "LOADFIX -400 RETRACE.EXE > MEMORY.TXT"
run_dosbox() {
    HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 \
        dosbox -conf "$1" -noconsole > "$work/dosbox.out" 2>&1 || fail "DOSBox: $(tail -3 "$work/dosbox.out")"
}
run_dosbox "$work/dos/dosbox.conf"

dump_options=()
for n in "${dumps[@]}"; do dump_options+=(--dump "$n:$work/host/D$n.BIN"); done
"$record" --keys "$keys" --opl-log "$work/host/OPL.LOG" "${dump_options[@]}" > "$work/host/SHOW.TXT"

[ -s "$work/dos/OPL.LOG" ] || fail "RETRACER wrote no register log: $(cat "$work/dos/SHOW.TXT" 2>/dev/null)"
cmp "$work/host/OPL.LOG" "$work/dos/OPL.LOG" || fail "register logs differ"
for n in "${dumps[@]}"; do
    cmp "$work/host/D$n.BIN" "$work/dos/D$n.BIN" || fail "the dumps of retrace $n differ"
done
# DOS ends the sign-off's lines with LF CR, the hosts with LF alone.
diff <(tr -d '\r' < "$work/dos/SHOW.TXT") "$work/host/SHOW.TXT" || fail "sign-off differs"
grep -q "processor fault 6 (invalid opcode)" "$work/dos/FAULT.TXT" || fail "fault report: $(cat "$work/dos/FAULT.TXT")"

# expect NAME ERRORLEVEL OUTPUT FILES...: the case's errorlevel, what it printed (one line, or
# nothing), and the files it left in its folder.
expect() {
    local name=$1 level=$2 said=$3; shift 3
    [ "$(tr -d '\r ' < "$work/dos/$name.RC" | tail -1)" = "level$level" ] ||
        fail "$name: errorlevel $(tail -1 "$work/dos/$name.RC"), not $level"
    [ "$(tr -d '\r' < "$work/dos/$name.OUT")" = "$said" ] || fail "$name printed: $(cat "$work/dos/$name.OUT")"
    [ "$(ls "$work/dos/$name" | tr '\n' ' ')" = "$*" ] || fail "$name left: $(ls "$work/dos/$name" | tr '\n' ' ')"
}
# The same screen as a run with no keys at all: no key of the run before reached it.
"$record" --frames 30 --dump "30:$work/host/D30.BIN" > /dev/null
expect KEYSLEFT 0 "$(cat "$work/host/SHOW.TXT")" "OPL.LOG PASSES.TXT "
expect AFTERKEY 0 "" "D30.BIN OPL.LOG PASSES.TXT "
cmp "$work/host/D30.BIN" "$work/dos/AFTERKEY/D30.BIN" || fail "the keys of one run reached the next"
# A key the full buffer loses fails the run, as retrace-record's; the next run starts afresh.
expect OVERFLOW 1 "RETRACER: retrace 0: the keyboard buffer is full, a key is lost"
expect AFTERFUL 0 "" "D30.BIN OPL.LOG PASSES.TXT "
cmp "$work/host/D30.BIN" "$work/dos/AFTERFUL/D30.BIN" || fail "a full buffer reached the next run"
expect PASTEND 2 "RETRACER: a /DUMP comes after /FRAMES"
! "$record" --keys 0:esc --dump "500:$work/host/never.bin" 2> "$work/host/never.err" > /dev/null ||
    fail "retrace-record did not fail the dump it never reached"
ended=$(grep -o 'ended after [0-9]* retraces' "$work/host/never.err")
expect NEVER 1 "RETRACER: D500.BIN not written: the show $ended, before retrace 500"
grep -qx "RETRACE needs [0-9]* KB of conventional memory; [0-9]* KB are free." <(tr -d '\r' < "$work/dos/MEMORY.TXT") ||
    fail "RETRACE.EXE in too little memory said: $(cat "$work/dos/MEMORY.TXT")"
# The README quotes that line (and so how much the show needs): it must still be what DOS shows.
readme=$(dirname "$0")/../../README.md
tr '\n' ' ' < "$readme" | tr -s ' ' | grep -qF "$(tr -d '\r' < "$work/dos/MEMORY.TXT")" ||
    fail "README.md does not quote what RETRACE.EXE now says in too little memory: $(tr -d '\r' < "$work/dos/MEMORY.TXT")"

# A full disk: C: a small file system of a private mount namespace, where a dump does not fit.
mkdir "$work/full" "$work/full/c"
cp "$exe" "$work/full/RETRACER.EXE"
dosbox_config "$work/full/c" 30000 "MOUNT D $work/full" "D:\\RETRACER.EXE /DUMP 6 /FRAMES 10 > D:\\FULL.OUT" \
    "ECHO level0 > D:\\FULL.RC" "IF ERRORLEVEL 1 ECHO level1 >> D:\\FULL.RC"
mv "$work/full/c/dosbox.conf" "$work/full/dosbox.conf"
if unshare -rm sh -c "mount -t tmpfs -o size=48k none '$work/full/c'" 2>/dev/null; then
    export -f run_dosbox fail
    export work
    unshare -rm bash -c "mount -t tmpfs -o size=48k none '$work/full/c' && run_dosbox '$work/full/dosbox.conf' &&
                         ls -A '$work/full/c' > '$work/full/left'" || fail "DOSBox on a full disk"
    [ "$(tr -d '\r ' < "$work/full/FULL.RC" | tail -1)" = level1 ] || fail "a full disk gave errorlevel $(cat "$work/full/FULL.RC")"
    [ "$(tr -d '\r' < "$work/full/FULL.OUT")" = "RETRACER: cannot write D6.BIN: the disk is full" ] ||
        fail "a full disk said: $(cat "$work/full/FULL.OUT")"
    [ ! -s "$work/full/left" ] || fail "a full disk kept: $(cat "$work/full/left")"
else
    echo "full disk: skipped, no private mount namespace here"
fi
echo "RETRACER.EXE matches retrace-record: $(wc -l < "$work/dos/OPL.LOG") register writes, ${#dumps[@]} screens."
tr '\n' ';' < "$work/dos/PASSES.TXT"; echo
