// Chord lines: one note line for several channels, named at its head joined by '/'. Every token
// is written on each of them, and a chord token ("C4/E4/G4") gives each channel its own part in
// the order the head names them.
#include "TuneParser.hpp"

#include <algorithm>

namespace tunec::parsing {
namespace {

std::vector<std::string> splitAt(const std::string& text, char mark) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (std::size_t next; (next = text.find(mark, at)) != std::string::npos; at = next + 1)
        parts.push_back(text.substr(at, next - at));
    parts.push_back(text.substr(at));
    return parts;
}

bool isChordPart(const std::string& part) {
    return part == "-" || part == "." || part == "off" || part == "cut" || parseNoteName(part);
}

}   // namespace

std::vector<int> Parser::headChannels(const SourceLine& line) const {
    const std::string& head = line.words[0];
    std::string declared;
    for (const Channel& channel : tune.channels)
        if (!channel.name.empty()) declared += (declared.empty() ? "" : ", ") + channel.name;
    std::vector<int> channels;
    for (const std::string& name : splitAt(head, '/')) {
        if (name.empty())
            fail(line.number, "'" + head +
                                  "' names no channel between two '/' (or at an end): write the names "
                                  "joined by single '/', as in 'pad1/pad2/pad3'");
        const int channel = channelIndex(name);
        if (channel < 0 || tune.channels[static_cast<std::size_t>(channel)].name.empty())
            fail(line.number, "'" + name + "' in '" + head + "' is not a channel (declared: " + declared + ")");
        if (std::find(channels.begin(), channels.end(), channel) != channels.end())
            fail(line.number, "'" + head + "' names channel " + tune.channels[static_cast<std::size_t>(channel)].name +
                                  " twice: a chord line writes each channel once");
        channels.push_back(channel);
    }
    return channels;
}

// The part of a note token's head that the channel being written plays: the whole head on a line
// of one channel, else its own part of a chord; a hold, off or cut without '/' is every channel's.
// A chord of holds, offs and cuts alone gives its effect to each of them, as one without '/' does.
Voice Parser::voicePart(const std::string& head, int line) const {
    const std::vector<std::string> parts = splitAt(head, '/');
    const auto count = static_cast<int>(parts.size());
    if (voicing.count == 1) {
        if (count == 1) return {head};
        std::string names = "c1";
        for (int k = 2; k <= count; ++k) names += "/c" + std::to_string(k);
        fail(line, "'" + head + "' is a chord of " + std::to_string(count) +
                       " notes on a line of one channel: name a channel for each at the line's head, joined by '/' "
                       "('" +
                       names + " " + head + "')");
    }
    if (count == 1) {
        if (!parseNoteName(head)) return {head};
        std::string unison = head;
        for (int k = 1; k < voicing.count; ++k) unison += "/" + head;
        fail(line, "'" + head + "' is one note on a line of " + std::to_string(voicing.count) + " channels (" +
                       voicing.head + "): give each its note, joined by '/' in their order ('" + unison +
                       "' for a unison)");
    }
    if (count != voicing.count)
        fail(line, "chord '" + head + "' has " + std::to_string(count) + (count == 1 ? " note" : " notes") +
                       " for the " + std::to_string(voicing.count) + " channels of " + voicing.head +
                       ": write one a channel, in their order ('-' lets a channel's note ring on)");
    for (const std::string& part : parts) {
        if (isChordPart(part)) continue;
        if (part.empty()) fail(line, "chord '" + head + "' has an empty part between two '/' (or at an end)");
        if (findMacro(part))
            fail(line, "chord '" + head + "': '" + part +
                           "' is a macro, and a chord's parts are notes, '-', 'off' or 'cut': write its note "
                           "(a macro may hold a whole chord: 'define Am A3/C4/E4')");
        fail(line, "chord '" + head + "': " + unreadable(part, part));
    }
    const std::string& own = parts[static_cast<std::size_t>(voicing.index)];
    const bool anyNote = std::any_of(parts.begin(), parts.end(),
                                     [](const std::string& part) { return parseNoteName(part).has_value(); });
    return {own, !anyNote || parseNoteName(own)};
}

// The channels start the line together, where their own lines before it ended, and each is
// written with the line's tokens in turn. A fault stops the line for all of them, and is said
// once: the channels after it would only repeat it.
void Parser::chordLine(const SourceLine& line, Pattern& pattern, std::array<Cursor, channelCount>& cursors,
                       std::array<bool, channelCount>& unsure) {
    std::vector<int> channels;
    if (!attempt([&] { channels = headChannels(line); })) return;
    int ahead = 0;
    for (int channel : channels) {
        startTrack(pattern, cursors[static_cast<std::size_t>(channel)], unsure, channel);
        ahead = std::max(ahead, cursors[static_cast<std::size_t>(channel)].line);
    }
    std::string where;
    std::string behind;
    for (int channel : channels) {
        const int at = cursors[static_cast<std::size_t>(channel)].line;
        const std::string& name = tune.channels[static_cast<std::size_t>(channel)].name;
        where += (where.empty() ? "" : ", ") + name + " on line " + std::to_string(at);
        if (at < ahead && behind.empty()) behind = name + " -:" + std::to_string(ahead - at);
    }
    const bool written = attempt([&] {
        if (!behind.empty())
            fail(line.number, "the channels of '" + line.words[0] + "' stand on different lines (" + where +
                                  "), and a chord line goes on from where they stand, together: bring them level "
                                  "first, as in '" +
                                  behind + "' above this line");
        struct Reset {
            ~Reset() { owner = {}; }
            Voicing& owner;
        } reset{voicing};
        for (std::size_t k = 0; k < channels.size(); ++k) {
            voicing = {line.words[0], static_cast<int>(k), static_cast<int>(channels.size())};
            parseNoteLine(line, channels[k], pattern, cursors[static_cast<std::size_t>(channels[k])]);
        }
    });
    if (!written)
        for (int channel : channels) unsure[static_cast<std::size_t>(channel)] = true;
}

}   // namespace tunec::parsing
