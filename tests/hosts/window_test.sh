#!/usr/bin/env bash
# The window host under a virtual X display, driven by real key events:
#   window_test.sh RETRACE RETRACE_RECORD WINDOW_CHECK CLOSE_WINDOW
# Every wait is for a condition, with a generous time-out. Exit 77 (skipped) without Xvfb tools.
set -euo pipefail
retrace=$1 record=$2 check=$3 close_window=$4
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
show_pid=""
cleanup() {
    [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

. "$(dirname "$0")/../common/wait_until.sh"

# Without a display the window host says so on one line and points to the recorder.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$retrace" >"$work/out" 2>"$work/err"
status=$?
set -e
[ "$status" -eq 1 ] || fail "without a display: status $status"
[ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "retrace-record" "$work/err" || fail "without a display: $(cat "$work/err")"
"$retrace" --help | grep -q "Esc" || fail "--help"
"$retrace" --version | grep -q "^retrace " || fail "--version"
set +e
"$retrace" first second 2>"$work/err"
status=$?
set -e
[ "$status" -eq 2 ] && grep -q "unexpected argument 'first'" "$work/err" || fail "retrace first second: $(cat "$work/err")"

# References from the recorder: the show after start-up, and after Down and Enter.
"$record" --frames 100 --dump 100:"$work/start.bin" >/dev/null
"$record" --keys 20:down,30:enter --frames 60 --dump 60:"$work/second.bin" >/dev/null
"$record" --keys 1:esc >"$work/signoff"

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_until 120 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")"
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
# Fullscreen is the window manager's to grant; with a small one the toggle keys can be checked.
if command -v evilwm >/dev/null; then
    evilwm >/dev/null 2>&1 &
    wm_pid=$!
else
    echo "note: evilwm is not installed; F11 and Alt+Enter are not checked"
fi

start_show() {
    env SDL_AUDIODRIVER="${1:-dummy}" "$retrace" >"$work/out" 2>"$work/err" &
    show_pid=$!
    window=$(timeout 120 xdotool search --sync --name '^Retrace$' | head -1)
    [ -n "$window" ] || fail "no window appeared"
    timeout 120 xdotool windowfocus --sync "$window" || fail "the window did not take the focus"
}
shot() { timeout 120 import -window "$window" "$work/window.png"; }
shows() { shot && "$check" "$@" "$work/window.png"; }
# Ended, and only waiting to be reaped (a zombie still answers kill -0).
show_ended() { [ ! -e "/proc/$show_pid" ] || grep -q '^[0-9]* (.*) Z' "/proc/$show_pid/stat"; }
wait_for_exit() {
    wait_until 120 show_ended || fail "the show did not end"
    set +e; wait "$show_pid"; status=$?; set -e
    show_pid=""
}

start_show
wait_until 120 shows static "$work/start.bin" || fail "the window does not show the logo and text"
wait_until 120 shows highlight 0 "$work/start.bin" || fail "menu line 0 is not highlighted"

xdotool key Down
wait_until 120 shows highlight 1 "$work/start.bin" || fail "Down did not move the highlight"
xdotool key Return
wait_until 120 shows description "$work/second.bin" || fail "Enter did not show the second description"

# Held down, the key repeats as a PC keyboard's does.
xdotool keydown Down
wait_until 120 shows at-least 4 "$work/start.bin" || fail "a held Down did not repeat"
xdotool keyup Down
wait_until 120 shows static "$work/second.bin" || fail "the logo and text were disturbed"

# Resized, the screen keeps its 4:3 shape at the largest whole scale that fits.
size_is() { shot && [ "$(identify -format '%wx%h' "$work/window.png")" = "$1" ]; }
xdotool windowsize "$window" 700 500
wait_until 120 size_is 700x500 || fail "the window did not resize"
wait_until 120 shows static "$work/second.bin" || fail "resized to 700 x 500, the picture is wrong"

if [ -n "$wm_pid" ]; then
    xdotool key F11
    wait_until 120 size_is 1280x1024 || fail "F11 did not go fullscreen"
    wait_until 120 shows static "$work/second.bin" || fail "fullscreen, the picture is wrong"
    xdotool key alt+Return
    wait_until 120 size_is 700x500 || fail "Alt+Enter did not leave fullscreen"
    # The key did not reach the show: its Enter would have switched to another description.
    shows static "$work/second.bin" || fail "Alt+Enter reached the show"
fi

xdotool key Escape
wait_for_exit
[ "$status" -eq 0 ] || fail "Esc: status $status: $(cat "$work/err")"
cmp -s "$work/out" "$work/signoff" || fail "Esc: sign-off '$(cat "$work/out")'"

# Closing the window reads as Esc at the port; so does a termination request, which SDL turns
# into the same quit event. The second run asks for ALSA, which on a machine without a sound card
# must cost one line of ours and nothing of the library's.
for close in window terminate; do
    if [ "$close" = window ]; then start_show; else start_show alsa; fi
    wait_until 120 shows static "$work/start.bin" || fail "$close: no show"
    if [ "$close" = window ]; then "$close_window" "$window"; else kill -TERM "$show_pid"; fi
    wait_for_exit
    [ "$status" -eq 0 ] || fail "$close: status $status: $(cat "$work/err")"
    cmp -s "$work/out" "$work/signoff" || fail "$close: sign-off '$(cat "$work/out")'"
    [ "$(wc -l <"$work/err")" -le 1 ] && ! grep -q "ALSA lib" "$work/err" || fail "$close: $(cat "$work/err")"
done
echo "window host: all checks passed"
