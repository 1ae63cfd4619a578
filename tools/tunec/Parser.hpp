// Reads a tune source (the language of docs/tune-language.md) into a Tune.
// Throws CompileError naming the file and line of every fault it finds: it goes on after a
// fault on a line of a pattern or an instrument (to the next line) and after a channel that runs
// past its pattern's end; any other fault stops it there.
#pragma once

#include <string>

#include "Tune.hpp"

namespace tunec {

Tune parseTune(const std::string& file, const std::string& text);

// Name of the instrument the compiler adds for "cut" and for channels a tune leaves silent at its start.
inline const std::string silentInstrument = "silent";

}   // namespace tunec
