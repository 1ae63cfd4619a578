#!/usr/bin/env bash
# Measures the loudness of one voice alone that docs/tune-language.md gives: a held note (64 lines
# at speed 6) with the carrier at level 0, sustained, rendered by retrace-play at 48 kHz and read
# by ffmpeg's EBU R128 meter (integrated loudness, sample peak). The voices: a pure sine (the
# modulator silent) on C4 and on C2, and the C2 with a sustained modulator at level 20.
# usage: scripts/measure-loudness.sh [BUILD]   (BUILD defaults to build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tunec=$build/tools/tunec/tunec play=$build/hosts/play/retrace-play
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

printf '%-28s %s\n' voice 'integrated loudness, sample peak'
for voice in "C4 63" "C2 63" "C2 20"; do
    set -- $voice
    cat >"$scratch/t.tune" <<TUNE
speed 6
instrument voice
  modulator level $2 attack 15 decay 0 sustain 0 release 15 sustained
  carrier level 0 attack 15 decay 0 sustain 0 release 15 sustained
end
channel 0 voice instrument voice
pattern A
  voice $1:64
end
order A
TUNE
    "$tunec" --out "$scratch" "$scratch/t.tune" 2>/dev/null
    "$play" "$scratch/t.rad" --wav "$scratch/t.wav" >/dev/null
    measured=$(ffmpeg -hide_banner -nostats -i "$scratch/t.wav" -af ebur128=peak=sample -f null - 2>&1 |
        awk '$1 == "I:" { i = $2 } $1 == "Peak:" { p = $2 } END { printf "%s LUFS, %s dBFS", i, p }')
    name="$1, modulator level $2"
    [ "$2" = 63 ] && name="$1, pure sine"
    printf '%-28s %s\n' "$name" "$measured"
done
