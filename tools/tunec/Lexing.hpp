// The words of the tune language: source lines split into words, identifiers, numbers and note
// names.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tunec {

struct SourceLine {
    int number = 0;
    std::vector<std::string> words;   // split at white space, quotes and effect groups kept whole
    std::string rest(std::size_t from) const;
};

// The lines of a source that hold words, numbered from 1; a CR before a line's end is dropped.
std::vector<SourceLine> readLines(const std::string& file, const std::string& text);

bool isIdentifier(const std::string& word);
std::optional<int> parseInt(const std::string& word);

// Splits one source line into words. ';' starts a comment outside quotes; "..." is one word
// (without its quotes); a '(' group runs to its ')' and stays attached to the word before it;
// '[' and '{' stand alone, and ']' and '}' take what directly follows them up to the next
// bracket: a repeat count ("]x4"), a group's length ("}:6").
std::vector<std::string> splitWords(const std::string& text, const std::string& file, int line);

// Note names: letter A..G, optional '#' or 'b', scientific octave (A4 = the A near 440 Hz).
std::optional<int> parseNoteName(const std::string& word);
// The pitch class of a natural note's letter 'A'..'G' (C = 0).
int letterPitchClass(char letter);

}   // namespace tunec
