/*
 * Reads the command tail in one pass from left to right and fills the caller's options as it goes.
 * A Cursor steps through the text, taking a word, a character or a number, and
 * parseRecordingOptions picks the branch by option word. The first thing that does not fit ends
 * the parse with its message, and the options keep whatever was stored up to then. Dumps are
 * compared with the frame limit after the loop, because /FRAMES may follow /DUMP.
 */
#include "dos/RecordingOptions.hpp"

#include <string_view>

#include "platform/KeyTable.hpp"

namespace dos {

namespace {

// Checked after each digit, so a value is at most 99,999,999 when it is multiplied by ten and
// stays within 32 bits.
constexpr std::uint32_t largestNumber = 99'999'999;

class Cursor {
public:
    Cursor(const char* text, int length) : text_(text), end_(text + length) {}

    void skipSpaces() {
        while (text_ < end_ && *text_ == ' ') ++text_;
    }
    bool atEnd() const { return text_ == end_; }
    bool atWordEnd() const { return text_ == end_ || *text_ == ' '; }
    bool take(char c) {
        if (text_ == end_ || platform::lowerCase(*text_) != c) return false;
        ++text_;
        return true;
    }
    // A whole word, case-insensitive.
    bool takeWord(std::string_view word) {
        // take lowers the text but not the word, so the word must be given in lower case. The
        // saved position lets a caller try another word from the same place.
        const char* at = text_;
        for (const char c : word) {
            if (!take(c)) {
                text_ = at;
                return false;
            }
        }
        // The text's word has to end here too: "f1" does not match the start of "f10", because a 0
        // follows.
        if (atWordEnd() || *text_ == ',' || *text_ == ':') return true;
        text_ = at;
        return false;
    }
    bool takeNumber(std::uint32_t& value) {
        if (text_ == end_ || *text_ < '0' || *text_ > '9') return false;
        value = 0;
        while (text_ < end_ && *text_ >= '0' && *text_ <= '9') {
            value = value * 10 + static_cast<std::uint32_t>(*text_++ - '0');
            if (value > largestNumber) return false;
        }
        return true;
    }

private:
    const char* text_;
    const char* end_;
};

// Any key of the table that queues a keystroke, by its name; letters queue their lower case.
bool takeKey(Cursor& cursor, platform::Keystroke& key) {
    for (const platform::PcKey& named : platform::pcKeys) {
        const std::optional<platform::Keystroke> keystroke = platform::keystrokeFor(named, false, false);
        if (keystroke && cursor.takeWord(named.name)) {
            key = *keystroke;
            return true;
        }
    }
    return false;
}

}   // namespace

const char* parseRecordingOptions(const char* text, int length, RecordingOptions& options) {
    Cursor cursor(text, length);
    for (cursor.skipSpaces(); !cursor.atEnd(); cursor.skipSpaces()) {
        if (cursor.takeWord("/keys")) {
            cursor.skipSpaces();
            do {
                if (options.keyCount == maxScriptedKeys) return "RETRACER: too many keys\r\n$";
                ScriptedKey& scripted = options.keys[options.keyCount++];
                // Spaces inside the list are not skipped: "5:up, 9:esc" is refused at the second
                // number.
                if (!cursor.takeNumber(scripted.retrace) || !cursor.take(':') || !takeKey(cursor, scripted.key)) {
                    return "RETRACER: /KEYS takes N:KEY items (KEY: up, down, enter, esc, space, f1 ...)\r\n$";
                }
            } while (cursor.take(','));
        } else if (cursor.takeWord("/dump")) {
            cursor.skipSpaces();
            do {
                if (options.dumpCount == maxDumps) return "RETRACER: too many dumps\r\n$";
                if (!cursor.takeNumber(options.dumps[options.dumpCount++])) {
                    return "RETRACER: /DUMP takes retrace numbers\r\n$";
                }
            } while (cursor.take(','));
        } else if (cursor.takeWord("/frames")) {
            cursor.skipSpaces();
            // Zero is refused because in the options it stands for no limit.
            if (!cursor.takeNumber(options.frames) || options.frames == 0) return "RETRACER: /FRAMES takes N > 0\r\n$";
        } else if (cursor.takeWord("/fault")) {
            options.fault = true;
        } else {
            return "RETRACER: options are /KEYS, /DUMP, /FRAMES and /FAULT\r\n$";
        }
        // Refuses "/dump 12x" at the x, and "/fault," whose comma takeWord accepts as the end of a
        // word.
        if (!cursor.atWordEnd()) return "RETRACER: options are /KEYS, /DUMP, /FRAMES and /FAULT\r\n$";
    }
    for (int i = 0; i < options.dumpCount; ++i) {
        if (options.frames != 0 && options.dumps[i] > options.frames)
            return "RETRACER: a /DUMP comes after /FRAMES\r\n$";
    }
    return nullptr;
}

}   // namespace dos
