// An asset source held as lines, with the reporting every asset compiler shares:
// a fault is printed as "file:line: message" and ends the tool with a failure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace artc {

struct AssetText {
    std::string path;
    std::vector<std::string> lines;   // without line ends; lines[0] is line 1

    [[noreturn]] void fail(std::size_t lineIndex, std::string_view message) const;
};

[[noreturn]] void failFile(std::string_view path, std::string_view message);

AssetText loadAsset(const std::string& path);

// A line that carries nothing: empty, blank, or a comment starting with '#'.
bool isBlankOrComment(std::string_view line);

// Whitespace-separated words of a keyword line, with a trailing '#' comment removed.
std::vector<std::string> words(std::string_view line);

// Parses a whole word as a decimal integer within [low, high]; fails on the given line otherwise.
long wordToInt(const AssetText& text, std::size_t lineIndex, const std::string& word, long low, long high);
double wordToDouble(const AssetText& text, std::size_t lineIndex, const std::string& word);

}   // namespace artc
