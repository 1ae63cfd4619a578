#!/usr/bin/env bash
# Installs what the build needs (Debian 12), builds, and runs the show in a window. Without a
# display it records the first thirty seconds headless instead and says where they are.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
install_deps
jobs=$(nproc)
echo "Building in build/ ..."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" >/dev/null

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # Status 1 is the window host's "no window"; it has said why on standard error.
    status=0
    build/hosts/sdl/retrace || status=$?
    [ "$status" -eq 1 ] || exit "$status"
    echo "No window could be opened: recording the first thirty seconds of the show headless instead."
else
    echo "No display here (DISPLAY and WAYLAND_DISPLAY are unset): recording the first thirty seconds"
    echo "of the show headless instead."
fi

record=build/hosts/recorder/retrace-record
out=out/recording
frames=2103                 # the first retrace at or after 30 s: 30 x 25.175 MHz / (800 x 449)
rate=125875/1796            # the retrace rate as a fraction, for the video
rm -rf "$out"
mkdir -p "$out/frames"
arguments=(--frames "$frames")
for ((n = 1; n <= frames; ++n)); do
    arguments+=(--screenshot "$n:$out/frames/$(printf 'frame-%05d.png' "$n")")
done
sound=false
if "$record" --help | grep -q -- '--wav'; then
    arguments+=(--wav "$out/sound.wav")
    sound=true
fi
"$record" "${arguments[@]}"

if command -v ffmpeg >/dev/null; then
    inputs=(-framerate "$rate" -i "$out/frames/frame-%05d.png")
    $sound && inputs+=(-i "$out/sound.wav")
    # 1600 x 1200 shows every pixel as an exact 5 x 6 block: the 4:3 picture, sharp.
    ffmpeg -loglevel error -y "${inputs[@]}" -vf scale=1600:1200:flags=neighbor \
        -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k -shortest "$out/show.mp4"
    rm -f "$out/sound.wav"   # the video holds the sound now
    echo "The recording: $out/show.mp4 ($($sound && echo "with sound" || echo "silent"));"
    echo "its frames are in $out/frames/."
else
    echo "The recording: $frames frames as PNG pictures in $out/frames/$($sound && echo ", the sound in $out/sound.wav")."
fi
