// Build-time compiler for the show's lettering: reads the glyph art of assets/font and the texts of
// assets/texts, checks every size the show's layout depends on, and writes one C++ source with the
// row-by-row and column-by-column glyph sets, the glyph map, the title, the menu, the nine
// descriptions and the sign-off. Any fault stops the build with "file:line: message".
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "data/BuiltInData.hpp"
#include "display/ScreenLayout.hpp"

namespace {

// Reads and checks all four inputs in memory before anything is written, so a fault leaves an
// existing output file as it was. The font is read first, because the title and menu are checked
// against its character index. Title, menu and descriptions become byte streams: a two-byte screen
// position, a colour, characters, and a closing zero. The sign-off has its own form, without
// position or colour. A failed check throws a Failure, which main prints before it returns 1.
constexpr int glyphCount = data::glyphCount;
constexpr int glyphRows = data::glyphRows;
constexpr int glyphColumns = data::glyphColumns;
constexpr int blankGlyph = data::blankGlyph;
constexpr std::uint8_t inkFull = 0xFF;
constexpr std::uint8_t inkFaint = 0x10;
constexpr int firstMappedCode = 0x20;
// The generated glyphMap takes its size from data::firstMappedCode and data::lastMappedCode, while
// its entries are written from these two constants. Both pairs must agree: too few entries would
// leave zeros at the end, which mean glyph 'A', and too many would not compile.
constexpr int lastMappedCode = 0x5A;
// Glyph order is fixed: the scroller and the glyph map address glyphs by index.
const std::string glyphOrder = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890.,!?()=-*@\"'/";

// A description fills its area: lines of a glyph and an empty row, characters the width of the screen.
constexpr int descriptionLines = display::descriptionAreaRows / (data::glyphRows + 1);
constexpr int descriptionLineLength = platform::screenWidth / data::glyphColumns;
constexpr int signOffLength = data::signOffLength;

// Screen positions of the streams (320 x row + column).
constexpr int titleDestination =
    static_cast<int>(display::rowOffset(display::titleFirstRow)) + display::titleFirstColumn;
constexpr int menuDestination = static_cast<int>(display::rowOffset(display::menuFirstRow)) + display::menuFirstColumn;
constexpr int descriptionDestination = 0;
// Menu entry i is drawn in colour menuColourBase + i, so the entries need consecutive DAC entries
// from here on.
constexpr std::uint8_t menuColourBase = display::firstMenuDacEntry;
constexpr std::uint8_t textColour = display::textDacEntry;
// Neither this value nor the closing zero can occur among the characters of a drawn text, since
// checkDrawable lets through only the space and the characters of glyphOrder.
constexpr std::uint8_t newLine = 0xFF;
constexpr std::uint8_t endOfStream = 0x00;

// Not derived from std::exception, so only main's own handler for it catches it. The message is
// already complete, position included.
struct Failure {
    std::string message;
};

// One line as read, with its path and its number counted from 1, so that a later check can still
// report where the text came from.
struct Line {
    std::string file;
    int number;
    std::string text;
};

[[noreturn]] void fail(const std::string& file, int line, const std::string& message) {
    throw Failure{file + ":" + std::to_string(line) + ": " + message};
}

// Blank and comment lines are kept here, so that the numbers match the file; the callers skip them
// where their format allows it.
std::vector<Line> readLines(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail(path, 0, "cannot be read");
    std::vector<Line> lines;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        // std::getline drops only the line feed. Without this, a file with CR LF line ends would
        // have glyph rows one character too wide.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        lines.push_back({path, number, text});
    }
    return lines;
}

// True for empty lines, lines of blanks only, and lines whose first character after the blanks is
// '#'.
bool ignorable(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    return first == std::string::npos || text[first] == '#';
}

// ---- Font ----

using Glyph = std::array<std::uint8_t, glyphRows * glyphColumns>;   // row by row

// A glyph's place in the vector is its index in the generated tables. The blank glyph is in the
// vector but not in the map, so a character missing from the map is one to be drawn blank or
// refused.
struct Font {
    std::vector<Glyph> glyphs;
    std::map<char, int> indexOf;   // characters with a glyph of their own
};

// Expects glyphCount blocks in index order, each a "glyph" header followed by its pixel rows.
// Comments and empty lines may stand between blocks but not inside one, because the rows are taken
// without skipping.
Font readFont(const std::string& path) {
    const std::vector<Line> lines = readLines(path);
    Font font;
    std::size_t at = 0;
    // Returns the next line that is not ignorable and moves past it, or null at the end of the
    // file. The pointer goes into `lines`, which must not change while it is in use.
    auto nextContent = [&]() -> const Line* {
        while (at < lines.size() && ignorable(lines[at].text)) ++at;
        return at < lines.size() ? &lines[at++] : nullptr;
    };
    while (const Line* header = nextContent()) {
        // The number of glyphs finished so far is the index of the one now starting.
        const int index = static_cast<int>(font.glyphs.size());
        if (header->text.rfind("glyph ", 0) != 0) fail(path, header->number, "expected \"glyph <character>\"");
        const std::string label = header->text.substr(6);
        // Has to come before the lookup in glyphOrder below, which would otherwise run past the
        // end of the string when the file holds too many glyphs.
        if (index >= glyphCount) fail(path, header->number, "more than " + std::to_string(glyphCount) + " glyphs");
        // Index 0 must be labelled "A", 26 "1" and 48 "/"; the blank glyph is named by the word
        // instead of a character.
        const std::string expected = index == blankGlyph ? "blank" : std::string(1, glyphOrder[index]);
        if (label != expected) {
            fail(path, header->number,
                 "glyph " + std::to_string(index) + " must be \"" + expected + "\", found \"" + label + "\"");
        }
        Glyph glyph{};
        for (int row = 0; row < glyphRows; ++row) {
            if (at >= lines.size()) {
                fail(path, header->number,
                     "glyph \"" + label + "\" has fewer than " + std::to_string(glyphRows) + " rows");
            }
            const Line& pixels = lines[at++];
            // The width is settled before the loop below indexes the row by column.
            if (static_cast<int>(pixels.text.size()) != glyphColumns) {
                fail(path, pixels.number, "a glyph row must be " + std::to_string(glyphColumns) + " pixels wide");
            }
            for (int column = 0; column < glyphColumns; ++column) {
                const char c = pixels.text[column];
                // A '.' matches none of the assignments below and keeps this zero, which counts as
                // no ink.
                std::uint8_t value = 0;
                if (c == 'X')
                    value = inkFull;
                else if (c == '+')
                    value = inkFaint;
                else if (c != '.')
                    fail(path, pixels.number, std::string("unknown pixel '") + c + "' (use X, + or .)");
                // Row-by-row order: with 8 columns, row 2, column 3 lands at 2 * 8 + 3 = 19.
                glyph[row * glyphColumns + column] = value;
            }
        }
        bool anyInk = false;
        for (std::uint8_t p : glyph) anyInk = anyInk || p != 0;
        if (index == blankGlyph && anyInk) fail(path, header->number, "the blank glyph must have no ink");
        if (index != blankGlyph && !anyInk) fail(path, header->number, "glyph \"" + label + "\" has no ink");
        if (index != blankGlyph) font.indexOf[glyphOrder[index]] = index;
        font.glyphs.push_back(glyph);
    }
    // Only too few glyphs can get here, since one too many was refused at its header.
    if (font.glyphs.size() != glyphCount) {
        fail(path, lines.empty() ? 0 : lines.back().number,
             "expected " + std::to_string(glyphCount) + " glyphs, found " + std::to_string(font.glyphs.size()));
    }
    return font;
}

// ---- Texts ----

struct Text {
    // A copy of the whole line, because the vector that readLines returns is gone once readTexts
    // ends.
    Line where;
    std::string label;
    std::string content;
};

// A text line is "label |content|"; the bars keep trailing spaces visible.
std::vector<Text> readTexts(const std::string& path) {
    std::vector<Text> texts;
    for (const Line& line : readLines(path)) {
        if (ignorable(line.text)) continue;
        // The first and the last bar enclose the content, so a bar between them belongs to the
        // text. A line with a single bar finds the same position twice and is refused.
        const auto open = line.text.find('|');
        const auto close = line.text.rfind('|');
        if (open == std::string::npos || close == open) fail(path, line.number, "expected \"label |text|\"");
        if (line.text.find_first_not_of(" \t", close + 1) != std::string::npos) {
            fail(path, line.number, "nothing may follow the closing bar");
        }
        std::string label = line.text.substr(0, open);
        // Drops the blanks between label and bar. For a label of blanks only, the search gives
        // npos, npos + 1 wraps to 0, and the whole label is erased.
        label.erase(label.find_last_not_of(" \t") + 1);
        // In "title |AB |" the bars are at 6 and 10, so three characters are taken from position
        // 7: "AB " with its trailing space.
        texts.push_back({line, label, line.text.substr(open + 1, close - open - 1)});
    }
    return texts;
}

const Text& expectLabel(const std::vector<Text>& texts, std::size_t index, const std::string& label,
                        const std::string& path, const std::string& what) {
    if (index >= texts.size()) fail(path, texts.empty() ? 0 : texts.back().where.number, "missing " + what);
    if (texts[index].label != label)
        fail(path, texts[index].where.number, "expected " + what + " (\"" + label + " |...|\")");
    return texts[index];
}

// Counts bytes, so a character that UTF-8 stores in two bytes counts as two.
void checkLength(const Text& text, int length, const std::string& what) {
    const int actual = static_cast<int>(text.content.size());
    if (actual != length) {
        fail(text.where.file, text.where.number,
             what + " must be " + std::to_string(length) + " characters, found " + std::to_string(actual));
    }
}

// The space is let through by name because the font has no entry for it. Lower-case letters are
// refused, as glyphOrder holds capitals only. The reported position counts from 1.
void checkDrawable(const Text& text, const Font& font) {
    for (std::size_t i = 0; i < text.content.size(); ++i) {
        const char c = text.content[i];
        if (c != ' ' && font.indexOf.count(c) == 0) {
            fail(text.where.file, text.where.number,
                 std::string("character '") + c + "' at position " + std::to_string(i + 1) + " has no glyph");
        }
    }
}

using Stream = std::vector<std::uint8_t>;

// Writes the position low byte first: row 10, column 8 is 320 * 10 + 8 = 3208 = 0x0C88, stored as
// 0x88, 0x0C. Only 16 bits are kept, so a position must be below 65536.
Stream startStream(int destination) {
    return {static_cast<std::uint8_t>(destination & 0xFF), static_cast<std::uint8_t>(destination >> 8)};
}

void appendCharacters(Stream& stream, const std::string& text) {
    for (char c : text) stream.push_back(static_cast<std::uint8_t>(c));
}

// The results of all inputs, as writeSource needs them. descriptions[i] and menuTitles[i] belong
// to the same entry, and writeSource indexes both with one counter, so they must grow together.
struct Lettering {
    Font font;
    Stream title;
    Stream menu;
    std::vector<Stream> descriptions;
    Stream signOff;
    std::vector<std::string> menuTitles;   // for the comments of the generated file
};

// The stream is four bytes longer than the title: two for the position, one for the colour and the
// closing zero.
Stream compileTitle(const std::string& path, const Font& font) {
    const std::vector<Text> texts = readTexts(path);
    const Text& title = expectLabel(texts, 0, "title", path, "the title");
    if (texts.size() > 1) fail(path, texts[1].where.number, "only one title line is allowed");
    checkLength(title, data::titleLength, "the title");
    checkDrawable(title, font);
    Stream stream = startStream(titleDestination);
    stream.push_back(textColour);
    appendCharacters(stream, title.content);
    stream.push_back(endOfStream);
    return stream;
}

// Fills the menu, the descriptions and their titles in `out`, whose font must already be read. The
// file is a flat run of equal groups, a title and then its description lines. With 5 lines a group
// has 6 texts, so the third entry's title is text 12 and its lines are 13 to 17.
void compileMenu(const std::string& path, Lettering& out) {
    const std::vector<Text> texts = readTexts(path);
    const std::size_t perEntry = 1 + descriptionLines;
    out.menu = startStream(menuDestination);
    for (std::size_t entry = 0; entry < data::menuLineLengths.size(); ++entry) {
        const std::string name = "entry " + std::to_string(entry + 1);
        const Text& title = expectLabel(texts, entry * perEntry, "title", path, "the title of " + name);
        checkLength(title, data::menuLineLengths[entry], "the title of " + name);
        checkDrawable(title, out.font);
        // The line break goes between entries, so none precedes the first or follows the last. In
        // the menu a colour byte then starts the new line; a description sets its colour once, at
        // its start.
        if (entry > 0) out.menu.push_back(newLine);
        out.menu.push_back(static_cast<std::uint8_t>(menuColourBase + entry));
        appendCharacters(out.menu, title.content);
        out.menuTitles.push_back(title.content);

        Stream description = startStream(descriptionDestination);
        description.push_back(textColour);
        for (int line = 0; line < descriptionLines; ++line) {
            const Text& text = expectLabel(texts, entry * perEntry + 1 + line, "text", path,
                                           "line " + std::to_string(line + 1) + " of the description of " + name);
            // The last description's third line carries one more character, a space, which the
            // screen's right edge clips.
            const bool carriesExtraSpace = entry + 1 == data::menuLineLengths.size() && line == 2;
            checkLength(text, descriptionLineLength + (carriesExtraSpace ? 1 : 0), "a description line of " + name);
            // The length check above has made sure that the text is not empty, which back()
            // requires.
            if (carriesExtraSpace && text.content.back() != ' ') {
                fail(path, text.where.number, "the 41st character of this line must be a space");
            }
            checkDrawable(text, out.font);
            if (line > 0) description.push_back(newLine);
            appendCharacters(description, text.content);
        }
        description.push_back(endOfStream);
        out.descriptions.push_back(description);
    }
    // Each entry has taken its exact number of texts by now, so whatever is left over starts a
    // surplus entry.
    if (texts.size() > data::menuLineLengths.size() * perEntry) {
        fail(path, texts[data::menuLineLengths.size() * perEntry].where.number,
             "more than " + std::to_string(data::menuEntryCount) + " entries");
    }
    out.menu.push_back(endOfStream);
}

// Takes no font, because this text goes out through DOS as plain characters and not through the
// glyph tables. The stream has the text, three line breaks of two bytes and the '$', seven bytes
// more than signOffLength.
Stream compileSignOff(const std::string& path) {
    const std::vector<Text> texts = readTexts(path);
    const Text& line = expectLabel(texts, 0, "signoff", path, "the sign-off");
    if (texts.size() > 1) fail(path, texts[1].where.number, "only one sign-off line is allowed");
    checkLength(line, signOffLength, "the sign-off");
    for (char c : line.content) {
        // Bytes above 0x7F fail either way: where char is signed they are negative and below 0x20,
        // where it is unsigned they exceed 0x7E.
        if (c < 0x20 || c > 0x7E) fail(path, line.where.number, "the sign-off must be printable ASCII");
        if (c == '$') fail(path, line.where.number, "the sign-off must not hold '$', which ends DOS output");
    }
    Stream stream;
    appendCharacters(stream, line.content);
    for (int i = 0; i < 3; ++i) {
        stream.push_back(0x0A);   // line feed before carriage return: the fixed form of the line break
        stream.push_back(0x0D);
    }
    stream.push_back('$');
    return stream;
}

// ---- Output ----

std::string hexByte(std::uint8_t value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02X", value);
    return buffer;
}

// Every byte gets a comma, the last one too, which C++ allows in an initialiser. 20 bytes at the
// default width give a line of 16 and a line of 4.
void writeBytes(std::ostream& out, const Stream& bytes, std::size_t perLine = 16) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % perLine == 0) out << "    ";
        out << hexByte(bytes[i]) << ',' << ((i % perLine == perLine - 1 || i + 1 == bytes.size()) ? "\n" : " ");
    }
}

std::string glyphLabel(int index) {
    if (index == blankGlyph) return "blank";
    const char c = glyphOrder[index];
    return std::string("'") + c + "'";
}

// Needs a font with all glyphCount glyphs, which readFont guarantees. The column-by-column set is
// the same glyph transposed: the pixel at row r, column c moves to c * glyphRows + r.
void writeGlyphSet(std::ostream& out, const Font& font, bool columnByColumn) {
    for (int g = 0; g < glyphCount; ++g) {
        out << "    // " << g << ' ' << glyphLabel(g) << '\n';
        Stream bytes;
        const Glyph& glyph = font.glyphs[g];
        if (columnByColumn) {
            for (int column = 0; column < glyphColumns; ++column)
                for (int row = 0; row < glyphRows; ++row) bytes.push_back(glyph[row * glyphColumns + column]);
        } else {
            bytes.assign(glyph.begin(), glyph.end());
        }
        // One glyph row (or column) per line, so the shape shows in the table.
        writeBytes(out, bytes, columnByColumn ? glyphRows : glyphColumns);
    }
}

// Cuts the path down to its last "assets/", so the generated text does not depend on where the
// source tree lies. A path without that part is kept whole.
std::string relativeAsset(const std::string& path) {
    const auto at = path.rfind("assets/");
    return at == std::string::npos ? path : path.substr(at);
}

// The order of the parts matters at the end: the description arrays must be defined before
// descriptionTexts, whose spans refer to them.
void writeSource(std::ostream& out, const Lettering& l, const std::vector<std::string>& sources) {
    out << "// Generated by tools/lettering from";
    for (const std::string& s : sources) out << ' ' << relativeAsset(s);
    out << ".\n// Edit those files, not this one.\n";
    out << "#include \"data/BuiltInData.hpp\"\n\nnamespace data {\n\n";

    out << "const std::array<std::uint8_t, glyphCount * glyphBytes> textGlyphs{\n";
    writeGlyphSet(out, l.font, false);
    out << "};\n\n";
    out << "const std::array<std::uint8_t, glyphCount * glyphBytes> scrollerGlyphs{\n";
    writeGlyphSet(out, l.font, true);
    out << "};\n\n";

    out << "const std::array<std::uint8_t, data::lastMappedCode - data::firstMappedCode + 1> glyphMap{\n";
    for (int code = firstMappedCode; code <= lastMappedCode; ++code) {
        const auto it = l.font.indexOf.find(static_cast<char>(code));
        // Codes without a glyph of their own, such as the space or '#', get the blank glyph, so
        // the map has an entry for each code in its range.
        const int glyph = it == l.font.indexOf.end() ? blankGlyph : it->second;
        out << "    " << glyph << ",   // " << hexByte(static_cast<std::uint8_t>(code)) << " '"
            << static_cast<char>(code) << "'\n";
    }
    out << "};\n\n";

    out << "const std::array<std::uint8_t, " << l.title.size() << "> titleText{\n";
    writeBytes(out, l.title);
    out << "};\n\n";

    out << "// Menu lines:";
    for (const std::string& t : l.menuTitles) out << " \"" << t << '"';
    out << "\nconst std::array<std::uint8_t, " << l.menu.size() << "> menuText{\n";
    writeBytes(out, l.menu);
    out << "};\n\nnamespace {\n";
    for (std::size_t i = 0; i < l.descriptions.size(); ++i) {
        out << "// " << l.menuTitles[i] << "\nconstexpr std::array<std::uint8_t, " << l.descriptions[i].size()
            << "> description" << i << "{\n";
        writeBytes(out, l.descriptions[i]);
        out << "};\n";
    }
    out << "}  // namespace\n\n";
    out << "const std::array<std::span<const std::uint8_t>, menuEntryCount> descriptionTexts{\n";
    for (std::size_t i = 0; i < l.descriptions.size(); ++i) out << "    description" << i << ",\n";
    out << "};\n\n";

    out << "const std::array<std::uint8_t, " << l.signOff.size() << "> exitMessage{\n";
    writeBytes(out, l.signOff);
    out << "};\n\n}  // namespace data\n";
}

struct Options {
    std::string font, title, menu, signOff, output;
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options o;
    // The table points at the members of `o`, so a parsed value goes straight into place. Flags
    // may come in any order, and a repeated one keeps its last value.
    const std::map<std::string, std::string*> flags{{"--font", &o.font},
                                                    {"--title", &o.title},
                                                    {"--menu", &o.menu},
                                                    {"--signoff", &o.signOff},
                                                    {"--out", &o.output}};
    for (int i = 1; i < argc; ++i) {
        const auto it = flags.find(argv[i]);
        // Refuses an unknown flag and also a flag that ends the command line without a value.
        if (it == flags.end() || i + 1 >= argc) return std::nullopt;
        *it->second = argv[++i];
    }
    for (const auto& [flag, value] : flags) {
        if (value->empty()) return std::nullopt;
    }
    return o;
}

}   // namespace

// Returns 2 for a wrong command line, 1 for a fault in the inputs or the output, and 0 once the
// output is in place.
int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << "usage: lettering --font GLYPHS.txt --title TITLE.txt --menu MENU.txt --signoff SIGNOFF.txt --out "
                     "FILE.cpp\n";
        return 2;
    }
    try {
        Lettering lettering;
        lettering.font = readFont(options->font);
        lettering.title = compileTitle(options->title, lettering.font);
        compileMenu(options->menu, lettering);
        lettering.signOff = compileSignOff(options->signOff);

        // The build may run this twice at once for the same output (two targets share the source),
        // so each run writes its own temporary file and the rename decides.
        const std::string temporary = options->output + ".tmp" + std::to_string(getpid());
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            writeSource(out, lettering, {options->font, options->title, options->menu, options->signOff});
            // Closing flushes what is still buffered, so the test after it also sees a late
            // failure such as a full disk. A file that could not be opened is caught by the same
            // test.
            out.close();
            if (!out) {
                std::filesystem::remove(temporary);
                throw Failure{options->output + ": cannot be written"};
            }
        }
        // The temporary file lies beside the output, hence on the same file system, where a rename
        // replaces the old file in one step and no reader sees a half-written source.
        std::filesystem::rename(temporary, options->output);
    } catch (const Failure& failure) {
        std::cerr << failure.message << '\n';
        return 1;
    } catch (const std::filesystem::filesystem_error& error) {
        std::cerr << options->output << ": " << error.what() << '\n';
        return 1;
    }
    return 0;
}
