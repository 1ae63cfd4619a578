/*
 * Loads a text asset into lines, splits a line into words and turns words into numbers. A fault is
 * printed to stderr and ends the process with status 1, so callers need no error path of their
 * own. Line indexes count from zero and become line numbers when printed.
 */
#include "AssetText.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace artc {

void AssetText::fail(std::size_t lineIndex, std::string_view message) const {
    std::fprintf(stderr, "%s:%zu: %.*s\n", path.c_str(), lineIndex + 1, static_cast<int>(message.size()),
                 message.data());
    std::exit(1);
}

void failFile(std::string_view path, std::string_view message) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(path.size()), path.data(), static_cast<int>(message.size()),
                 message.data());
    std::exit(1);
}

AssetText loadAsset(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) failFile(path, "cannot be read");
    AssetText text{path, {}};
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode keeps the carriage return of a CRLF line end, which would otherwise stay at
        // the end of the stored line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text.lines.push_back(line);
    }
    // The loop also ends at a plain end of file; bad() tells a read failure from that.
    if (in.bad()) failFile(path, "read error");
    return text;
}

bool isBlankOrComment(std::string_view line) {
    const auto first = line.find_first_not_of(" \t");
    return first == std::string_view::npos || line[first] == '#';
}

std::vector<std::string> words(std::string_view line) {
    line = line.substr(0, line.find('#'));
    std::istringstream in{std::string(line)};
    std::vector<std::string> result;
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

long wordToInt(const AssetText& text, std::size_t lineIndex, const std::string& word, long low, long high) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "12x" leaves end at 'x'. Too large a
    // number sets errno, which strtol never clears, hence the reset above.
    if (word.empty() || *end != '\0' || errno != 0) text.fail(lineIndex, "'" + word + "' is not a whole number");
    if (value < low || value > high) {
        text.fail(lineIndex, "'" + word + "' is outside " + std::to_string(low) + ".." + std::to_string(high));
    }
    return value;
}

double wordToDouble(const AssetText& text, std::size_t lineIndex, const std::string& word) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(word.c_str(), &end);
    if (word.empty() || *end != '\0' || errno != 0) text.fail(lineIndex, "'" + word + "' is not a number");
    return value;
}

}   // namespace artc
