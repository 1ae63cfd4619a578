/*
 * Turns the bytes of a VGM file into a RegisterLog, or into a LogFault that says where and why it
 * was refused. readVgm unpacks a gzip stream, checks the header, settles which chip plays and at
 * what clock, then hands over to readGd3 for the tag and to readCommands for the data. Tag and
 * data are bounded by the file length the header gives, so the header checks must come first. The
 * log is filled as reading goes on: after a fault it may hold part of a tag or some of the writes.
 */
#include "play/logs/VgmReader.hpp"

#include <cstdio>
#include <cstring>

#include "play/logs/Gunzip.hpp"

namespace logs {

namespace {

// 256 MiB, the limit given to gunzip for the unpacked data.
constexpr std::size_t largestUnpacked = 256u << 20;
// Does three jobs: the shortest header accepted, the data's start where the header names none, and
// the lowest place at which data or tag may begin.
constexpr std::size_t firstDataOffset = 0x40;
// The end, GD3, loop and data fields count from their own position, so each target is the field's
// offset plus its value: 0x4C at 0x34 puts the data at 0x80.
constexpr std::size_t offsetEof = 0x04, offsetVersion = 0x08, offsetGd3 = 0x14, offsetLoop = 0x1C,
                      offsetLoopSamples = 0x20, offsetData = 0x34, offsetYm3812 = 0x50, offsetYm3526 = 0x54;
// Versions are two decimal digits a byte, so 1.71 is 0x171, and plain number comparison keeps them
// in order.
constexpr std::uint32_t oldestVersion = 0x100, newestVersion = 0x171;
constexpr std::uint32_t versionWithDataOffset = 0x150;
constexpr std::uint32_t dualChipBit = 0x40000000;
constexpr std::uint32_t clockBits = 0x3FFFFFFF;
// The clocks a YM3812 or YM3526 was run at lie around the AdLib's; beyond these, a clock is a fault.
constexpr std::uint32_t slowestClockHz = 1'000'000, fastestClockHz = 8'000'000;

constexpr std::uint8_t commandYm3812 = 0x5A, commandYm3526 = 0x5B, commandWaitLong = 0x61, commandWait60th = 0x62,
                       commandWait50th = 0x63, commandEnd = 0x66, commandDataBlock = 0x67;
// A 60th and a 50th of a second at 44,100 samples a second: 44100 / 60 = 735 and 44100 / 50 = 882.
constexpr std::uint64_t wait60thSamples = 735, wait50thSamples = 882;
constexpr std::uint8_t waveSelectEnable = 0x20;
constexpr std::uint8_t testRegister = 0x01;

// The header's clock fields of the chips this player does not have, with the version that added each.
struct OtherChip {
    std::size_t offset;
    // In a file older than this the bytes at `offset` are not a clock, and must not get the log
    // refused.
    std::uint32_t since;
    const char* name;
};
// 0x50 and 0x54 are left out because they are the YM3812 and YM3526, which readVgm handles itself.
// A non-zero clock in one of these fields refuses the whole log, even if the data never writes to
// that chip.
constexpr OtherChip otherChips[] = {
    {0x0C, 0x100, "SN76489"},  {0x10, 0x100, "YM2413"},        {0x2C, 0x110, "YM2612"},
    {0x30, 0x110, "YM2151"},   {0x38, 0x151, "Sega PCM"},      {0x40, 0x151, "RF5C68"},
    {0x44, 0x151, "YM2203"},   {0x48, 0x151, "YM2608"},        {0x4C, 0x151, "YM2610"},
    {0x58, 0x151, "Y8950"},    {0x5C, 0x151, "YMF262 (OPL3)"}, {0x60, 0x151, "YMF278B"},
    {0x64, 0x151, "YMF271"},   {0x68, 0x151, "YMZ280B"},       {0x6C, 0x151, "RF5C164"},
    {0x70, 0x151, "PWM"},      {0x74, 0x151, "AY8910"},        {0x80, 0x161, "Game Boy DMG"},
    {0x84, 0x161, "NES APU"},  {0x88, 0x161, "MultiPCM"},      {0x8C, 0x161, "uPD7759"},
    {0x90, 0x161, "OKIM6258"}, {0x98, 0x161, "OKIM6295"},      {0x9C, 0x161, "K051649"},
    {0xA0, 0x161, "K054539"},  {0xA4, 0x161, "HuC6280"},       {0xA8, 0x161, "C140"},
    {0xAC, 0x161, "K053260"},  {0xB0, 0x161, "Pokey"},         {0xB4, 0x161, "QSound"},
    {0xB8, 0x171, "SCSP"},     {0xC0, 0x171, "WonderSwan"},    {0xC4, 0x171, "VSU"},
    {0xC8, 0x171, "SAA1099"},  {0xCC, 0x171, "ES5503"},        {0xD0, 0x171, "ES5505"},
    {0xD8, 0x171, "X1-010"},   {0xDC, 0x171, "C352"},          {0xE0, 0x171, "GA20"},
};

// Operand bytes of every command but the waits, the end and the data blocks, which are read
// apart; -1 where the byte is no command at all.
int operandBytes(std::uint8_t command) {
    // Commands for other chips still need their right length, since readCommands finds the next
    // command only by stepping over this one. One wrong count would make operands be read as
    // commands from there on.
    if (command >= 0x30 && command <= 0x3F) return 1;
    if (command >= 0x40 && command <= 0x4E) return 2;
    if (command == 0x4F || command == 0x50) return 1;
    if (command >= 0x51 && command <= 0x5F) return 2;
    if (command >= 0x70 && command <= 0x8F) return 0;   // short waits, and YM2612 samples with a wait
    if (command == 0x68) return 11;
    // Indexed from 90h: command 93h takes entry 3, which is 10 operand bytes, 11 with the command
    // itself.
    static constexpr int streamCommands[] = {4, 4, 5, 10, 1, 4};   // 90h..95h
    if (command >= 0x90 && command <= 0x95) return streamCommands[command - 0x90];
    if (command >= 0xA0 && command <= 0xBF) return 2;
    if (command >= 0xC0 && command <= 0xDF) return 3;
    if (command >= 0xE0) return 4;
    return -1;
}

// `digits` is the least number of digits, padded with zeros: 5 gives "05", and with one digit "5".
// A 64-bit value needs at most 16, so the buffer holds it with its terminator.
std::string hex(std::uint64_t value, int digits = 2) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// 0x151 gives "1.51": the high part before the point, the low byte as two hex digits after it.
std::string versionText(std::uint32_t version) {
    char text[16];
    std::snprintf(text, sizeof text, "%X.%02X", version >> 8, version & 0xFF);
    return text;
}

// UTF-16LE up to its terminator, as UTF-8; `at` moves past the terminator. False if it runs past `end`.
bool readUtf16(Bytes bytes, std::size_t& at, std::size_t end, std::string& out) {
    // Appends one code point as one to four UTF-8 bytes, the first telling the length and the
    // others carrying six bits each. U+20AC takes the three-byte branch and becomes E2 82 AC.
    auto put = [&out](std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    };
    while (at + 2 <= end) {
        std::uint32_t unit = read16(bytes, at);
        at += 2;
        if (unit == 0) return true;
        // A high surrogate is joined with the unit after it only if that is a low one: D83D DE00
        // gives 10000 + (3D << 10) + 200 = 1F600, all in hex. Otherwise the second unit is left
        // unread, and the next round takes it as a character of its own.
        if (unit >= 0xD800 && unit < 0xDC00 && at + 2 <= end) {
            const std::uint32_t low = read16(bytes, at);
            if (low >= 0xDC00 && low < 0xE000) {
                at += 2;
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        // A surrogate still here has no partner and has no valid UTF-8 form, so it becomes U+FFFD,
        // the replacement character.
        put(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    return false;
}

// Reads the tag at `at`, all of which must lie before `end`. Checks go from the outside in: the
// 12-byte header must fit before its signature and length are read, and the length must fit before
// the texts are.
std::optional<LogFault> readGd3(Bytes bytes, std::size_t at, std::size_t end, LogTag& tag) {
    constexpr std::size_t gd3HeaderBytes = 12;
    if (at < firstDataOffset || !holds(bytes.first(end), at, gd3HeaderBytes)) {
        return LogFault{offsetGd3, "the GD3 tag's offset 0x" + hex(at, 1) + " lies outside the file"};
    }
    if (std::memcmp(bytes.data() + at, "Gd3 ", 4) != 0)
        return LogFault{at, "no \"Gd3 \" where the header puts the tag"};
    const std::size_t length = read32(bytes, at + 8);
    const std::size_t strings = at + gd3HeaderBytes;
    if (!holds(bytes.first(end), strings, length)) {
        return LogFault{at + 8, "the GD3 tag's " + std::to_string(length) + " bytes run past the end of the file"};
    }
    std::string ignored;
    // The eleven texts come in this fixed order. The ignored ones are read as well, since a text
    // has no length field and the next begins only after its terminator.
    std::string* fields[] = {&tag.title,  &ignored, &tag.game, &ignored, &tag.system, &ignored,
                             &tag.author, &ignored, &tag.date, &ignored, &tag.notes};
    std::size_t cursor = strings;
    for (std::string* field : fields) {
        // Bounded by the tag's own length rather than the file's, so a missing terminator cannot
        // pull in bytes that follow the tag.
        if (!readUtf16(bytes, cursor, strings + length, *field)) {
            return LogFault{cursor, "the GD3 tag's texts run past its length"};
        }
    }
    return std::nullopt;
}

// Walks the commands from `start` to the end command, adding up the waits and keeping the writes
// of `chipCommand` with the time reached so far. As time only grows, the stamps never decrease,
// which RegisterLog asks for. Commands for other chips are stepped over by their length.
std::optional<LogFault> readCommands(Bytes bytes, std::size_t start, std::size_t end, std::uint8_t chipCommand,
                                     bool oplOnly, std::optional<std::size_t> loopAt, RegisterLog& log) {
    std::uint64_t time = 0;
    std::size_t at = start;
    auto wait = [&](std::uint64_t samples) -> std::optional<LogFault> {
        time += samples;
        if (time > longestLogTime) return LogFault{at, "the waits pass the format's 32-bit sample count"};
        return std::nullopt;
    };
    while (true) {
        // Tested before the command is read, so a write at the loop point belongs to the loop. A
        // loop point inside another command's bytes never matches and is refused after the walk.
        if (loopAt && at == *loopAt) {
            log.loopWrite = log.writes.size();
            log.loopTime = time;
        }
        if (at >= end) return LogFault{at, "the data ends without its end command 66"};
        const std::uint8_t command = bytes[at];
        if (command == commandEnd) break;
        std::size_t size = 1;
        std::optional<LogFault> fault;
        if (command == commandWaitLong) {
            size = 3;
            // The operand is read only if it is there; a cut-off command is left to the size check
            // below.
            if (at + size <= end) fault = wait(read16(bytes, at + 1));
        } else if (command == commandWait60th) {
            fault = wait(wait60thSamples);
        } else if (command == commandWait50th) {
            fault = wait(wait50thSamples);
        } else if (command == commandDataBlock) {
            constexpr std::size_t blockHeader = 7;   // 67 66 type size32
            if (at + blockHeader > end) return LogFault{at, "command 67 runs past the end of the data"};
            // The size field sits after 67, 66 and the type byte, and counts only the contents: a
            // block of 16 bytes takes 7 + 16 = 23.
            size = blockHeader + read32(bytes, at + 3);
        } else {
            const int operands = operandBytes(command);
            if (operands < 0) return LogFault{at, "unknown command " + hex(command)};
            size = 1 + static_cast<std::size_t>(operands);
            // 70h to 7Fh wait 1 to 16 samples, so 73h waits 4; 80h to 8Fh wait 0 to 15, so 83h
            // waits 3.
            if (command >= 0x70 && command <= 0x7F) fault = wait((command & 0x0F) + 1u);
            if (command >= 0x80 && command <= 0x8F) fault = wait(command & 0x0F);
        }
        // `at` is below `end` here, so the subtraction cannot wrap. This comes before the wait's
        // fault and before the write's operands are read.
        if (size > end - at) return LogFault{at, "command " + hex(command) + " runs past the end of the data"};
        if (fault) return fault;
        if (command == chipCommand) {
            std::uint8_t value = bytes[at + 2];
            // A YM3526 has only the sine wave. With this bit cleared an OPL2 ignores its waveform
            // registers and sounds the same way; a value of 60 hex is kept as 40.
            if (oplOnly && bytes[at + 1] == testRegister) value &= static_cast<std::uint8_t>(~waveSelectEnable);
            log.writes.push_back({time, bytes[at + 1], value});
        }
        at += size;
    }
    log.endTime = time;
    if (loopAt && !log.loopWrite) {
        return LogFault{offsetLoop,
                        "the loop offset 0x" + hex(*loopAt, 1) + " is not the start of a command in the data"};
    }
    // A pass of no length would never bring playback nearer to a wanted end, so looping up to it
    // could not finish.
    if (log.loopWrite && log.loopTime == log.endTime) {
        return LogFault{offsetLoop, "the loop from offset 0x" + hex(*loopAt, 1) + " holds no wait"};
    }
    return std::nullopt;
}

}   // namespace

// A quick look at the first bytes, which also accepts a gzip stream that holds something else;
// readVgm finds that out once it is unpacked.
bool looksLikeVgm(Bytes bytes) {
    static constexpr std::uint8_t gzipMagic[] = {0x1F, 0x8B};
    return (bytes.size() >= 4 && std::memcmp(bytes.data(), "Vgm ", 4) == 0) ||
           (bytes.size() >= 2 && std::memcmp(bytes.data(), gzipMagic, 2) == 0);
}

std::optional<LogFault> readVgm(Bytes file, RegisterLog& log) {
    std::vector<std::uint8_t> unpacked;
    Bytes bytes = file;
    const bool packed = file.size() >= 2 && file[0] == 0x1F && file[1] == 0x8B;
    if (packed) {
        if (std::string problem = gunzip(file, largestUnpacked, unpacked); !problem.empty())
            return LogFault{0, problem};
        // `unpacked` is declared outside this block because `bytes` only views it and is used to
        // the end of the function.
        bytes = unpacked;
    }
    // From here on the fields below 0x40 can be read without further bounds checks.
    if (bytes.size() < firstDataOffset) {
        return LogFault{bytes.size(), "truncated header: " + std::to_string(bytes.size()) + " of its " +
                                          std::to_string(firstDataOffset) + " bytes"};
    }
    if (std::memcmp(bytes.data(), "Vgm ", 4) != 0) return LogFault{0, "not a VGM file (no \"Vgm \" signature)"};
    const std::uint32_t version = read32(bytes, offsetVersion);
    if (version < oldestVersion || version > newestVersion) {
        return LogFault{offsetVersion, "version " + versionText(version) + ": reads 1.00 to 1.71"};
    }
    const std::uint64_t eofField = read32(bytes, offsetEof);
    // A zero field means the whole of the bytes. Otherwise bytes past `end` are left unread, and a
    // file shorter than it claims is refused.
    const std::size_t end = eofField == 0 ? bytes.size() : static_cast<std::size_t>(eofField + offsetEof);
    if (end > bytes.size()) {
        return LogFault{offsetEof, "the file should be " + std::to_string(end) + " bytes long, not " +
                                       std::to_string(bytes.size())};
    }
    std::size_t dataStart = firstDataOffset;
    if (version >= versionWithDataOffset && read32(bytes, offsetData) != 0) {
        dataStart = offsetData + static_cast<std::size_t>(read32(bytes, offsetData));
    }
    if (dataStart < firstDataOffset || dataStart >= end) {
        return LogFault{offsetData, "the data offset 0x" + hex(dataStart, 1) + " lies outside the file"};
    }
    // Header fields at or past the data's start, or newer than the file, read as zero.
    auto field = [&](std::size_t at, std::uint32_t since) -> std::uint32_t {
        // A header cut short by early data would otherwise have commands read as clocks. With data
        // at 0x40 the clock at 0x50 reads as zero, whatever the bytes there are.
        return version >= since && at + 4 <= dataStart ? read32(bytes, at) : 0;
    };
    for (const OtherChip& chip : otherChips) {
        if (field(chip.offset, chip.since) != 0) {
            return LogFault{chip.offset,
                            std::string("a ") + chip.name + " is in the log: plays one YM3812 or YM3526 alone"};
        }
    }
    const std::uint32_t ym3812 = field(offsetYm3812, 0x151), ym3526 = field(offsetYm3526, 0x151);
    if (ym3812 != 0 && ym3526 != 0) return LogFault{offsetYm3526, "a YM3812 and a YM3526: plays one chip alone"};
    // Three reasons for finding no clock, told apart for the message: a version too old for the
    // fields, a header that ends before 0x58, and fields that are there but zero.
    if (ym3812 == 0 && ym3526 == 0) {
        if (version < 0x151) {
            return LogFault{offsetVersion,
                            "version " + versionText(version) + " has no YM3812 or YM3526 (they came with 1.51)"};
        }
        if (dataStart < offsetYm3526 + 4) {
            return LogFault{offsetData,
                            "the header ends at 0x" + hex(dataStart, 1) + ", before the YM3812's and YM3526's clocks"};
        }
        return LogFault{offsetYm3812, "no YM3812 or YM3526 in the header"};
    }
    const bool opl = ym3526 != 0;
    const char* chipName = opl ? "YM3526" : "YM3812";
    const std::size_t clockAt = opl ? offsetYm3526 : offsetYm3812;
    const std::uint32_t clock = (opl ? ym3526 : ym3812);
    if ((clock & dualChipBit) != 0)
        return LogFault{clockAt, std::string("two ") + chipName + "s (the dual-chip bit): plays one chip alone"};
    // Drops the two top bits, which are flags and not part of the frequency.
    const std::uint32_t hz = clock & clockBits;
    if (hz < slowestClockHz || hz > fastestClockHz) {
        return LogFault{clockAt, std::string(chipName) + " clock " + std::to_string(hz) + " Hz: plays clocks of " +
                                     std::to_string(slowestClockHz) + " to " + std::to_string(fastestClockHz) + " Hz"};
    }

    std::optional<std::size_t> loopAt;
    // A loop needs both its offset and its length in the header to be non-zero. The length is not
    // used further: readCommands measures the loop by its waits.
    if (read32(bytes, offsetLoop) != 0 && read32(bytes, offsetLoopSamples) != 0) {
        loopAt = offsetLoop + static_cast<std::size_t>(read32(bytes, offsetLoop));
        if (*loopAt < dataStart || *loopAt >= end) {
            return LogFault{offsetLoop, "the loop offset 0x" + hex(*loopAt, 1) + " lies outside the data"};
        }
    }
    if (read32(bytes, offsetGd3) != 0) {
        if (auto fault = readGd3(bytes, offsetGd3 + static_cast<std::size_t>(read32(bytes, offsetGd3)), end, log.tag)) {
            return fault;
        }
    }
    log.unitsPerSecond = vgmUnitsPerSecond;
    log.chipClockHz = hz;
    const std::uint8_t command = opl ? commandYm3526 : commandYm3812;
    if (auto fault = readCommands(bytes, dataStart, end, command, opl, loopAt, log)) return fault;
    log.format = std::string(packed ? "VGZ" : "VGM") + " " + versionText(version);
    log.facts.push_back({"chip", opl ? "YM3526 (played as an OPL2 with its wave-select bit off)" : "YM3812"});
    log.facts.push_back({"clock_hz", std::to_string(hz)});
    return std::nullopt;
}

}   // namespace logs
