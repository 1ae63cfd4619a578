// What the album calls each built-in tune and itself, all read from the built-in data, so that a
// rewritten tune or text renames its track: the title and style from the first line of the
// module's description ("Title - style"), the description from the menu's four lines, the disk's
// name from the title line under the logo, and the artist from the name the disk goes by.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "audio/TrackTags.hpp"

namespace play {

struct TuneName {
    std::string title;
    std::string style;   // empty where the line names none
};

// "Neon Highway - synth-pop in A minor" gives "Neon Highway" and "Synth-pop in A minor".
TuneName splitTitleLine(const std::string& line);
TuneName builtinTuneName(int entry);

// The lines of a text stream as characters, each without its trailing spaces.
std::vector<std::string> textLines(std::span<const std::uint8_t> stream);
// The disk's name: the title line with its letter spacing taken out ("RETRACE FM DISK").
std::string diskName();
// Who made it: the disk itself, by the name that the scroll text welcomes you to ("RETRACE").
std::string diskArtist();

// A name for a file that phones and memory cards take too: no '/', '\', ':', '*', '?', '"',
// '<', '>', '|' or control characters, no leading or trailing dot or space.
std::string fileSafe(const std::string& name);
// "01 - Neon Highway": the track's number and title, as its files are named.
std::string trackFileStem(int entry);

// The tags of built-in tune `entry` as a track of the album, gains and cover aside.
audio::TrackTags builtinTrackTags(int entry);
// The tags of a module played from a file: its title and style, as its description gives them.
audio::TrackTags moduleTrackTags(const std::string& titleLine);

}   // namespace play
