#!/usr/bin/env bash
# Renders and measures the tunes: compiles each source, renders it with retrace-play
# (mix, one WAV per channel, piano roll with the source's channel names), draws its spectrogram with sox, measures the mix's
# EBU R128 loudness with ffmpeg, and prints the tune report with the measures of the sound.
# Usage: tools/tune-report/review.sh [OUT] [SOURCE...] (defaults: /tmp/tune-review and every
# assets/tunes/*.tune). Run from a built tree (build/). The tunes render side by side.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-/tmp/tune-review}
shift || true
sources=("$@")
[ ${#sources[@]} -gt 0 ] || sources=("$root"/assets/tunes/*.tune)
build=${BUILD:-$root/build}
mkdir -p "$out/rad"
"$build/tools/tunec/tunec" --out "$out/rad" "${sources[@]}"
# The names the source gives its channels ("channel N NAME"), channel 0 first, for the roll's legend.
channelNames() {
    awk '$1 == "channel" && $2 ~ /^[0-8]$/ { name[$2] = $3 }
         END { for (n = 0; n < 9; ++n) printf "%s%s", (n ? "," : ""), name[n] }' "$1"
}
# The channels the source gives "role drums", for the roll's drum strip.
drumChannels() {
    awk '$1 == "channel" && $2 ~ /^[0-8]$/ { for (i = 3; i < NF; ++i) if ($i == "role" && $(i + 1) == "drums")
             printf "%s%s", (n++ ? "," : ""), $2 }' "$1"
}
# The patterns of the source's order list, by order position (repeats written out), for the roll's headers.
patternNames() {
    "$build/tools/tunec/tunec" --order "$1" 2>/dev/null
}
# The roll's beat and bar lines from the source's "beat N" (lines a beat, 4 unless given) and
# "bar N" (beats a bar, 4 unless given); a bar longer than a pattern is left out.
rollMetre() {
    awk '$1 == "beat" { beat = $2 } $1 == "bar" { bar = $2 }
         END { beat = beat ? beat : 4; lines = beat * (bar ? bar : 4)
               printf "--roll-beat %d", beat; if (lines <= 64) printf " --roll-bar %d", lines }' "$1"
}
render() {
    local name=$1 source=$2
    mkdir -p "$out/$name"
    "$build/hosts/play/retrace-play" "$out/rad/$name.rad" --wav "$out/$name/mix.wav" --stems "$out/$name" \
        --roll "$out/$name/roll.png" --roll-names "$(channelNames "$source")" $(rollMetre "$source") \
        --roll-drums "$(drumChannels "$source")" --roll-patterns "$(patternNames "$source")" > /dev/null
    sox "$out/$name/mix.wav" -n spectrogram -x 1600 -y 480 -z 90 -t "$name" -o "$out/$name/spectrogram.png"
    ffmpeg -hide_banner -nostats -i "$out/$name/mix.wav" -af ebur128 -f null - 2> "$out/$name/loudness.txt"
}
pids=()
for source in "${sources[@]}"; do
    render "$(basename "$source" .tune)" "$source" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
"$build/tools/tune-report/tune-report" --sound "$out" "${sources[@]}"
echo "Rolls and spectrograms:"
for source in "${sources[@]}"; do
    name=$(basename "$source" .tune)
    echo "  $out/$name/roll.png, $out/$name/spectrogram.png"
done
