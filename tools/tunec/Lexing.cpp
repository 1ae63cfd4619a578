// Source lines into words, and the forms of single words.
#include "Lexing.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <sstream>
#include <string_view>

#include "Tune.hpp"

namespace tunec {

// Cuts source text into words and reads single words as identifiers, integers or notes. readLines
// passes each line to splitWords and drops those without words, so code that takes its lines may
// read words[0]. splitWords throws CompileError for an unclosed quote or parenthesis, while the
// readers of single words answer with false or an empty optional. rest joins words with single
// spaces, so the spacing of the source is not restored.
std::string SourceLine::rest(std::size_t from) const {
    std::string text;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (!text.empty()) text += ' ';
        text += words[i];
    }
    return text;
}

std::vector<SourceLine> readLines(const std::string& file, const std::string& text) {
    std::vector<SourceLine> lines;
    std::istringstream in(text);
    std::string raw;
    for (int number = 1; std::getline(in, raw); ++number) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        SourceLine line{number, splitWords(raw, file, number)};
        if (!line.words.empty()) lines.push_back(line);
    }
    return lines;
}

// 'bass-2' passes and '2bass' does not. The casts are needed because the character tests are
// undefined for negative char values.
bool isIdentifier(const std::string& word) {
    if (word.empty() || !(std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_')) return false;
    return std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '\'';
    });
}

std::optional<int> parseInt(const std::string& word) {
    int value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word must be used up: '-3' gives -3, while '12x', '+3' and a number too large for
    // int give nothing.
    if (error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return value;
}

std::vector<std::string> splitWords(const std::string& text, const std::string& file, int line) {
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ';') break;
        if (c == '"') {
            flush();
            std::size_t close = text.find('"', i + 1);
            if (close == std::string::npos) throw CompileError(file, line, "unterminated quoted text");
            // The opening quote stays on the word as a mark of quoted text, so even empty quotes
            // yield a word.
            words.push_back("\"" + text.substr(i + 1, close - i - 1));
            i = close;
        } else if (c == '(') {
            std::size_t close = text.find(')', i);
            if (close == std::string::npos) throw CompileError(file, line, "'(' without ')'");
            // No flush here, which keeps the group attached to the word before it, spaces and
            // semicolons inside included.
            word += text.substr(i, close - i + 1);
            i = close;
        } else if (c == '[' || c == '{') {
            flush();
            words.push_back(std::string(1, c));
        } else if (c == ']' || c == '}') {
            flush();
            word = std::string(1, c);
            while (i + 1 < text.size() && !std::isspace(static_cast<unsigned char>(text[i + 1])) &&
                   std::string_view(";[]{}").find(text[i + 1]) == std::string_view::npos)
                word += text[++i];
            flush();
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            flush();
        } else {
            word += c;
        }
    }
    flush();
    return words;
}

int letterPitchClass(char letter) {
    static constexpr std::array<int, 7> letterClass{9, 11, 0, 2, 4, 5, 7};   // A B C D E F G
    // The letter must be 'A' to 'G'; another one would index outside the table.
    return letterClass[static_cast<std::size_t>(letter - 'A')];
}

std::optional<int> parseNoteName(const std::string& word) {
    if (word.size() < 2 || word[0] < 'A' || word[0] > 'G') return std::nullopt;
    int pitchClass = letterPitchClass(word[0]);
    std::size_t at = 1;
    if (word[at] == '#') {
        ++pitchClass;
        ++at;
    } else if (word[at] == 'b') {
        --pitchClass;
        ++at;
    }
    if (at + 1 != word.size() || !std::isdigit(static_cast<unsigned char>(word[at]))) return std::nullopt;
    // Twelve semitones an octave counted from C: A4 is 57, and Cb4 is 47, the same as B3.
    return 12 * (word[at] - '0') + pitchClass;
}

}   // namespace tunec
