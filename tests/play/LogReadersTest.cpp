// The register log readers on small files made here: what they read, and where and why they
// refuse what they cannot play.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "VgmFiles.hpp"
#include "audio/Timeline.hpp"
#include "play/logs/DroReader.hpp"
#include "play/logs/ImfReader.hpp"
#include "play/logs/LogFormat.hpp"
#include "play/logs/LogTimeline.hpp"
#include "play/logs/VgmReader.hpp"

namespace {

using logtest::Bytes;
using logtest::put32;
using logtest::vgm;

Bytes gzip(const Bytes& bytes) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&stream, bytes.size()) + 32);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

void appendUtf16(Bytes& out, const std::u16string& text) {
    for (char16_t unit : text)
        out.insert(out.end(), {static_cast<std::uint8_t>(unit), static_cast<std::uint8_t>(unit >> 8)});
    out.insert(out.end(), {0, 0});
}

// Appends a GD3 tag and points the header at it.
void addGd3(Bytes& file, const std::vector<std::u16string>& texts) {
    Bytes strings;
    for (const auto& text : texts) appendUtf16(strings, text);
    put32(file, 0x14, static_cast<std::uint32_t>(file.size() - 0x14));
    file.insert(file.end(), {'G', 'd', '3', ' ', 0, 1, 0, 0, 0, 0, 0, 0});
    put32(file, file.size() - 4, static_cast<std::uint32_t>(strings.size()));
    file.insert(file.end(), strings.begin(), strings.end());
    put32(file, 0x04, static_cast<std::uint32_t>(file.size() - 4));
}

struct Stamp {
    std::uint64_t time;
    std::uint8_t reg;
    std::uint8_t value;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

std::vector<Stamp> stamps(const logs::RegisterLog& log) {
    std::vector<Stamp> out;
    for (const logs::LogWrite& write : log.writes) out.push_back({write.time, write.reg, write.value});
    return out;
}

std::string faultOf(const std::optional<logs::LogFault>& fault) {
    return fault ? logs::describeFault(*fault) : std::string("read");
}

// A file and the beginning of the fault it must be refused with.
struct FaultCase {
    const char* name;
    Bytes file;
    const char* fault;
};

template <std::size_t count, typename Reader>
void expectFaults(const FaultCase (&cases)[count], Reader read) {
    for (const FaultCase& c : cases) {
        logs::RegisterLog log;
        const std::string fault = faultOf(read(c.file, log));
        EXPECT_EQ(fault.substr(0, std::strlen(c.fault)), c.fault) << c.name << ": " << fault;
    }
}

}   // namespace

TEST(VgmReader, ReadsWritesWaitsLoopAndTag) {
    Bytes file = vgm({0x5A, 0x20, 0x01,                           // at 0
                      0x61, 0x10, 0x00, 0x5A, 0xA0, 0x02,         // after a wait of 16
                      0x62, 0x63, 0x4F, 0x00, 0x5A, 0xB0, 0x23,   // 735 + 882; a Game Gear stereo write skipped
                      0x7F, 0x80, 0x8F, 0x50, 0x9F,               // 16, 0 and 15, and an SN76489 write skipped
                      0x67, 0x66, 0x00, 0x02, 0x00, 0x00, 0x00, 0xAB, 0xCD,   // a data block skipped
                      0xAA, 0x20, 0x00,   // the second YM3812 of a dual file: no such chip here
                      0x5A, 0xB0, 0x03, 0x61, 0x00, 0x01, 0x66});
    put32(file, 0x1C, 0x80 + 33 - 0x1C);   // the loop begins at the write after the data block's
    put32(file, 0x20, 256);
    addGd3(file,
           {u"Title \u00C4", u"", u"Game", u"", u"IBM PC/AT", u"", u"Composer", u"", u"1993", u"maker", u"notes"});
    logs::RegisterLog log;
    ASSERT_EQ(faultOf(logs::readVgm(file, log)), "read");
    const std::uint64_t third = 16 + 735 + 882;
    EXPECT_EQ(stamps(log),
              (std::vector<Stamp>{{0, 0x20, 0x01}, {16, 0xA0, 0x02}, {third, 0xB0, 0x23}, {third + 31, 0xB0, 0x03}}));
    EXPECT_EQ(log.endTime, third + 31 + 256);
    ASSERT_TRUE(log.loopWrite);
    EXPECT_EQ(*log.loopWrite, 3u);
    EXPECT_EQ(log.loopTime, third + 31);
    EXPECT_EQ(log.format, "VGM 1.51");
    EXPECT_EQ(log.tag.title, "Title \xC3\x84");
    EXPECT_EQ(log.tag.game, "Game");
    EXPECT_EQ(log.tag.author, "Composer");
    EXPECT_EQ(log.tag.notes, "notes");

    // The same file packed is a VGZ, read alike.
    logs::RegisterLog packed;
    ASSERT_EQ(faultOf(logs::readVgm(gzip(file), packed)), "read");
    EXPECT_EQ(stamps(packed), stamps(log));
    EXPECT_EQ(packed.format, "VGZ 1.51");
}

TEST(VgmReader, PlaysAYm3526AsAnOpl2WithoutWaveSelect) {
    Bytes file = vgm({0x5B, 0x01, 0x20, 0x5B, 0xE0, 0x03, 0x5A, 0x20, 0x01, 0x70, 0x66});
    put32(file, 0x50, 0);
    put32(file, 0x54, 3'579'545);
    logs::RegisterLog log;
    ASSERT_EQ(faultOf(logs::readVgm(file, log)), "read");
    // The OPL has no wave select: its enable bit is kept off, so E0h writes do nothing. Writes of
    // the YM3812 command belong to no chip of this log.
    EXPECT_EQ(stamps(log), (std::vector<Stamp>{{0, 0x01, 0x00}, {0, 0xE0, 0x03}}));
    EXPECT_EQ(log.endTime, 1u);
}

TEST(VgmReader, RefusesWhatItCannotPlayWithTheOffset) {
    auto with = [](Bytes file, std::size_t at, std::uint32_t value) {
        put32(file, at, value);
        return file;
    };
    const Bytes plain = vgm({0x5A, 0x20, 0x01, 0x70, 0x66});
    Bytes manyWaits;
    for (int i = 0; i < 65538; ++i) manyWaits.insert(manyWaits.end(), {0x61, 0xFF, 0xFF});
    manyWaits.push_back(0x66);
    Bytes badGd3 = plain;
    addGd3(badGd3, {u"x"});   // too few texts for its length
    const FaultCase cases[] = {
        {"truncated header", Bytes(plain.begin(), plain.begin() + 0x30),
         "offset 0x30: truncated header: 48 of its 64 bytes"},
        {"too new", with(plain, 0x08, 0x172), "offset 0x8: version 1.72: reads 1.00 to 1.71"},
        {"shorter than it says", with(plain, 0x04, 0x1000), "offset 0x4: the file should be 4100 bytes long, not 133"},
        {"data outside", with(plain, 0x34, 0x1000), "offset 0x34: the data offset 0x1034 lies outside the file"},
        {"another chip", with(plain, 0x2C, 7'670'453),
         "offset 0x2C: a YM2612 is in the log: plays one YM3812 or YM3526 alone"},
        {"an OPL3", with(plain, 0x5C, 14'318'180), "offset 0x5C: a YMF262 (OPL3) is in the log"},
        {"two chips", with(plain, 0x54, 3'579'545), "offset 0x54: a YM3812 and a YM3526: plays one chip alone"},
        {"dual chip", with(plain, 0x50, 3'579'545 | 0x40000000), "offset 0x50: two YM3812s (the dual-chip bit)"},
        {"clock out of reach", with(plain, 0x50, 9'000'000),
         "offset 0x50: YM3812 clock 9000000 Hz: plays clocks of 1000000 to 8000000 Hz"},
        {"no chip", with(plain, 0x50, 0), "offset 0x50: no YM3812 or YM3526 in the header"},
        {"no chip before 1.51", vgm({0x66}, 0x150), "offset 0x8: version 1.50 has no YM3812 or YM3526"},
        {"header too short", with(with(plain, 0x50, 0), 0x34, 0x0C), "offset 0x34: the header ends at 0x40, before"},
        // Before 1.51 the header had no YM3812; a 1.00 file here has only the SN76489 it may name.
        {"no YM3812 before 1.51", with(vgm({0x66}, 0x100), 0x0C, 3'579'545), "offset 0xC: a SN76489 is in the log"},
        {"no end", vgm({0x5A, 0x20, 0x01}), "offset 0x83: the data ends without its end command 66"},
        {"command past the end", vgm({0x5A, 0x20, 0x01, 0x61, 0x10}),
         "offset 0x83: command 61 runs past the end of the data"},
        {"data block past the end", vgm({0x67, 0x66, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x66}),
         "offset 0x80: command 67 runs past the end"},
        {"unknown command", vgm({0x5A, 0x20, 0x01, 0x21, 0x66}), "offset 0x83: unknown command 21"},
        {"loop outside", with(with(plain, 0x1C, 0x2000), 0x20, 1),
         "offset 0x1C: the loop offset 0x201C lies outside the data"},
        {"loop inside a command", with(with(plain, 0x1C, 0x81 - 0x1C), 0x20, 1),
         "offset 0x1C: the loop offset 0x81 is not the start of a command"},
        {"loop without a wait", with(with(plain, 0x1C, 0x84 - 0x1C), 0x20, 1),
         "offset 0x1C: the loop from offset 0x84 holds no wait"},
        {"waits past 32 bits", vgm(manyWaits), "offset 0x30083: the waits pass the format's 32-bit sample count"},
        {"tag outside", with(plain, 0x14, 0x1000), "offset 0x14: the GD3 tag's offset 0x1014 lies outside the file"},
        {"tag cut short", with(badGd3, badGd3.size() - 4 - 4, 100),
         "offset 0x8D: the GD3 tag's 100 bytes run past the end"},
        {"not gzip inside", Bytes{0x1F, 0x8B, 0x08, 0x00, 0x01}, "offset 0x0: the gzip stream is cut short"},
    };
    expectFaults(cases, logs::readVgm);
}

TEST(LogTimeline, SpacesWritesTheChipCannotTakeAndRepeatsTheLoop) {
    logs::RegisterLog log;
    log.unitsPerSecond = 1000;   // milliseconds: 49.7 chip samples each
    log.writes = {{0, 0x20, 1}, {0, 0x40, 2}, {0, 0x60, 3}, {10, 0xA0, 4}, {30, 0xB0, 5}};
    log.endTime = 40;
    log.loopWrite = 3;
    log.loopTime = 10;
    using Placed = std::pair<std::uint64_t, std::uint8_t>;   // sample, register
    auto placed = [&](const logs::LogTimeline& timeline) {
        std::vector<Placed> out;
        timeline.play([&](std::uint64_t sample, std::uint8_t reg, std::uint8_t) { out.push_back({sample, reg}); });
        return out;
    };
    const auto ms = [](std::uint64_t time) { return logs::chipSampleAtTime(time, 1000); };
    EXPECT_EQ(ms(10), 498u);   // 497.16 rounded up to the first sample that begins after it
    // Three passes through the loop: it repeats from write 3 on, 30 ms later each time.
    const logs::LogTimeline three(log, 3, std::nullopt);
    EXPECT_EQ(placed(three), (std::vector<Placed>{{0, 0x20},
                                                  {2, 0x40},
                                                  {4, 0x60},
                                                  {ms(10), 0xA0},
                                                  {ms(30), 0xB0},
                                                  {ms(40), 0xA0},
                                                  {ms(60), 0xB0},
                                                  {ms(70), 0xA0},
                                                  {ms(90), 0xB0}}));
    EXPECT_EQ(three.summary().moved, 2u);
    EXPECT_EQ(three.summary().largestShift, 4u);
    EXPECT_EQ(three.summary().endSample, ms(100));
    // An end of its own: the loop plays for as long as it takes, and what is past the end is not played.
    const logs::LogTimeline timed(log, 1, ms(65));
    EXPECT_EQ(placed(timed).size(), 7u);
    EXPECT_EQ(timed.summary().endSample, ms(65));
    // A loop of waits alone comes to its end without a pass for each.
    log.loopWrite = log.writes.size();
    EXPECT_EQ(logs::LogTimeline(log, 1000, std::nullopt).summary().endSample, ms(40 + 999 * 30));
    EXPECT_EQ(logs::LogTimeline(log, 1, 1'000'000'000'000ull).summary().writes, 5u);
    // No loop: played once, whatever the passes asked.
    log.loopWrite.reset();
    EXPECT_EQ(placed(logs::LogTimeline(log, 5, std::nullopt)).size(), 5u);
}

TEST(LogTimeline, AVgmSampleHoldingTwoChipSamplesTakesTheOneOnTheShowsClock) {
    // Retrace 24 begins at chip sample 17024, which with 17023 falls in VGM sample 15100.
    ASSERT_EQ(audio::chipSampleAtRetrace(24), 17024u);
    EXPECT_EQ(logs::chipSampleAtTime(15100, 44'100), 17024u);
    EXPECT_EQ(logs::chipSampleAtTime(15101, 44'100), 17025u);   // one chip sample alone
    EXPECT_EQ(logs::chipSampleAtTime(15098, 44'100), 17021u);   // the first of two, off the clock
    // Units longer than two samples keep the first.
    EXPECT_EQ(logs::chipSampleAtTime(28, 1000), 1393u);
}

TEST(DroReader, ReadsBothVersions) {
    // Version 2.0: a register table, short and long delays, the high bank of an OPL3 capture
    // written only in the opening dump or with 0.
    Bytes v2 = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 2, 0, 0, 0,    0,    0,   0,
                0,   0,   0,   0,   0,   2,   0,   0,   3, 4, 3, 0x20, 0xA0, 0xB0};
    const Bytes pairs = {0x00, 0x01, 0x80, 0x3F,   // the opening dump, both banks
                         0x03, 0x09,               // 10 ms
                         0x01, 0x44, 0x82, 0x00,   // a silent write to the high bank
                         0x04, 0x01,               // 512 ms
                         0x02, 0x31};
    v2.insert(v2.end(), pairs.begin(), pairs.end());
    put32(v2, 0x0C, static_cast<std::uint32_t>(pairs.size() / 2));
    logs::RegisterLog log;
    ASSERT_EQ(faultOf(logs::readDro(v2, log)), "read");
    EXPECT_EQ(log.format, "DRO 2.0");
    EXPECT_EQ(stamps(log), (std::vector<Stamp>{{0, 0x20, 0x01}, {10, 0xA0, 0x44}, {522, 0xB0, 0x31}}));
    EXPECT_EQ(log.endTime, 522u);

    // Version 0.1, with its hardware type as four bytes and as one.
    const Bytes data = {0x20, 0x01, 0x00, 0x09,   // 10 ms
                        0x04, 0x02, 0x33,         // an escaped write to a register below 05h
                        0x03, 0xB0, 0x00, 0x02,   // the high bank, silent, and back
                        0x01, 0x00, 0x01,         // 257 ms
                        0xB0, 0x31};
    for (const bool longType : {true, false}) {
        Bytes v1 = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        if (longType) v1.insert(v1.end(), {0, 0, 0});
        v1.insert(v1.end(), data.begin(), data.end());
        put32(v1, 0x10, static_cast<std::uint32_t>(data.size()));
        logs::RegisterLog old;
        ASSERT_EQ(faultOf(logs::readDro(v1, old)), "read") << longType;
        EXPECT_EQ(old.format, "DRO 0.1");
        EXPECT_EQ(stamps(old), (std::vector<Stamp>{{0, 0x20, 0x01}, {10, 0x02, 0x33}, {267, 0xB0, 0x31}})) << longType;
    }
}

TEST(DroReader, RefusesWhatItCannotPlayWithTheOffset) {
    const Bytes header = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 2, 0,    0,    0, 2,    0,
                          0,   0,   0,   0,   0,   0,   2,   0,   0, 0x10, 0x11, 2, 0x20, 0xB0};
    auto v2 = [&](const Bytes& pairs) {
        Bytes file = header;
        file.insert(file.end(), pairs.begin(), pairs.end());
        put32(file, 0x0C, static_cast<std::uint32_t>(pairs.size() / 2));
        return file;
    };
    Bytes longDelays;
    for (int i = 0; i < 65537; ++i) longDelays.insert(longDelays.end(), {0x11, 0xFF});
    Bytes shortOnPairs = v2({0x00, 0x01});
    put32(shortOnPairs, 0x0C, 5);
    Bytes badVersion = v2({});
    badVersion[8] = 3;
    Bytes v1 = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 0, 0, 1,    0,    0,   0,
                0,   0,   3,   0,   0,   0,   0,   0,   0, 0, 0x20, 0x01, 0x01};
    const FaultCase cases[] = {
        {"truncated", Bytes(header.begin(), header.begin() + 10), "offset 0xA: truncated header: 10 bytes"},
        {"version", badVersion, "offset 0x8: version words 3, 0: reads versions 0.1 and 2.0"},
        {"pairs past the end", shortOnPairs, "offset 0xC: 5 pairs of data, and the file holds 1"},
        {"code not in the table", v2({0x00, 0x01, 0x05, 0x00}),
         "offset 0x1E: command 05 is not in the register table of 2 entries"},
        {"high bank after the dump", v2({0x10, 0x00, 0x81, 0x21}),
         "offset 0x1E: writes 21 to register 1B0, the second bank of this OPL3 capture"},
        {"delays past 32 bits", v2(longDelays), "offset 0x2001A: the delays pass the format's 32-bit length"},
        {"version 0.1 cut short", v1, "offset 0x1A: command 01 runs past the end of the data"},
    };
    expectFaults(cases, logs::readDro);
}

TEST(ImfReader, ReadsBothTypesAtTheRateGiven) {
    const Bytes commands = {0x00, 0x00, 0x00, 0x00, 0x20, 0x01, 0x05, 0x00,
                            0xB0, 0x31, 0x30, 0x01, 0xB0, 0x11, 0x00, 0x00};
    Bytes type1 = {static_cast<std::uint8_t>(commands.size()), 0};
    type1.insert(type1.end(), commands.begin(), commands.end());
    type1.insert(type1.end(), {0x1A, 'S', 'o', 'n', 'g', 0, 'M', 'e', 0, 0});
    struct Case {
        Bytes file;
        std::uint32_t rate;
        const char* format;
    };
    for (const Case& c : {Case{commands, 560, "IMF type 0"}, Case{type1, 700, "IMF type 1"}}) {
        EXPECT_TRUE(logs::looksLikeImf(c.file)) << c.format;
        logs::RegisterLog log;
        ASSERT_EQ(faultOf(logs::readImf(c.file, c.rate, log)), "read") << c.format;
        EXPECT_EQ(log.format, c.format);
        EXPECT_EQ(log.unitsPerSecond, c.rate);
        EXPECT_EQ(stamps(log),
                  (std::vector<Stamp>{{0, 0, 0}, {0, 0x20, 0x01}, {5, 0xB0, 0x31}, {5 + 0x130, 0xB0, 0x11}}));
        EXPECT_EQ(log.endTime, 5u + 0x130);
    }
    logs::RegisterLog tagged;
    ASSERT_FALSE(logs::readImf(type1, 560, tagged));
    EXPECT_EQ(tagged.tag.title, "Song");
    EXPECT_EQ(tagged.tag.author, "Me");

    logs::RegisterLog cut;
    EXPECT_EQ(faultOf(logs::readImf(Bytes{0x00, 0x00, 0x00, 0x00, 0x20, 0x01}, 560, cut)),
              "offset 0x4: the last command is cut short: 2 of its 4 bytes");
}

TEST(LogFormat, TellsTheKindByContent) {
    const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o'};
    struct Case {
        Bytes bytes;
        std::string name;
        logs::LogKind kind;
    };
    const Case cases[] = {
        {Bytes{'R', 'A', 'D', ' ', 'b', 'y', 0, 0}, "tune.vgm", logs::LogKind::none},   // a module, whatever its name
        {vgm({0x66}), "tune.rad", logs::LogKind::vgm},
        {Bytes{0x1F, 0x8B, 0, 0}, "x", logs::LogKind::vgm},
        {Bytes{'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'}, "x.imf", logs::LogKind::dro},
        {Bytes{0x00, 0x00, 0x00, 0x00, 0xB0, 0x31, 0x10, 0x00}, "x", logs::LogKind::imf},
        {text, "x", logs::LogKind::none},         // no IMF writes a register the chip lacks
        {text, "song.IMF", logs::LogKind::imf},   // but one named so is read as one
    };
    for (const Case& c : cases) EXPECT_EQ(logs::logKindOf(c.bytes, c.name, false), c.kind) << c.name;
    EXPECT_EQ(logs::logKindOf(text, "x", true), logs::LogKind::imf) << "with --imf-rate";
}
