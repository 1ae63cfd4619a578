#!/usr/bin/env bash
# RETRACE.EXE itself in DOSBox under a virtual X display, played by key events as a person would:
# Down, Enter, Esc. DOSBox's raw OPL capture must agree write for write with retrace-record's log
# for the same keys, and DOSBox must exit when the show ends. The retraces at which the keys
# arrived are found from the capture's millisecond stamps and confirmed by the match.
#   live_test.sh RETRACE_RECORD RETRACE.EXE DRO_COMPARE
# Exit 77 (skipped) without the X tools.
set -euo pipefail
record=$(realpath "$1") exe=$(realpath "$2") compare=$(realpath "$3")
. "$(dirname "$0")/dosbox.sh"
for tool in dosbox Xvfb xdotool stdbuf; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid="" dosbox_pid=""
cleanup() {
    [ -n "$dosbox_pid" ] && kill "$dosbox_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/dos" "$work/dos/capture"
cp "$exe" "$work/dos/RETRACE.EXE"
# SDL 1.2 key numbers: the capture on F9, a screenshot on F10, and the keys the show reads.
cat > "$work/mapper.map" <<'MAP'
hand_caprawopl "key 290"
hand_scrshot "key 291"
key_esc "key 27"
key_enter "key 13"
key_space "key 32"
key_up "key 273"
key_down "key 274"
MAP
# PAUSE holds the show back until the capture is armed.
dosbox_config "$work/dos" 30000 "PAUSE" "RETRACE.EXE"
sed -i "s|^output=surface|&\nmapperfile=$work/mapper.map|" "$work/dos/dosbox.conf"

Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
wait_until 30 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
HOME=$work SDL_AUDIODRIVER=dummy stdbuf -oL dosbox -conf "$work/dos/dosbox.conf" > "$work/dosbox.out" 2>&1 &
dosbox_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name DOSBox | head -1) || fail "no DOSBox window"
xdotool windowfocus --sync "$window"

said() { grep -q "$1" "$work/dosbox.out"; }
# press KEY UNTIL-TEXT: presses the key again while DOSBox has not said the text (DOSBox drops
# keys until its emulation is under way).
press() {
    for _ in $(seq 20); do
        xdotool key "$1"
        wait_until 3 said "$2" && return 0
    done
    fail "$1 had no effect: $(tail -3 "$work/dosbox.out")"
}
tap() { xdotool keydown "$1" sleep 0.1 keyup "$1"; }   # held long enough for the show to see one keystroke

press F9 "Preparing to capture Raw OPL"
said "Stopped Raw OPL" && fail "a late F9 stopped the capture again"
press space "Capturing Raw Opl"      # the show has played its first note
tap Down
xdotool sleep 0.3
tap Return
xdotool sleep 1.5                    # the second tune plays a while
press F10 "Capturing Screenshot"
tap Escape
wait_until 60 sh -c "! kill -0 $dosbox_pid" || fail "DOSBox did not exit after Esc"
dosbox_pid=""
dro=$(ls "$work/dos/capture/"*.dro 2>/dev/null | head -1)
[ -n "$dro" ] || fail "no capture"

# compare KEYS [OPTIONS]: retrace-record with the keys against the capture; prints dro_compare's verdict.
compare() {
    "$record" --keys "$1" "${@:2}" --opl-log "$work/host.log" > /dev/null
    "$compare" "$dro" "$work/host.log" 2>/dev/null || true
}
long=(--frames 20000)   # past the capture's end, so it is the keys that make the difference
read -r verdict index estimate <<< "$(compare 1:down "${long[@]}")"
[ "$verdict" = differ ] || fail "the capture shows no tune switch"
# Enter: every candidate that carries the match furthest, each with where it then parts.
best=-1 candidates=()
# The switch writes the chip two retraces after the Enter, so the estimate runs late.
for enter in $(seq $((estimate - 6)) $((estimate + 4))); do
    [ "$enter" -ge 2 ] || continue
    read -r verdict index estimate_esc <<< "$(compare "1:down,$enter:enter" "${long[@]}")"
    [ "$verdict" = differ ] || continue
    if [ "$index" -gt "$best" ]; then best=$index candidates=(); fi
    [ "$index" -eq "$best" ] && candidates+=("$enter:$estimate_esc")
done
for candidate in "${candidates[@]}"; do
    enter=${candidate%:*} esc=${candidate#*:}
    for at in $(seq $((esc - 4)) $((esc + 4))); do
        for key in esc esc-port; do   # the show sees Esc in the BIOS buffer or at the port, whichever first
            read -r verdict count _ <<< "$(compare "1:down,$enter:enter,$at:$key")"
            if [ "$verdict" = same ]; then
                file "$work/dos/capture/"*.png | grep -q "320 x 200" || fail "DOSBox's screenshot: $(file "$work/dos/capture/"*.png)"
                echo "RETRACE.EXE in DOSBox matches retrace-record --keys 1:down,$enter:enter,$at:$key: $count captured writes."
                exit 0
            fi
        done
    done
done
fail "no key timing makes the capture and the log agree (Enter candidates: ${candidates[*]:-none})"
