#include "play/logs/ImfReader.hpp"

#include <cstdio>

#include "oplregs/RegisterMap.hpp"

namespace logs {

namespace {

constexpr std::size_t commandBytes = 4;
constexpr std::size_t lengthBytes = 2;
constexpr std::uint8_t tagMark = 0x1A;
constexpr std::size_t longestTagText = 255;

struct Layout {
    int type = 0;
    std::size_t start = 0;
    std::size_t end = 0;
};

// Type 1 begins with the length of its commands in bytes, a whole number of them that the file
// holds; anything else is type 0, commands from the first byte on.
Layout layoutOf(Bytes bytes) {
    if (bytes.size() >= lengthBytes) {
        const std::size_t length = read16(bytes, 0);
        if (length != 0 && length % commandBytes == 0 && length <= bytes.size() - lengthBytes) {
            return {1, lengthBytes, lengthBytes + length};
        }
    }
    return {0, 0, bytes.size() - bytes.size() % commandBytes};
}

// The register numbers of an OPL2's groups (an operator group's unused offsets included), its test and
// timer registers, and 00h, which the files write as padding.
bool chipRegister(std::uint8_t reg) {
    using namespace oplregs;
    const auto in = [reg](int first, int last) { return reg >= first && reg <= last; };
    constexpr int timersLast = 0x04;
    for (int base : {operatorModeBase, operatorLevelBase, attackDecayBase, sustainReleaseBase, waveSelectBase}) {
        if (in(base, base + highestOperatorOffset)) return true;
    }
    for (int base : {frequencyLowBase, keyBlockBase, feedbackBase}) {
        if (in(base, base + channelCount - 1)) return true;
    }
    return reg == 0x00 || in(testRegister, timersLast) || reg == keyboardSplitRegister || reg == rhythmRegister;
}

// A type 1 file may end in a tag: 1Ah, then the title, the composer and remarks, each ended by a zero.
void readTag(Bytes bytes, std::size_t at, LogTag& tag) {
    if (at >= bytes.size() || bytes[at] != tagMark) return;
    ++at;
    for (std::string* field : {&tag.title, &tag.author, &tag.notes}) {
        std::string text;
        while (at < bytes.size() && bytes[at] != 0 && text.size() < longestTagText)
            text += static_cast<char>(bytes[at++]);
        if (at >= bytes.size() || bytes[at] != 0) return;
        ++at;
        *field = text;
    }
}

}   // namespace

bool looksLikeImf(Bytes bytes) {
    const Layout layout = layoutOf(bytes);
    if (layout.end == layout.start || (layout.type == 0 && layout.end != bytes.size())) return false;
    bool keyOn = false;
    for (std::size_t at = layout.start; at < layout.end; at += commandBytes) {
        if (!chipRegister(bytes[at])) return false;
        keyOn =
            keyOn || (bytes[at] >= oplregs::keyBlockBase && bytes[at] < oplregs::keyBlockBase + oplregs::channelCount &&
                      oplregs::keyOn.of(bytes[at + 1]) != 0);
    }
    return keyOn;
}

std::optional<LogFault> readImf(Bytes bytes, std::uint32_t rateHz, RegisterLog& log) {
    const Layout layout = layoutOf(bytes);
    if (layout.end == layout.start) return LogFault{0, "no commands: " + std::to_string(bytes.size()) + " bytes"};
    if (layout.type == 0 && layout.end != bytes.size()) {
        return LogFault{layout.end, "the last command is cut short: " + std::to_string(bytes.size() - layout.end) +
                                        " of its 4 bytes"};
    }
    std::uint64_t time = 0;
    for (std::size_t at = layout.start; at < layout.end; at += commandBytes) {
        log.writes.push_back({time, bytes[at], bytes[at + 1]});
        time += read16(bytes, at + 2);
        if (time > longestLogTime) return LogFault{at + 2, "the delays pass 2^32 ticks"};
    }
    if (layout.type == 1) readTag(bytes, layout.end, log.tag);
    log.format = "IMF type " + std::to_string(layout.type);
    log.unitsPerSecond = rateHz;
    log.endTime = time;
    log.facts.push_back({"chip", "OPL2"});
    return std::nullopt;
}

}   // namespace logs
