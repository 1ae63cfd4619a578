/*
 * Writes sound files with the program's own WAV and VGM writers into a scratch folder, then reads
 * them back to check their layout, timing and text. Two of the VGM tests pass a fill function
 * through vgmLog, which returns the finished file's bytes, and hand those to parseVgm, which
 * replays the commands into timed writes and tag strings. In both writing paths the writer is
 * finished before its output set, and the set before anything reads the file. Checks with sox and
 * ffprobe run just where those tools are installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CommandOutput.hpp"
#include "audio/Timeline.hpp"
#include "audio/VgmWriter.hpp"
#include "audio/WavWriter.hpp"

namespace {

using namespace audio;

std::string run(const std::string& command) { return audiotest::commandOutput(command); }
using audiotest::haveTool;

// The test process's scratch folder, removed when the process ends.
std::filesystem::path scratch(const std::string& name) {
    // Built on the first call and shared by later ones. The process id in the name keeps test
    // processes running at the same time out of each other's folder.
    static const struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("retrace-audio-test-" + std::to_string(getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() { std::filesystem::remove_all(path); }
    } folder;
    return folder.path / name;
}

// Little-endian, so 51 01 00 00 reads as 0x151. The top byte is cast before its shift because a
// value of 0x80 or more would otherwise reach the sign bit of an int. The caller must make sure
// that at + 3 is inside the vector.
std::uint32_t read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A VGM log written as the programs write one, to a file, and read back.
template <class Fill>
std::vector<std::uint8_t> vgmLog(Fill fill, std::uint64_t endChipSample, const Gd3Tag& tag = {}) {
    // Each call reuses this one name, so a test that needs the file itself afterwards must move it
    // away before the next call.
    const auto path = scratch("log.vgm");
    {
        // The block destroys the writer, then the output set it writes through, before the file is
        // read back.
        cli::OutputSet outputs;
        VgmWriter writer(outputs.open(path.string()));
        fill(writer);
        EXPECT_TRUE(writer.finish(endChipSample, tag));
        EXPECT_TRUE(outputs.finish(true).empty());
    }
    return slurp(path);
}

TEST(WavFile, StandardToolsReadItsRateAndLength) {
    for (const std::uint32_t rate : {48'000u, 49'716u}) {
        const auto path = scratch("tone-" + std::to_string(rate) + ".wav");
        cli::OutputSet outputs;
        WavWriter writer(outputs.open(path.string()), rate);
        std::vector<std::int16_t> block(1000);
        // Whole blocks only: 48000 Hz gives 144 of them, while 49716 Hz gives 149148 / 1000 = 149,
        // or 149000 samples, slightly under three seconds.
        for (int b = 0; b < 3 * static_cast<int>(rate) / 1000; ++b) {
            // The phase counts from the start of the file, so the sine runs on across block
            // borders.
            for (int n = 0; n < 1000; ++n) block[n] = static_cast<std::int16_t>(8000 * std::sin((b * 1000 + n) * 0.06));
            ASSERT_TRUE(writer.append(block));
        }
        ASSERT_TRUE(writer.finish());
        ASSERT_TRUE(outputs.finish(true).empty());
        // A 44-byte header, then two bytes a sample. The division comes after the doubling: 298296
        // / 1000 * 1000 = 298000, which matches twice 149000 because the remainder dropped from
        // 149148 is below 500. Another rate has to meet that condition too.
        EXPECT_EQ(std::filesystem::file_size(path), 44 + 2 * 3 * rate / 1000 * 1000);
        if (haveTool("sox")) {
            EXPECT_EQ(run("soxi -r " + path.string()), std::to_string(rate) + "\n");
            EXPECT_EQ(run("soxi -s " + path.string()), std::to_string(3 * rate / 1000 * 1000) + "\n");
            EXPECT_EQ(run("soxi -b " + path.string()), "16\n");
        }
        if (haveTool("ffprobe")) {
            const std::string info =
                run("ffprobe -v error -show_entries stream=sample_rate,channels,codec_name,duration_ts "
                    "-of default=noprint_wrappers=1 " +
                    path.string());
            EXPECT_NE(info.find("codec_name=pcm_s16le"), std::string::npos) << info;
            EXPECT_NE(info.find("sample_rate=" + std::to_string(rate)), std::string::npos) << info;
            EXPECT_NE(info.find("channels=1"), std::string::npos) << info;
            EXPECT_NE(info.find("duration_ts=" + std::to_string(3 * rate / 1000 * 1000)), std::string::npos) << info;
        }
    }
}

// What a reader of the log sees: the writes with their VGM sample, and the end.
struct VgmEvent {
    // The sum of all waits before this write, in 44.1 kHz samples.
    std::uint64_t sample;
    std::uint8_t reg;
    std::uint8_t value;
};

struct ParsedVgm {
    std::vector<VgmEvent> writes;
    // Also counts the waits after the last write, so it ends as the length of the whole log.
    std::uint64_t waited = 0;
    bool ended = false;
    std::vector<std::u16string> tag;
};

ParsedVgm parseVgm(const std::vector<std::uint8_t>& file) {
    ParsedVgm parsed;
    // Header offsets are relative to their own position: data starting at 0x80 is stored at 0x34
    // as 0x4C. The tag offset at 0x14 works the same way.
    std::size_t at = 0x34 + read32(file, 0x34);
    const std::size_t gd3 = 0x14 + read32(file, 0x14);
    while (at < gd3 && !parsed.ended) {
        const std::uint8_t command = file[at];
        if (command == 0x5A) {
            parsed.writes.push_back({parsed.waited, file[at + 1], file[at + 2]});
            at += 3;
        } else if (command == 0x61) {
            parsed.waited += file[at + 1] | file[at + 2] << 8;
            at += 3;
        } else if (command == 0x62 || command == 0x63) {
            // One sixtieth and one fiftieth of a second at 44.1 kHz.
            parsed.waited += command == 0x62 ? 735 : 882;
            ++at;
        } else if ((command & 0xF0) == 0x70) {
            // The low four bits hold the wait less one, so 0x70 waits 1 sample and 0x7F waits 16.
            parsed.waited += (command & 0x0F) + 1u;
            ++at;
        } else if (command == 0x66) {
            parsed.ended = true;
            ++at;
        } else {
            // The length of an unknown command is unknown too, so parsing cannot resume after it.
            ADD_FAILURE() << "unexpected command " << int{command} << " at " << at;
            break;
        }
    }
    EXPECT_EQ(at, gd3) << "the tag follows the end of the data";
    EXPECT_EQ(std::string(file.begin() + gd3, file.begin() + gd3 + 4), "Gd3 ");
    EXPECT_EQ(read32(file, gd3 + 4), 0x100u);
    // Counts the bytes after the tag's 12-byte head of mark, version and length.
    const std::size_t length = read32(file, gd3 + 8);
    EXPECT_EQ(gd3 + 12 + length, file.size());
    std::u16string text;
    // Each string is stored as UTF-16 units ended by a zero. Text without its closing zero is not
    // added, so the caller's count of strings also checks the last terminator.
    for (std::size_t i = gd3 + 12; i + 1 < file.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(file[i] | file[i + 1] << 8);
        if (unit == 0) {
            parsed.tag.push_back(text);
            text.clear();
        } else {
            text += unit;
        }
    }
    return parsed;
}

TEST(VgmFile, HeaderWaitsAndTagAreWhatAReaderExpects) {
    // A tune's worth of retraces: the first write of retrace n at its exact sample, the others two
    // chip samples apart, each at the VGM sample its chip sample rounds down to.
    std::vector<std::uint64_t> expectedSamples;
    const std::uint64_t retraces = 70 * 60 * 15;   // a quarter of an hour
    auto fill = [&](VgmWriter& writer) {
        WriteClock clock;
        // Writes go to every other retrace, three at a time, which makes 31500 * 3 = 94500 events.
        for (std::uint64_t retrace = 0; retrace < retraces; retrace += 2) {
            for (std::uint32_t i = 0; i < 3; ++i) {
                writer.write(clock.place(retrace, i), static_cast<std::uint8_t>(0xA0 + i),
                             static_cast<std::uint8_t>(retrace));
                // Worked out without the WriteClock, so that an error in its placing shows up as a
                // difference.
                expectedSamples.push_back(vgmSampleAt(chipSampleAtRetrace(retrace) + 2 * i));
            }
        }
    };
    // The last writes belong to retrace 62998, so the log must close with a wait that reaches this
    // end.
    const std::uint64_t end = chipSampleAtRetrace(retraces);
    const std::vector<std::uint8_t> file = vgmLog(fill, end,
                                                  Gd3Tag{.title = "Caf\xC3\xA9 tune",
                                                         .game = "Retrace",
                                                         .system = {},
                                                         .author = {},
                                                         .date = {},
                                                         .creator = "retrace-play",
                                                         .notes = {}});

    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "Vgm ");
    EXPECT_EQ(read32(file, 0x04), file.size() - 4);
    EXPECT_EQ(read32(file, 0x08), 0x151u);
    EXPECT_EQ(read32(file, 0x34) + 0x34, 0x80u);
    EXPECT_EQ(read32(file, 0x50), 3'579'545u);
    EXPECT_EQ(read32(file, 0x1C), 0u);
    const ParsedVgm parsed = parseVgm(file);
    EXPECT_TRUE(parsed.ended);
    EXPECT_EQ(read32(file, 0x18), parsed.waited);
    // The length is the retraces' own duration, within the one sample that rounding down allows.
    EXPECT_EQ(parsed.waited, vgmSampleAt(end));
    // Some 39.6 million samples with a tolerance of one: rounding must not build up from wait to
    // wait.
    EXPECT_NEAR(static_cast<double>(parsed.waited), retraces * 359'200.0 / 25'175'000.0 * 44'100.0, 1.0);
    ASSERT_EQ(parsed.writes.size(), expectedSamples.size());
    for (std::size_t i = 0; i < expectedSamples.size(); ++i)
        ASSERT_EQ(parsed.writes[i].sample, expectedSamples[i]) << i;
    // Title, game, system and author take two strings each, the second for Japanese, and date,
    // creator and notes one each: 4 * 2 + 3 = 11. Empty strings keep their place, which puts the
    // game at 2 and the creator at 9.
    ASSERT_EQ(parsed.tag.size(), 11u);
    EXPECT_EQ(parsed.tag[0], u"Caf\u00e9 tune");
    EXPECT_EQ(parsed.tag[2], u"Retrace");
    EXPECT_EQ(parsed.tag[9], u"retrace-play");
    EXPECT_EQ(parsed.tag[1], u"");
}

TEST(VgmFile, AStartAfterAReleaseWaitsAtLeastOneSample) {
    // Chip samples 97 and 98 fall on the same 44.1 kHz sample (86); so do 106 and 107.
    ASSERT_EQ(vgmSampleAt(97), vgmSampleAt(98));
    // If either pair fell on different samples, the forced wait would not be exercised, so the
    // test stops here.
    ASSERT_EQ(vgmSampleAt(106), vgmSampleAt(107));
    const ParsedVgm parsed = parseVgm(vgmLog(
        [](VgmWriter& writer) {
            writer.write(10, 0xB0, 0x31);    // channel 0 on
            // Bit 0x20 is the channel's key-on: 0x31 has it and 0x11 does not.
            writer.write(97, 0xB0, 0x11);    // released...
            writer.write(98, 0xB0, 0x31);    // ...and started again
            writer.write(99, 0xA1, 0x44);    // whatever follows keeps its order
            writer.write(100, 0xBD, 0x30);   // bass drum on
            // Clears the drum's bit 0x10 and leaves 0x20, the rhythm mode, set.
            writer.write(106, 0xBD, 0x20);   // and off, with its start in the same sample
            writer.write(107, 0xBD, 0x30);
            writer.write(202, 0xB2, 0x31);   // a start with no release before it goes at once
        },
        300));
    ASSERT_EQ(parsed.writes.size(), 8u);
    EXPECT_EQ(parsed.writes[1].sample, vgmSampleAt(97));
    EXPECT_EQ(parsed.writes[2].sample, vgmSampleAt(97) + 1);
    EXPECT_GE(parsed.writes[3].sample, parsed.writes[2].sample);
    EXPECT_EQ(parsed.writes[6].sample, parsed.writes[5].sample + 1);
    EXPECT_EQ(parsed.writes[7].sample, std::max(vgmSampleAt(202), parsed.writes[6].sample));
    // The added samples are taken out of later waits, so the log still ends at its own time,
    // sample 266.
    EXPECT_EQ(parsed.waited, vgmSampleAt(300));
}

// The cases sit on the borders between commands: 0 adds nothing, 16 is the longest one-byte count,
// and 65535 fills the two-byte operand. Longer waits are split, as 65536 into 65535 + 1.
TEST(VgmFile, WaitsUseTheShortestCommands) {
    struct Case {
        std::uint64_t samples;
        std::vector<std::uint8_t> bytes;
    };
    for (const Case& c : std::vector<Case>{{0, {}},
                                           {1, {0x70}},
                                           {16, {0x7F}},
                                           {17, {0x61, 17, 0}},
                                           {735, {0x62}},
                                           {882, {0x63}},
                                           {65535, {0x61, 0xFF, 0xFF}},
                                           {65536, {0x61, 0xFF, 0xFF, 0x70}},
                                           {65535 * 2 + 735, {0x61, 0xFF, 0xFF, 0x61, 0xFF, 0xFF, 0x62}}}) {
        std::vector<std::uint8_t> out;
        appendVgmWait(out, c.samples);
        EXPECT_EQ(out, c.bytes) << c.samples;
    }
}

TEST(VgmFile, StandardToolsReadItsLength) {
    if (!haveTool("ffprobe")) GTEST_SKIP() << "no ffprobe";
    const auto path = scratch("ten-seconds.vgm");
    // 701 retraces last about 10.002 seconds; 700 would end at 9.988 and miss the expected "10.0".
    const std::vector<std::uint8_t> bytes =
        vgmLog([](VgmWriter& writer) { writer.write(0, 0x01, 0x20); }, chipSampleAtRetrace(701),
               Gd3Tag{"Ten seconds", {}, {}, {}, {}, {}, {}});
    std::filesystem::rename(scratch("log.vgm"), path);
    const std::string info =
        run("ffprobe -v error -show_entries format=duration:format_tags=title -of default=noprint_wrappers=1 " +
            path.string());
    EXPECT_NE(info.find("duration=10.0"), std::string::npos) << info;
}

}   // namespace
