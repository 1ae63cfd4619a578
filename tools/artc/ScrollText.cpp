// artc scroll: the scroller's message to scrollText.
//
// Source: "pause N" (blank characters after the last word, before the text starts again), then "text";
// every later line that is not a '#' comment is part of the message, lines joined by one space.
#include <string>

#include "AssetText.hpp"
#include "Commands.hpp"
#include "GeneratedSource.hpp"
#include "data/BuiltInData.hpp"

namespace artc {

namespace {
// The characters the scroller has glyphs for.
constexpr std::string_view scrollerCharacters = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!'(),-./?";
}   // namespace

void compileScroll(const std::string& textPath, const std::string& outPath) {
    const AssetText text = loadAsset(textPath);
    long pause = -1;
    std::size_t i = 0;
    for (; i < text.lines.size(); ++i) {
        if (isBlankOrComment(text.lines[i])) continue;
        const auto w = words(text.lines[i]);
        if (w[0] == "pause" && w.size() == 2) {
            pause = wordToInt(text, i, w[1], 0, long(data::scrollTextLength));
        } else if (w[0] == "text" && w.size() == 1) {
            ++i;
            break;
        } else {
            text.fail(i, "expected 'pause N' or 'text'");
        }
    }
    if (pause < 0) failFile(textPath, "needs 'pause N' before 'text'");

    std::string message;
    for (; i < text.lines.size(); ++i) {
        std::string line = text.lines[i];
        if (!line.empty() && line[0] == '#') continue;
        line.erase(line.find_last_not_of(' ') + 1);
        if (line.empty()) continue;
        for (std::size_t x = 0; x < line.size(); ++x) {
            if (scrollerCharacters.find(line[x]) == std::string_view::npos) {
                text.fail(i, std::string("character '") + line[x] + "' in column " + std::to_string(x + 1) +
                                 " has no scroller glyph");
            }
        }
        if (!message.empty()) message += ' ';
        message += line;
    }
    if (message.empty() || message[0] == ' ') failFile(textPath, "the message must begin with a visible character");
    const std::size_t wanted = data::scrollTextLength - std::size_t(pause);
    if (message.size() != wanted) {
        failFile(textPath, "the message is " + std::to_string(message.size()) + " characters; with the pause of " +
                               std::to_string(pause) + " it must be " + std::to_string(wanted));
    }
    message.append(std::size_t(pause), ' ');

    std::vector<long> bytes(message.begin(), message.end());
    bytes.push_back(0xFF);   // the end marker
    GeneratedSource out(outPath, "assets/scroll (the message)");
    out.numbers("std::uint8_t", "scrollText", bytes, 40);
    out.commit();
}

}   // namespace artc
