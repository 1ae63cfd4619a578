// Channel lines: name, starting instrument, role and echo settings.
#include "TuneParser.hpp"

#include <algorithm>

namespace tunec::parsing {

// Settings are stored as they are read, and a key given twice keeps its later value. Rules that
// tie several keys together wait until all are read.
void Parser::parseChannel(const SourceLine& line) {
    int index = number(line, 1, "channel", 0, channelCount - 1);
    Channel& channel = tune.channels[static_cast<std::size_t>(index)];
    if (!channel.name.empty()) fail(line.number, "channel " + std::to_string(index) + " is declared twice");
    if (line.words.size() < 3 || !isIdentifier(line.words[2]))
        fail(line.number, "channel needs a name after its number");
    if (parseNoteName(line.words[2])) fail(line.number, "a channel cannot be named like a note");
    // Looked up before the name is stored, so the line cannot clash with itself.
    if (channelIndex(line.words[2]) >= 0) fail(line.number, "channel name '" + line.words[2] + "' is taken");
    channel.name = line.words[2];
    // Keys stand at words 3, 5, 7 and so on, each with its value right after it.
    for (std::size_t i = 3; i < line.words.size(); i += 2) {
        const std::string& key = line.words[i];
        if (i + 1 >= line.words.size()) fail(line.number, "'" + key + "' needs a value");
        const std::string& value = line.words[i + 1];
        if (key == "instrument") {
            if (!tune.findInstrument(value))
                fail(line.number, "instrument '" + value + "' is not defined (yet)" + definedInstruments());
            channel.instrument = value;
        } else if (key == "role") {
            static constexpr std::array<const char*, 6> roles{"bass", "harmony", "lead", "echo", "drums", "effects"};
            if (std::none_of(roles.begin(), roles.end(), [&](const char* r) { return value == r; }))
                fail(line.number, "role must be bass, harmony, lead, echo, drums or effects");
            channel.role = value;
        } else if (key == "echo") {
            int source = channelIndex(value);
            // This channel's own name is already stored, so naming itself finds `index` and is
            // refused here.
            if (source < 0 || source == index) fail(line.number, "echo needs another, earlier declared channel");
            channel.echoSource = source;
        } else if (key == "delay") {
            // The minimum of 1 leaves 0 to mean "no delay given", which the check after the loop
            // relies on.
            channel.echoDelay = number(line, i + 1, "delay", 1, patternLines - 1);
        } else if (key == "soften") {
            // Added to the echo instrument's carrier level, capped at 63 (40 softened by 30 gives
            // 63), and taken off set volumes, down to 0.
            channel.echoSoften = number(line, i + 1, "soften", 0, 63);
        } else if (key == "darken") {
            // Reaches the modulator only where the instrument is not additive; an additive one has
            // both levels softened instead.
            channel.echoDarken = number(line, i + 1, "darken", 0, 63);
        } else {
            fail(line.number, "unknown channel setting '" + key + "'");
        }
    }
    if (channel.echoSource >= 0 && channel.echoDelay == 0) fail(line.number, "an echo channel needs a delay");
    // A written 0 looks the same as a setting left out, so 'soften 0' passes without an echo.
    if (channel.echoSource < 0 && (channel.echoDelay || channel.echoSoften || channel.echoDarken))
        fail(line.number, "delay, soften and darken belong to an echo channel");
}

}   // namespace tunec::parsing
