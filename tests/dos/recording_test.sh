#!/usr/bin/env bash
# RETRACER.EXE in headless DOSBox against retrace-record with the same keys: two tune switches and
# Esc with its closing sequence. The register log and the screen dumps must be byte-identical, the
# sign-off the same text; a processor fault must be reported and end in DOS.
#   recording_test.sh RETRACE_RECORD RETRACER.EXE
set -euo pipefail
record=$(realpath "$1") exe=$(realpath "$2")
. "$(dirname "$0")/dosbox.sh"
command -v dosbox >/dev/null || fail "dosbox is not installed"

keys=1:down,60:enter,120:down,121:down,180:enter,260:esc
dumps=(5 61 62 200 275)   # the menu moving, a description cleared and drawn, the second tune, the closing

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/dos" "$work/host"
cp "$exe" "$work/dos/RETRACER.EXE"
dump_list=$(IFS=,; echo "${dumps[*]}")
dosbox_config "$work/dos" 30000 \
    "RETRACER /KEYS $keys /DUMP $dump_list > SHOW.TXT" \
    "RETRACER /FAULT > FAULT.TXT"
HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 \
    dosbox -conf "$work/dos/dosbox.conf" -noconsole > "$work/dosbox.out" 2>&1 || fail "DOSBox: $(tail -3 "$work/dosbox.out")"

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

echo "RETRACER.EXE matches retrace-record: $(wc -l < "$work/dos/OPL.LOG") register writes, ${#dumps[@]} screens."
tr '\n' ';' < "$work/dos/PASSES.TXT"; echo
