#include "dos/RecordingOptions.hpp"

namespace dos {

namespace {

struct NamedKey {
    const char* name;
    platform::Keystroke key;
};

// The keystrokes BIOS function 00h returns for these keys.
constexpr NamedKey namedKeys[] = {
    {"up", {0x00, 0x48}},    {"down", {0x00, 0x50}}, {"left", {0x00, 0x4B}}, {"right", {0x00, 0x4D}},
    {"enter", {0x0D, 0x1C}}, {"esc", {0x1B, 0x01}},  {"space", {0x20, 0x39}},
};

constexpr std::uint32_t largestNumber = 99'999'999;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

class Cursor {
public:
    Cursor(const char* text, int length) : text_(text), end_(text + length) {}

    void skipSpaces() {
        while (text_ < end_ && *text_ == ' ') ++text_;
    }
    bool atEnd() const { return text_ == end_; }
    bool atWordEnd() const { return text_ == end_ || *text_ == ' '; }
    bool take(char c) {
        if (text_ == end_ || lower(*text_) != c) return false;
        ++text_;
        return true;
    }
    // A whole word, case-insensitive.
    bool takeWord(const char* word) {
        const char* at = text_;
        for (; *word != '\0'; ++word) {
            if (!take(*word)) {
                text_ = at;
                return false;
            }
        }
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

bool takeKey(Cursor& cursor, platform::Keystroke& key) {
    for (const NamedKey& named : namedKeys) {
        if (cursor.takeWord(named.name)) {
            key = named.key;
            return true;
        }
    }
    return false;
}

}  // namespace

const char* parseRecordingOptions(const char* text, int length, RecordingOptions& options) {
    Cursor cursor(text, length);
    for (cursor.skipSpaces(); !cursor.atEnd(); cursor.skipSpaces()) {
        if (cursor.takeWord("/keys")) {
            cursor.skipSpaces();
            do {
                if (options.keyCount == maxScriptedKeys) return "RETRACER: too many keys\r\n$";
                ScriptedKey& scripted = options.keys[options.keyCount++];
                if (!cursor.takeNumber(scripted.retrace) || !cursor.take(':') || !takeKey(cursor, scripted.key)) {
                    return "RETRACER: /KEYS takes N:KEY items (up down left right enter esc space)\r\n$";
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
            if (!cursor.takeNumber(options.frames) || options.frames == 0) return "RETRACER: /FRAMES takes N > 0\r\n$";
        } else if (cursor.takeWord("/fault")) {
            options.fault = true;
        } else {
            return "RETRACER: options are /KEYS, /DUMP, /FRAMES and /FAULT\r\n$";
        }
        if (!cursor.atWordEnd()) return "RETRACER: options are /KEYS, /DUMP, /FRAMES and /FAULT\r\n$";
    }
    for (int i = 0; i < options.dumpCount; ++i) {
        if (options.frames != 0 && options.dumps[i] > options.frames) return "RETRACER: a /DUMP comes after /FRAMES\r\n$";
    }
    return nullptr;
}

}  // namespace dos
