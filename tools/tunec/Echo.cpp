// Echo channels: a delayed, softer copy of another channel's track in each pattern.
#include "TuneParser.hpp"

#include <algorithm>

namespace tunec::parsing {

// Fills an echo channel's track from its source track, which must be complete by then, and makes
// the softer instruments it needs on the way. The name of such an instrument carries both
// settings, so each mix of base, soften and darken is made once and then found again by name.
std::string Parser::echoInstrument(const std::string& base, const Channel& channel) {
    std::string name = base + "~echo" + std::to_string(channel.echoSoften) + "-" + std::to_string(channel.echoDarken);
    if (tune.findInstrument(name)) return name;
    Instrument copy = *tune.findInstrument(base);
    copy.name = name;
    // Operator levels attenuate, so adding makes them quieter, up to the limit of 63: 50 softened
    // by 20 gives 63.
    auto soften = [](std::uint8_t level, int by) { return static_cast<std::uint8_t>(std::min(63, level + by)); };
    copy.carrier.level = soften(copy.carrier.level, channel.echoSoften);
    // In an additive instrument both operators are heard, so both are softened alike. Otherwise
    // the modulator shapes the tone, and more attenuation there makes it duller.
    copy.modulator.level = soften(copy.modulator.level, copy.additive ? channel.echoSoften : channel.echoDarken);
    tune.instruments.push_back(copy);
    return name;
}

void Parser::fillEcho(Pattern& pattern, int channel) {
    const Channel& echo = tune.channels[static_cast<std::size_t>(channel)];
    auto& track = pattern.tracks[static_cast<std::size_t>(channel)];
    track.clear();
    for (const auto& [line, source] : pattern.tracks[static_cast<std::size_t>(echo.echoSource)]) {
        int at = line + echo.echoDelay;
        if (at >= pattern.length) continue;
        Entry entry = source;
        if (!entry.instrument.empty() && entry.instrument != silentInstrument)
            entry.instrument = echoInstrument(entry.instrument, echo);
        // Unlike an operator level, a volume is louder when higher, so here soften is subtracted,
        // down to 0.
        if (entry.effect == effect::setVolume)
            entry.parameter = static_cast<std::uint8_t>(std::max(0, entry.parameter - echo.echoSoften));
        // Speed and pattern break act on the whole tune and would take effect a second time if
        // echoed.
        if (entry.effect == effect::setSpeed || entry.effect == effect::patternBreak) entry.effect = effect::none;
        if (entry.kind == Entry::Kind::effectOnly && entry.effect == effect::none) continue;
        track[at] = entry;
    }
}

}  // namespace tunec::parsing
