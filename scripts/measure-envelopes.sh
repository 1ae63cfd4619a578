#!/usr/bin/env bash
# Measures the envelope times docs/tune-language.md gives for `attack` and `release`, on the
# chip emulator as the player drives it: a pure sine (the modulator silent), C4 held for 64 ticks (16 lines at speed 4)
# and then released. Attack: from the note's first sample to 99 % of its held level. Release:
# from the key-off to 30 dB below the held level (further down the output's own slow settling
# shows, not the envelope). The level is the peak of each millisecond of the chip's own 49716 Hz
# samples.
# usage: scripts/measure-envelopes.sh [BUILD]   (BUILD defaults to build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tunec=$build/tools/tunec/tunec play=$build/hosts/play/retrace-play
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

render() {   # attack release -> $scratch/a$1r$2.wav
    cat >"$scratch/t.tune" <<TUNE
speed 4
instrument sine
  modulator level 63 attack 15 decay 0 sustain 0 release 15
  carrier level 0 attack $1 decay 0 sustain 0 release $2 sustained
end
channel 0 tone instrument sine
pattern A
  tone C4:16 off:48
end
order A
TUNE
    "$tunec" --out "$scratch" "$scratch/t.tune" 2>/dev/null
    "$play" "$scratch/t.rad" --ticks 256 --rate 49716 --wav "$scratch/a$1r$2.wav"
}

printf '%-10s %s\n' setting 'attack: to 99 %; release: to -30 dB'
for setting in "attack 15" "attack 11" "attack 7" "attack 4" "release 9" "release 7" "release 5" "release 3"; do
    set -- $setting
    if [ "$1" = attack ]; then attack=$2 release=15; else attack=15 release=$2; fi
    render "$attack" "$release"
    python3 - "$scratch/a${attack}r${release}.wav" "$setting" <<'PY'
import struct, sys, wave
w = wave.open(sys.argv[1])
rate = w.getframerate()
samples = struct.unpack('<%dh' % w.getnframes(), w.readframes(w.getnframes()))
ms = rate // 1000
peaks = [max(abs(s) for s in samples[i:i + ms]) for i in range(0, len(samples) - ms, ms)]
tick = rate / (25.175e6 / (800 * 449) / 2)
start = next(i for i, s in enumerate(samples) if s != 0)
off = start + round(64 * tick)   # the key-off comes 64 ticks after the note
held = max(peaks[int(off / ms) - 20:int(off / ms) - 1])
attack = next(i for i in range(start // ms, len(peaks)) if peaks[i] >= 0.99 * held) * ms - start
def fall(db):
    for i in range(off // ms, len(peaks)):
        if peaks[i] <= held * 10 ** (-db / 20):
            return '%.0f ms' % ((i * ms - off) / rate * 1000)
    return 'longer'
print('%-10s %s' % (sys.argv[2], '%.0f ms' % (attack / rate * 1000) if sys.argv[2].startswith('attack') else fall(30)))
PY
done
