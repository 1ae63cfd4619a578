#!/usr/bin/env bash
# Measures the envelope times docs/tune-language.md gives for `attack`, `decay` and `release`,
# each setting 1..15, on the chip emulator as the player drives it: a pure sine (the modulator
# silent), C4 held for one pattern at speed 12 (768 ticks, about 22 s, long enough for the
# slowest settings) and then released. Attack: from the note's first sample to 99 % of its held
# level. Decay (a sustained note, sustain 15): from the note's start to 30 dB below its peak.
# Release: from the key-off to 30 dB below the held level (further down the output's own slow
# settling shows, not the envelope). The level is the peak of each millisecond of the chip's own
# 49716 Hz samples.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tunec=$build/tools/tunec/tunec play=$build/hosts/play/retrace-play
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

render() {   # attack decay release sustain -> $scratch/a$1d$2r$3.wav
    cat >"$scratch/t.tune" <<TUNE
speed 12
instrument sine
  modulator level 63 attack 15 decay 0 sustain 0 release 15
  carrier level 0 attack $1 decay $2 sustain $4 release $3 sustained
end
channel 0 tone instrument sine
pattern held
  tone C4:64
end
pattern released
  tone off:64
end
order held released
TUNE
    "$tunec" --out "$scratch" "$scratch/t.tune" 2>/dev/null
    "$play" "$scratch/t.rad" --ticks 1536 --rate 49716 --wav "$scratch/a$1d$2r$3.wav"
}

printf '%-7s %s\n' setting 'attack: to 99 %; decay and release: to -30 dB (ms)'
printf '%-7s' ''
for value in $(seq 1 15); do printf '%7s' "$value"; done
printf '\n'
for kind in attack decay release; do
    printf '%-7s' "$kind"
    for value in $(seq 1 15); do
        attack=15 decay=0 release=15 sustain=0
        case $kind in
        attack) attack=$value ;;
        decay) decay=$value sustain=15 ;;
        release) release=$value ;;
        esac
        render "$attack" "$decay" "$release" "$sustain"
        python3 - "$scratch/a${attack}d${decay}r${release}.wav" "$kind" <<'PY'
import struct, sys, wave
w = wave.open(sys.argv[1])
rate = w.getframerate()
samples = struct.unpack('<%dh' % w.getnframes(), w.readframes(w.getnframes()))
ms = rate // 1000
peaks = [max(abs(s) for s in samples[i:i + ms]) for i in range(0, len(samples) - ms, ms)]
tick = rate / (25.175e6 / (800 * 449) / 2)
start = next(i for i, s in enumerate(samples) if s != 0)
off = start + round(768 * tick)   # the key-off comes a pattern after the note
def fall(since, level, db):
    for i in range(since // ms, len(peaks)):
        if peaks[i] <= level * 10 ** (-db / 20):
            return '%7.0f' % ((i * ms - since) / rate * 1000)
    return ' longer'
kind = sys.argv[2]
if kind == 'decay':
    print(fall(start, max(peaks[start // ms:start // ms + 5]), 30), end='')
else:
    held = max(peaks[int(off / ms) - 20:int(off / ms) - 1])
    if kind == 'attack':
        reached = next(i for i in range(start // ms, len(peaks)) if peaks[i] >= 0.99 * held) * ms - start
        print('%7.0f' % (reached / rate * 1000), end='')
    else:
        print(fall(off, held, 30), end='')
PY
    done
    printf '\n'
done
