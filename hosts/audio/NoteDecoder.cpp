/*
 * Follows each channel through four states: none, held, tail and faded. Register writes change a
 * channel's stored pitch and keys and then go through update(), which starts, splits or ends its
 * note; heard() does the same from the measured loudness. A note is reported in stretches of
 * constant pitch and loudness, and its whole sound once more as a hit, both only when they close.
 * Ticks must therefore not run backwards, and end() must come last to hand over what still sounds.
 */
#include "audio/NoteDecoder.hpp"

#include <algorithm>
#include <cmath>

#include "oplregs/RegisterMap.hpp"

namespace audio {

namespace {

using oplregs::frequencyLowBase;
using oplregs::keyBlockBase;
constexpr std::uint8_t rhythmOnBit = oplregs::rhythmMode.mask();

// Which channel each rhythm key of BDh sounds on: HH, TC, TOM, SD, BD for bits 0..4.
constexpr std::array<int, 5> rhythmKeyChannel{7, 8, 8, 7, 6};
constexpr int firstRhythmChannel = 6;

}   // namespace

// The chip adds the F-number, shifted by the block, to a 20-bit phase at each sample. At 49,716
// samples a second, F-number 580 in block 4 gives 580 * 16 * 49716 / 2^20, about 440 Hz or
// semitone 69. F-number 0 would give minus infinity, so update() tests for it first.
double semitoneOf(std::uint16_t fnum, std::uint8_t block, std::uint64_t clockHz) {
    const double hz =
        fnum * std::ldexp(1.0, block) * (static_cast<double>(clockHz) / chipClocksPerSample) / std::ldexp(1.0, 20);
    return 69.0 + 12.0 * std::log2(hz / 440.0);
}

void NoteDecoder::closeStretch(int channel, std::uint64_t tick, bool continued) {
    const Voice& voice = voices_[static_cast<std::size_t>(channel)];
    // Several writes may change the pitch within one tick; the stretches of no length between them
    // are dropped.
    if (tick > voice.since)
        noteEnded_({voice.since, tick, voice.semitone, channel, voice.struck, voice.sound == Sound::tail, continued,
                    voice.loudness});
}

void NoteDecoder::closeHit(int channel, std::uint64_t tick, bool fellSilent) {
    const Voice& voice = voices_[static_cast<std::size_t>(channel)];
    // The hit callback is optional, and calling an empty std::function would throw.
    if (hitEnded_)
        hitEnded_({voice.hitStart, tick, channel, voice.hitSemitone, voice.hitSemitone - voice.lowest, voice.hitRhythm,
                   fellSilent});
}

void NoteDecoder::begin(int channel, std::uint64_t tick, Sound sound, bool struck, bool rhythmMode) {
    Voice& voice = voices_[static_cast<std::size_t>(channel)];
    const double semitone = semitoneOf(voice.fnum, voice.block, clockHz_);
    voice.sound = sound;
    voice.since = tick;
    voice.semitone = semitone;
    voice.struck = struck;
    // Lowered on every pitch change, so that the hit's drop counts slides too; a strike resets it
    // below.
    voice.lowest = std::min(voice.lowest, semitone);
    if (!struck) return;
    voice.loudness = Loudness::full;   // until the chip is next heard
    voice.hitStart = tick;
    voice.hitSemitone = voice.lowest = semitone;
    voice.hitRhythm = rhythmMode && channel >= firstRhythmChannel;
}

void NoteDecoder::update(int channel, std::uint64_t tick, bool strike, bool rhythmMode) {
    Voice& voice = voices_[static_cast<std::size_t>(channel)];
    const bool keyed = voice.channelKey || voice.rhythmKey;
    const bool pitched = voice.fnum != 0;
    const double semitone = pitched ? semitoneOf(voice.fnum, voice.block, clockHz_) : 0.0;
    const bool sounding = voice.sound == Sound::held || voice.sound == Sound::tail;
    // A keyed channel without a new edge starts only from none, which covers a key-on made while
    // the F-number was still 0. A faded note is left out: a pitch write alone does not revive it.
    if (keyed && pitched && (strike || voice.sound == Sound::none)) {
        // A key-on (or a keyed channel getting an F-number it can sound) starts a new note.
        if (sounding) {
            closeStretch(channel, tick);
            closeHit(channel, tick, false);
        }
        begin(channel, tick, Sound::held, true, rhythmMode);
        return;
    }
    if (!sounding) {
        // A faded channel waits while its key is down; letting go ends the wait, and heard() can
        // no longer restart it.
        if (!keyed) voice.sound = Sound::none;
        return;
    }
    const bool released = voice.sound == Sound::held && !keyed;
    // Without the chip's levels nothing would ever end a tail, so there the key-off ends the note.
    if (!pitched || (released && !listening_)) {
        closeStretch(channel, tick);
        closeHit(channel, tick, false);
        voice.sound = Sound::none;
    } else if (released || semitone != voice.semitone) {
        // A release goes on as the note's tail; a pitch change within a note (a slide) continues it.
        closeStretch(channel, tick, true);
        begin(channel, tick, released ? Sound::tail : voice.sound, false, rhythmMode);
    }
}

void NoteDecoder::write(std::uint64_t tick, std::uint8_t reg, std::uint8_t value) {
    if (reg >= frequencyLowBase && reg < frequencyLowBase + oplregs::channelCount) {
        Voice& voice = voices_[reg - frequencyLowBase];
        // The F-number's ten bits are split over two registers: low byte 0x44 with high bits 2
        // makes 0x244, or 580. Each write keeps the other's part.
        voice.fnum = static_cast<std::uint16_t>((voice.fnum & 0x300) | value);
        update(reg - frequencyLowBase, tick, false, rhythmMode_);
    } else if (reg >= keyBlockBase && reg < keyBlockBase + oplregs::channelCount) {
        Voice& voice = voices_[reg - keyBlockBase];
        const bool wasOn = voice.channelKey;
        voice.fnum = static_cast<std::uint16_t>((voice.fnum & 0xFF) | oplregs::fNumberHigh.of(value) << 8);
        voice.block = static_cast<std::uint8_t>(oplregs::block.of(value));
        voice.channelKey = oplregs::keyOn.of(value) != 0;
        // Only the key's rising edge strikes; writing the register again with the key still on can
        // just change the pitch.
        update(reg - keyBlockBase, tick, !wasOn && voice.channelKey, rhythmMode_);
    } else if (reg == oplregs::rhythmRegister) {
        rhythmMode_ = (value & rhythmOnBit) != 0;
        // Gathered per channel first, since two drums share channel 7 and two share channel 8. A
        // second drum keyed while the first is held makes no new edge. With rhythm mode off all
        // stay false, which releases the drum keys.
        std::array<bool, rollChannels> keyed{};
        for (int bit = 0; bit < 5; ++bit) {
            if (rhythmMode_ && (value & (1 << bit))) keyed[rhythmKeyChannel[bit]] = true;
        }
        for (int channel = firstRhythmChannel; channel < rollChannels; ++channel) {
            Voice& voice = voices_[channel];
            const bool wasOn = voice.rhythmKey;
            voice.rhythmKey = keyed[channel];
            update(channel, tick, !wasOn && voice.rhythmKey, rhythmMode_);
        }
    }
}

void NoteDecoder::heard(std::uint64_t tick, const RollLoudness& loudness) {
    for (int channel = 0; channel < rollChannels; ++channel) {
        Voice& voice = voices_[static_cast<std::size_t>(channel)];
        const bool sounding = voice.sound == Sound::held || voice.sound == Sound::tail;
        const Loudness now = loudness[static_cast<std::size_t>(channel)].now;
        if (voice.sound == Sound::faded && now != Loudness::silent) {
            // Heard again with its key still held (a swell by volume out of silence): a note from here.
            begin(channel, tick, Sound::held, true, rhythmMode_ && voice.rhythmKey);
            voice.loudness = now;
            continue;
        }
        if (!sounding) continue;
        // Equal ticks count as struck since, because heard() speaks for the start of its tick and
        // the writes of that tick follow it.
        if (voice.struck && voice.since >= lastHeard_) {
            // Struck since the chip was last heard: at the loudness its total level lets it reach
            // (a short hit may have died away already), and not drawn at all if that is unheard.
            voice.loudness = std::max(now, loudness[static_cast<std::size_t>(channel)].reach);
            if (voice.loudness == Loudness::silent) {
                voice.sound = Sound::faded;
                continue;
            }
        }
        if (now == voice.loudness) continue;
        if (now != Loudness::silent) {
            // Louder or quieter: the note goes on in a new stretch.
            closeStretch(channel, tick, true);
            // Set here rather than through begin(), as pitch and state stay the same and the hit
            // stays open.
            voice.since = tick;
            voice.struck = false;
            voice.loudness = now;
            continue;
        }
        closeStretch(channel, tick);
        closeHit(channel, tick, voice.sound == Sound::held);
        // With a key still down the channel waits as faded, so that a later swell can start a note
        // again.
        voice.sound = voice.channelKey || voice.rhythmKey ? Sound::faded : Sound::none;
    }
    lastHeard_ = tick;
}

void NoteDecoder::end(std::uint64_t tick) {
    for (int channel = 0; channel < rollChannels; ++channel) {
        Voice& voice = voices_[static_cast<std::size_t>(channel)];
        if (voice.sound == Sound::held || voice.sound == Sound::tail) {
            closeStretch(channel, tick);
            closeHit(channel, tick, false);
        }
        voice.sound = Sound::none;
    }
}

}   // namespace audio
