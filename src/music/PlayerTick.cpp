// The tick: line ticks and countdown ticks, the walk through the stored lines, pattern breaks and
// the order list.
#include "music/ModuleFormat.hpp"
#include "music/Player.hpp"
#include "music/PlayerRules.hpp"

namespace music {

namespace {

// Plays the stored line at linePointer if it is the current line. Entries running past the end of
// the image end the pattern's events; the entries before them have been played.
PatternBreak playStoredLine(PlayerState& player, platform::Platform& platform) {
    StoredLine line;
    if (player.linePointer == 0) return {};
    if (!readLine(player.module, player.linePointer, line)) {
        player.linePointer = 0;
        return {};
    }
    if (line.number != player.line) return {};

    std::uint32_t at = line.entries;
    PatternBreak result;
    const LineWalk walk = walkEntries(player.module, at, [&](const ChannelEntry& entry) {
        // Channels above 8 have no state and no registers: such an entry is read past and has no
        // effect at all, not even a module-wide one (break, speed).
        if (entry.channel >= channelCount) return true;
        result = playNote(player, entry.channel, entry.note, entry.instrumentEffect, entry.parameter, platform);
        return !result.requested;
    });
    if (walk == LineWalk::stopped) return result;
    // Past the 64 KiB an offset cannot point, so such a pattern simply has no further lines.
    const bool noFurtherLine = walk == LineWalk::pastEnd || line.last || at >= moduleAddressLimit;
    player.linePointer = noFurtherLine ? 0 : static_cast<std::uint16_t>(at);
    return {};
}

// After a break: the first stored line numbered `target` or above becomes the next one to play.
void skipToLine(PlayerState& player, std::uint8_t target) {
    std::uint32_t at = player.linePointer;
    for (;;) {
        StoredLine line;
        if (!readLine(player.module, at, line)) break;
        if (line.number >= target) {
            player.linePointer = static_cast<std::uint16_t>(at);
            return;
        }
        if (line.last || !skipLine(player.module, at)) break;
    }
    player.linePointer = 0;
}

void clearSlides(PlayerState& player) {
    for (ChannelState& state : player.channels) {
        state.pitchSlide = 0;
        state.volumeSlide = 0;
        state.toneSlideActive = 0;
    }
}

}   // namespace

bool nextPattern(PlayerState& player) {
    std::uint16_t position = player.orderPosition + 1;
    if (position >= player.orderLength) position = 0;
    const OrderStep step =
        locatePattern(player.module, player.orderList, player.orderLength, player.patternTable, position);
    player.orderPosition = step.position;
    player.linePointer = step.linePointer;
    return player.linePointer != 0;
}

TickReport playerTick(PlayerState& player, platform::Platform& platform) {
    TickReport report;
    if (player.speedCountdown != 0) {
        --player.speedCountdown;
        updateEffects(player, platform);
        return report;
    }

    report.linePlayed = true;
    report.line = player.line;
    report.orderPosition = player.orderPosition;
    const std::uint16_t positionLeft = player.orderPosition;
    clearSlides(player);
    const PatternBreak pending = playStoredLine(player, platform);
    if (pending.requested) {
        player.speedCountdown = lineCountdown(player.speed, true);
        player.line = pending.line;
        report.patternChanged = true;
        if (nextPattern(player)) skipToLine(player, pending.line);
    } else {
        player.speedCountdown = lineCountdown(player.speed, false);
        if (++player.line >= linesPerPattern) {
            player.line = 0;
            report.patternChanged = true;
            nextPattern(player);
        }
    }
    report.orderWrapped = report.patternChanged && player.orderPosition <= positionLeft;
    updateEffects(player, platform);
    return report;
}

}   // namespace music
