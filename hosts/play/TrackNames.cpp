/*
 * Derives titles, tags and file names from the text inside the modules and the built-in data. A
 * title line is split into title and style, and text streams are turned into plain lines; the
 * disk's name and artist come from the title text, and the tag and file name functions build on
 * all of these. Entries count from 0 and are used as indexes unchecked, while the track numbers
 * shown count from 1.
 */
#include "play/TrackNames.hpp"

#include <cctype>

#include "data/BuiltInData.hpp"
#include "display/Text.hpp"
#include "music/ModuleFormat.hpp"
#include "play/TuneSound.hpp"

#ifndef RETRACE_YEAR
#error "RETRACE_YEAR names the year of the build"
#endif

namespace play {

namespace {

constexpr std::string_view styleSeparator = " - ";
constexpr char unsafeInFileNames[] = "/\\:*?\"<>|";

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // A text of spaces alone has no first letter and gives an empty string.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}   // namespace

TuneName splitTitleLine(const std::string& line) {
    // Splits at the first separator only: "A - b - c" gives "A" and "B - c". A hyphen without
    // spaces, as in "synth-pop", does not split.
    const std::size_t at = line.find(styleSeparator);
    if (at == std::string::npos) return {trimmed(line), {}};
    std::string style = trimmed(line.substr(at + styleSeparator.size()));
    // toupper needs a value in unsigned char's range, and a plain char may be negative.
    if (!style.empty()) style[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(style[0])));
    return {trimmed(line.substr(0, at)), style};
}

TuneName builtinTuneName(int entry) {
    const auto tune = data::tuneModules[static_cast<std::size_t>(entry)];
    return splitTitleLine(moduleTitle({tune.data(), static_cast<std::uint32_t>(tune.size())}));
}

std::vector<std::string> textLines(std::span<const std::uint8_t> stream) {
    // Starts with one line, so even an empty stream has a front(), which diskName takes.
    std::vector<std::string> lines(1);
    // The destination bytes at the head are not text. The minimum keeps the cut inside a stream
    // shorter than they are, where subspan would be undefined.
    for (std::uint8_t command : stream.subspan(std::min(stream.size(), data::textStreamDestinationBytes))) {
        if (command == display::endCommand) break;
        if (command == display::newLineCommand) {
            lines.emplace_back();
        } else if (command < display::firstColourCommand) {
            lines.back() += static_cast<char>(command);
        }
    }
    // For a line of spaces alone npos + 1 wraps to 0, so the whole line is erased.
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

std::string diskName() {
    // The title line puts a space after every letter, so its letters stand at the even places.
    const std::string line = textLines(data::titleText).front();
    std::string name;
    // "F M   D" gives "FM D": the gap between words keeps one space. Leading spaces count as
    // places too, so a rewritten line must keep its letters on even ones.
    for (std::size_t at = 0; at < line.size(); at += 2) name += line[at];
    return trimmed(name);
}

std::string diskArtist() {
    const std::string name = diskName();
    // The first word; without a space the whole name is taken.
    return name.substr(0, name.find(' '));
}

std::string fileSafe(const std::string& name) {
    std::string safe;
    for (char c : name) {
        const bool unsafe = static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
                            std::string_view(unsafeInFileNames).find(c) != std::string_view::npos;
        safe += unsafe ? '_' : c;
    }
    // Trimmed after the replacing, and a name with nothing left becomes "_", so the result is
    // never empty.
    const std::size_t first = safe.find_first_not_of(". "), last = safe.find_last_not_of(". ");
    return first == std::string::npos ? std::string("_") : safe.substr(first, last - first + 1);
}

std::string trackFileStem(int entry) {
    const std::string number = std::to_string(entry + 1);
    // Padded to two digits, so that names sort in track order: entry 0 gives "01", entry 9 gives
    // "10".
    return std::string(number.size() < 2 ? 1 : 0, '0') + number + " - " + fileSafe(builtinTuneName(entry).title);
}

audio::TrackTags builtinTrackTags(int entry) {
    const TuneName name = builtinTuneName(entry);
    audio::TrackTags tags;
    tags.add("TITLE", name.title);
    tags.add("ALBUM", diskName());
    tags.add("ARTIST", diskArtist());
    tags.add("ALBUMARTIST", diskArtist());
    tags.add("TRACKNUMBER", std::to_string(entry + 1));
    tags.add("TRACKTOTAL", std::to_string(data::menuEntryCount));
    tags.add("DATE", RETRACE_YEAR);
    if (!name.style.empty()) tags.add("GENRE", name.style);
    std::string description;
    for (const std::string& line : textLines(data::descriptionTexts[static_cast<std::size_t>(entry)])) {
        // Empty lines before the first text vanish, while later ones stay as line breaks.
        description += (description.empty() ? "" : "\n") + line;
    }
    tags.add("DESCRIPTION", description);
    return tags;
}

audio::TrackTags moduleTrackTags(const std::string& titleLine) {
    const TuneName name = splitTitleLine(titleLine);
    audio::TrackTags tags;
    if (!name.title.empty()) tags.add("TITLE", name.title);
    if (!name.style.empty()) tags.add("GENRE", name.style);
    return tags;
}

}   // namespace play
