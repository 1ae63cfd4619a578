// The album and the encoded files, read back with the tools that music players and taggers use:
// flac and metaflac, opusinfo and opusdec, ffprobe and ffmpeg's loudness meter. The program
// runs are short (--seconds) so that the whole album is made in a moment.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <regex>

#include "../audio/CommandOutput.hpp"
#include "../hosts/TempDirectory.hpp"
#include "SampleModules.hpp"
#include "audio/Loudness.hpp"
#include "data/BuiltInData.hpp"
#include "play/AlbumProgress.hpp"
#include "play/PlayOptions.hpp"
#include "play/TrackNames.hpp"

using audiotest::commandOutput;
using audiotest::haveTool;

namespace {

struct Outcome {
    int status;
    std::string err;
};

// The arguments reach the shell as they are, so the caller must quote a path with blanks. Standard
// error goes to the file errPath and comes back as text, which also means that the program has no
// terminal there.
Outcome runPlay(const std::string& arguments, const std::string& errPath) {
    const int raw = std::system((std::string(RETRACE_PLAY) + " " + arguments + " >/dev/null 2>" + errPath).c_str());
    std::ifstream in(errPath);
    return {WEXITSTATUS(raw), {std::istreambuf_iterator<char>(in), {}}};
}

// One missing reader is enough for false, and AlbumFiles then skips its tests. script(1) is not
// listed, because a single test needs it and asks for it there.
bool haveReaders() {
    for (const char* tool : {"flac", "metaflac", "opusinfo", "opusdec", "ffprobe", "ffmpeg"}) {
        if (!haveTool(tool)) return false;
    }
    return true;
}

// The warnings and errors opusinfo finds in a file (it prints them among its facts).
std::string opusFaults(const std::string& file) {
    // Standard error is folded in before the filter, so faults reported there count too. No match
    // gives an empty string; a missing opusinfo would give the same, so haveReaders() has to come
    // first.
    return commandOutput("(opusinfo " + file + " 2>&1) | grep -E 'WARNING|ERROR'");
}

// Track names hold blanks, so their paths need quotes in a shell command. A single quote inside
// the path would end the quoting early.
std::string quotedPath(const std::string& path) { return "'" + path + "'"; }

// The value of NAME=value among a reader's lines of tags, or nothing.
std::string tag(const std::string& listing, const std::string& name) {
    // The name must start the text or follow a blank or colon, so TITLE is not found inside
    // SUBTITLE. The first hit wins, its value runs to the end of the line, and a missing tag looks
    // the same as an empty one.
    std::smatch match;
    if (!std::regex_search(listing, match, std::regex("(^|[\\s:])" + name + "=([^\\n]*)"))) return {};
    return match[2];
}

// The integrated loudness ffmpeg's own EBU R128 meter gives a file, after a gain in dB.
double measuredLufs(const std::string& inputs, double gainDb) {
    // The search starts at 1 to pass over the leading blank of a collected list, so concat is
    // added only when a second input follows. That filter is fixed to nine inputs, and a list must
    // therefore hold exactly nine.
    const std::string out = commandOutput("(ffmpeg -nostats -hide_banner " + inputs + " -filter_complex \"" +
                                          (inputs.find(" -i ", 1) != std::string::npos ? "concat=n=9:v=0:a=1," : "") +
                                          "volume=" + std::to_string(gainDb) + "dB,ebur128\" -f null - 2>&1)");
    std::smatch match;
    // The meter also prints running values, so only the text after the last Summary is searched.
    // Without one, rfind() gives npos, std::min turns it into the end of the text, and the result
    // is NAN, which fails an EXPECT_NEAR.
    const std::string summary = out.substr(std::min(out.size(), out.rfind("Summary:")));
    if (!std::regex_search(summary, match, std::regex("I:\\s+(-?[0-9.]+) LUFS"))) return NAN;
    return std::stod(match[1]);
}

// std::stod stops at the blank before the unit, so "-6.54 dB" gives -6.54. An empty tag makes it
// throw, which fails the test.
double decibels(const std::string& replayGain) { return std::stod(replayGain); }

}   // namespace

TEST(AlbumNames, TitleAndStyleComeFromTheDescriptionsFirstLine) {
    struct Case {
        const char* line;
        const char* title;
        const char* style;
    };
    // The first hyphen with blanks on both sides parts title from style; later ones stay in the
    // style. Outer blanks are cut, the style's first letter is raised, and a line without such a
    // hyphen is all title.
    const Case cases[] = {
        {"Neon Highway - synth-pop in A minor", "Neon Highway", "Synth-pop in A minor"},
        {"  Spaced Out  -  jazz  ", "Spaced Out", "Jazz"},
        {"Ode to Joy - Beethoven - again", "Ode to Joy", "Beethoven - again"},
        {"Hyphen-ated", "Hyphen-ated", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const play::TuneName name = play::splitTitleLine(c.line);
        EXPECT_EQ(name.title, c.title) << c.line;
        EXPECT_EQ(name.style, c.style) << c.line;
    }
}

TEST(AlbumNames, EveryBuiltInTuneIsNamedAsItsMenuLineAndHasAStyle) {
    // Composers rewrite tunes: the album takes what their modules say, so each module must say it.
    const std::vector<std::string> menu = play::textLines(data::menuText);
    ASSERT_EQ(menu.size(), std::size_t{data::menuEntryCount});
    // Keeps letters and digits in upper case, so that case, blanks and punctuation may differ
    // between menu and module. The casts are needed because std::isalnum is undefined for a
    // negative char.
    auto letters = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (std::isalnum(static_cast<unsigned char>(c)))
                out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return out;
    };
    for (int k = 0; k < data::menuEntryCount; ++k) {
        const play::TuneName name = play::builtinTuneName(k);
        EXPECT_EQ(letters(name.title), letters(menu[static_cast<std::size_t>(k)])) << k;
        EXPECT_FALSE(name.style.empty()) << name.title;
    }
    // The artist is the name the disk goes by, which its scroll text credits.
    const std::string scroll(data::scrollText.begin(), data::scrollText.end() - 1);
    EXPECT_EQ(play::diskName(), "RETRACE FM DISK");
    // The added blank asks for the artist as a finished word, not as the start of a longer one.
    EXPECT_NE(scroll.find(play::diskArtist() + " "), std::string::npos) << play::diskArtist();
}

TEST(AlbumNames, TextStreamsReadAsLinesAndFileNamesAreSafe) {
    // The bytes before the letters leave no character, FFh ends a line and trailing blanks go,
    // which gives AB and C. 00h ends the stream, so the last line is empty and D is not read.
    const std::uint8_t stream[] = {0x10, 0x20, 0x89, 'A', 'B', ' ', ' ', 0xFF, 0x83, 'C', 0xFF, 0x00, 'D'};
    EXPECT_EQ(play::textLines(stream), (std::vector<std::string>{"AB", "C", ""}));
    // A refused character becomes one underscore, and dots and blanks at the ends go. A name of
    // dots alone would leave nothing, so it becomes a single underscore.
    const std::pair<const char*, const char*> names[] = {
        {"AC/DC: Live?", "AC_DC_ Live_"},
        {"..hidden. ", "hidden"},
        {"a\tb\"c|d<e>f*g\\h", "a_b_c_d_e_f_g_h"},
        {"...", "_"},
    };
    for (const auto& [name, safe] : names) EXPECT_EQ(play::fileSafe(name), safe) << name;
    // The index counts from 0 and the number in the name from 1, with two digits.
    EXPECT_EQ(play::trackFileStem(8), "09 - " + play::builtinTuneName(8).title);
}

TEST(AlbumLoudness, MeasuresAsTheStandardSaysAndWritesTheGainsPlayersRead) {
    // A 1 kHz sine at half of full scale in one channel is -6.02 dBFS, -9.03 LUFS by EBU R128.
    constexpr std::uint32_t rate = 48'000;
    std::vector<std::int16_t> sine(rate * 5);
    for (std::size_t i = 0; i < sine.size(); ++i) {
        sine[i] = static_cast<std::int16_t>(std::lround(16384 * std::sin(2 * std::numbers::pi * 1000 * i / rate)));
    }
    audio::LoudnessMeter loud(rate), quiet(rate), silent(rate);
    loud.add(sine);
    // Scales the buffer in place, so loud must have taken it before this line.
    for (std::int16_t& sample : sine) sample = static_cast<std::int16_t>(sample / 4);   // 12.04 dB down
    quiet.add(sine);
    silent.add(std::vector<std::int16_t>(rate, 0));
    EXPECT_NEAR(loud.loudness(), -9.03, 0.05);
    EXPECT_NEAR(quiet.loudness(), -21.07, 0.05);
    EXPECT_NEAR(loud.peak(), 0.5, 0.001);
    const audio::LoudnessMeter* both[] = {&loud, &quiet};
    // Heard together, the louder half carries the album: 10 log10((1 + 1/16) / 2) above the quiet one's power.
    EXPECT_NEAR(audio::LoudnessMeter::together(both), -9.03 - 3.01 + 0.26, 0.05);
    // Silence measures as minus infinity, and a plain difference from the reference would be
    // infinite too, so gainTo() has to give 0 for it.
    EXPECT_TRUE(std::isinf(silent.loudness()));
    EXPECT_EQ(audio::gainTo(audio::replayGainReferenceLufs, silent.loudness()), 0) << "silence is left alone";

    // The reference is -18 LUFS: -18 + 11.456 = -6.544, written with a sign and two decimals.
    EXPECT_EQ(audio::replayGainText(audio::gainTo(audio::replayGainReferenceLufs, -11.456)), "-6.54 dB");
    EXPECT_EQ(audio::replayGainText(2.5), "+2.50 dB");
    EXPECT_EQ(audio::peakText(0.5), "0.500000");
    // R128 gains are whole 256ths of a decibel counted from -23 LUFS, so -23 + 17 = -6 dB is
    // -1536. A gain of 200 dB would be 51200, more than 16 signed bits hold, so both ends are
    // clamped.
    EXPECT_EQ(audio::r128GainText(audio::gainTo(audio::r128ReferenceLufs, -17)), "-1536");   // Q7.8 dB
    EXPECT_EQ(audio::r128GainText(200), "32767");
    EXPECT_EQ(audio::r128GainText(-200), "-32768");
}

TEST(AlbumProgress, TheBarShowsHowFarAndHowLong) {
    // The bar has 30 cells, so 50 of 100 fills 15. The time left is rounded up, 65.2 seconds to
    // 1:06; a negative one is left out, and work beyond the total still shows as 100%.
    EXPECT_EQ(play::progressLine("02 - Downpour: encoding", 50, 100, 65.2),
              "[###############...............]  50%  1:06 left  02 - Downpour: encoding");
    EXPECT_EQ(play::progressLine("01 - Neon Highway: measuring", 0, 100, -1),
              "[..............................]   0%  01 - Neon Highway: measuring");
    EXPECT_EQ(play::progressLine("x", 120, 100, 0), "[##############################] 100%  0:00 left  x");
}

TEST(AlbumOptions, TheAlbumTakesItsOwnDefaultsAndNoOtherOutput) {
    struct Case {
        std::vector<std::string_view> arguments;
        cli::ParseAction action;
    };
    // Length options may go with the album; an empty folder name, a chosen tune, another output or
    // --info may not. Outside the album, one run may write both formats, one of them to standard
    // output.
    const Case cases[] = {
        {{"--album", "d"}, cli::ParseAction::run},
        {{"--album", "d", "--loops", "3", "--fade", "4"}, cli::ParseAction::run},
        {{"--album", "d", "--seconds", "2"}, cli::ParseAction::run},
        {{"--album", ""}, cli::ParseAction::fail},
        {{"--album", "d", "--builtin", "1"}, cli::ParseAction::fail},
        {{"--album", "d", "tune.rad"}, cli::ParseAction::fail},
        {{"--album", "d", "--wav", "x.wav"}, cli::ParseAction::fail},
        {{"--album", "d", "--info"}, cli::ParseAction::fail},
        {{"a.rad", "--flac", "x.flac", "--opus", "-", "--fade", "2"}, cli::ParseAction::run},
        {{"a.rad", "--flac", "x.flac", "--rate", "44100"}, cli::ParseAction::fail},   // the FLAC is always 48 kHz
    };
    for (const Case& c : cases) {
        std::string line;
        for (auto a : c.arguments) line += std::string(a) + " ";
        EXPECT_EQ(play::parsePlayOptions(c.arguments).outcome.action, c.action) << line;
    }
    const play::PlayOptions options = play::parsePlayOptions({{"--album", "d", "--fade", "0"}}).options;
    EXPECT_EQ(options.fadeSeconds, 0.0) << "--fade 0 is told from no --fade";
    EXPECT_EQ(options.loops, std::nullopt);
}

class AlbumFiles : public TempDirectoryTest {
protected:
    // A skip in SetUp() keeps the test body from running, so the bodies can use these readers
    // without asking again.
    void SetUp() override {
        TempDirectoryTest::SetUp();
        if (!haveReaders()) GTEST_SKIP() << "flac, opus-tools or ffmpeg missing";
    }
};

TEST_F(AlbumFiles, OneRunsFlacIsItsWavAndBothFilesCarryTagsCoverAndLoudness) {
    const std::string wav = path("tune.wav"), flac = path("tune.flac"), opus = path("tune.opus");
    // The tune index counts from 0, so --builtin 2 is track 3 in the tags below. One run writes
    // all three files, so their samples, lengths and gains can be compared.
    const Outcome run =
        runPlay("--builtin 2 --seconds 3 --fade 1 --wav " + wav + " --flac " + flac + " --opus " + opus, path("err"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no progress bar without a terminal";

    // Lossless: decoded, the FLAC holds the WAV's very samples.
    EXPECT_EQ(std::system(("flac -s -t " + flac).c_str()), 0);
    ASSERT_EQ(std::system(("flac -s -d -f -o " + path("decoded.wav") + " " + flac).c_str()), 0);
    // The WAV header takes the first 44 bytes, so this compares the samples alone. EXPECT_TRUE
    // also keeps a mismatch from printing two whole files.
    EXPECT_TRUE(read("decoded.wav").substr(44) == read("tune.wav").substr(44));
    EXPECT_EQ(read("decoded.wav").size(), read("tune.wav").size());

    const std::string flacTags = commandOutput("metaflac --list " + flac);
    EXPECT_EQ(tag(flacTags, "TITLE"), "Lantern Light");
    EXPECT_EQ(tag(flacTags, "ALBUM"), "RETRACE FM DISK");
    EXPECT_EQ(tag(flacTags, "ARTIST"), "RETRACE");
    EXPECT_EQ(tag(flacTags, "TRACKNUMBER"), "3");
    EXPECT_EQ(tag(flacTags, "TRACKTOTAL"), "9");
    EXPECT_EQ(tag(flacTags, "GENRE"), "A ballad in D minor");
    EXPECT_EQ(tag(flacTags, "DESCRIPTION"), "A BALLAD IN D MINOR, SWAYING IN 6/8,");   // the first of four lines
    EXPECT_TRUE(std::regex_match(tag(flacTags, "DATE"), std::regex("[0-9]{4}")));
    EXPECT_TRUE(std::regex_match(tag(flacTags, "REPLAYGAIN_TRACK_GAIN"), std::regex("[-+][0-9]+\\.[0-9]{2} dB")));
    EXPECT_TRUE(std::regex_match(tag(flacTags, "REPLAYGAIN_TRACK_PEAK"), std::regex("0\\.[0-9]{6}")));
    EXPECT_EQ(tag(flacTags, "REPLAYGAIN_ALBUM_GAIN"), "") << "one run is no album";
    EXPECT_NE(flacTags.find("type: 3 (Cover (front))"), std::string::npos);
    EXPECT_NE(flacTags.find("MIME type: image/png"), std::string::npos);
    EXPECT_NE(flacTags.find("width: 1600\n  height: 1200"), std::string::npos);
    EXPECT_NE(flacTags.find("sample_rate: 48000 Hz"), std::string::npos);
    EXPECT_NE(flacTags.find("bits-per-sample: 16"), std::string::npos);

    const std::string opusTags = commandOutput("opusinfo " + opus);
    EXPECT_EQ(opusFaults(opus), "") << "opusinfo finds no fault";
    EXPECT_EQ(tag(opusTags, "TITLE"), "Lantern Light");
    EXPECT_EQ(tag(opusTags, "GENRE"), "A ballad in D minor");
    EXPECT_NE(opusTags.find("Playback gain: 0 dB"), std::string::npos);
    // opusinfo prints the picture unpacked: type 3 for the front cover, the MIME type, the
    // description, then width, height and colour depth.
    EXPECT_NE(opusTags.find("METADATA_BLOCK_PICTURE=3|image/png|Lantern Light|1600x1200x24|"), std::string::npos);
    // R128 gains count from -23 LUFS, ReplayGain's from -18: the same loudness, 5 dB apart.
    const int r128 = std::stoi(tag(opusTags, "R128_TRACK_GAIN"));
    // A track gain of -6.54 dB goes with -11.54 dB here, stored as -2954. The tolerance covers the
    // rounding to two decimals and to 1/256 dB.
    EXPECT_NEAR(r128 / 256.0, decibels(tag(flacTags, "REPLAYGAIN_TRACK_GAIN")) - 5, 0.01);
    ASSERT_EQ(std::system(("opusdec --quiet " + opus + " " + path("opus.wav")).c_str()), 0);
    // Opus adds samples at the start and fills up the last packet. Equal lengths show that the
    // file tells the decoder how much to cut at both ends.
    EXPECT_EQ(commandOutput("soxi -s " + path("opus.wav")), commandOutput("soxi -s " + wav)) << "the same length";

    // Players that read tags through ffmpeg see the cover as an attached picture of each.
    for (const std::string& file : {flac, opus}) {
        EXPECT_NE(commandOutput("ffprobe -v error -show_streams " + file).find("DISPOSITION:attached_pic=1"),
                  std::string::npos)
            << file;
    }
}

TEST_F(AlbumFiles, APipeTakesBothFormatsWhole) {
    // No going back on a pipe: the FLAC's header carries the length measured beforehand.
    const std::string run = std::string(RETRACE_PLAY) + " --builtin 1 --seconds 2 ";
    ASSERT_EQ(std::system((run + "--wav " + path("tune.wav")).c_str()), 0);
    // A pipeline's status is that of its last command, so the assertion is on the decoder, which
    // fails on a broken stream.
    ASSERT_EQ(std::system((run + "--flac - | flac -s -d -o " + path("piped.wav") + " -").c_str()), 0);
    EXPECT_TRUE(read("piped.wav") == read("tune.wav"));
    ASSERT_EQ(std::system((run + "--opus - >" + path("piped.opus")).c_str()), 0);
    EXPECT_EQ(opusFaults(path("piped.opus")), "");
    ASSERT_EQ(std::system(("opusdec --quiet " + path("piped.opus") + " " + path("opus.wav")).c_str()), 0);
    // Opus is lossy, so the length is compared and not the samples.
    EXPECT_EQ(read("opus.wav").size(), read("tune.wav").size());
}

TEST_F(AlbumFiles, AModuleFileIsTaggedFromItsDescription) {
    musictest::ModuleBuilder m;
    // One order and no notes: enough to carry a description, and silent when played.
    m.speed(3).description("Test Card - a test in C").orders({0});
    const musictest::Bytes bytes = m.build();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program opens it.
    std::ofstream(path("card.rad"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const Outcome run = runPlay(path("card.rad") + " --flac " + path("card.flac"), path("err"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string tags = commandOutput("metaflac --list --block-type=VORBIS_COMMENT,PICTURE " + path("card.flac"));
    EXPECT_EQ(tag(tags, "TITLE"), "Test Card");
    EXPECT_EQ(tag(tags, "GENRE"), "A test in C");
    EXPECT_EQ(tag(tags, "ALBUM"), "") << "a file of one's own is not the disk's";
    // A silent tune has no loudness to correct.
    EXPECT_EQ(tag(tags, "REPLAYGAIN_TRACK_GAIN"), "+0.00 dB");
    // The listing was asked for picture blocks too, so finding none means that the file has no
    // cover.
    EXPECT_EQ(tags.find("PICTURE"), std::string::npos);
}

TEST_F(AlbumFiles, TheAlbumIsNineTaggedTracksInBothFormatsLevelledByItsGains) {
    const std::string album = path("album");
    const Outcome run = runPlay("--album " + album + " --seconds 2 --fade 0.5", path("err"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    std::vector<std::string> flacs, opuses, flacList = {"#EXTM3U"}, opusList = {"#EXTM3U"};
    for (int k = 0; k < data::menuEntryCount; ++k) {
        const std::string stem = play::trackFileStem(k);
        flacs.push_back(album + "/" + stem + ".flac");
        opuses.push_back(album + "/opus/" + stem + ".opus");
        // The 2 is the track length in seconds, which --seconds 2 sets.
        const std::string entry = "#EXTINF:2,RETRACE - " + play::builtinTuneName(k).title;
        flacList.insert(flacList.end(), {entry, stem + ".flac"});
        opusList.insert(opusList.end(), {entry, stem + ".opus"});
    }
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    };
    EXPECT_EQ(lines(read("album/album.m3u8")), flacList);
    EXPECT_EQ(lines(read("album/opus/album.m3u8")), opusList);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(album)) files += entry.is_regular_file();
    // Nine tracks in two formats and one playlist for each make 20 files.
    EXPECT_EQ(files, 2u * data::menuEntryCount + 2) << "nothing else, no temporary";

    std::string albumGain, albumPeak, inputs;
    for (int k = 0; k < data::menuEntryCount; ++k) {
        const std::string flac = quotedPath(flacs[static_cast<std::size_t>(k)]);
        const std::string opus = quotedPath(opuses[static_cast<std::size_t>(k)]);
        EXPECT_EQ(std::system(("flac -s -t " + flac).c_str()), 0) << flac;
        EXPECT_EQ(opusFaults(opus), "") << opus;
        const std::string flacTags = commandOutput("metaflac --list --block-type=VORBIS_COMMENT " + flac);
        const std::string opusTags = commandOutput("opusinfo " + opus);
        EXPECT_EQ(tag(flacTags, "TRACKNUMBER"), std::to_string(k + 1));
        EXPECT_EQ(tag(opusTags, "TRACKNUMBER"), std::to_string(k + 1));
        EXPECT_EQ(tag(flacTags, "TITLE"), play::builtinTuneName(k).title);
        // Every track carries the one album gain, the same in both formats' terms.
        if (k == 0)
            albumGain = tag(flacTags, "REPLAYGAIN_ALBUM_GAIN"), albumPeak = tag(flacTags, "REPLAYGAIN_ALBUM_PEAK");
        EXPECT_EQ(tag(flacTags, "REPLAYGAIN_ALBUM_GAIN"), albumGain);
        EXPECT_EQ(tag(flacTags, "REPLAYGAIN_ALBUM_PEAK"), albumPeak);
        // The album peak is the highest of the track peaks, so no track may lie above it.
        EXPECT_GE(std::stod(albumPeak), std::stod(tag(flacTags, "REPLAYGAIN_TRACK_PEAK")));
        EXPECT_NEAR(std::stoi(tag(opusTags, "R128_ALBUM_GAIN")) / 256.0, decibels(albumGain) - 5, 0.01);
        // ffmpeg's meter agrees: the track gain brings each track to the reference.
        EXPECT_NEAR(measuredLufs("-i " + flac, decibels(tag(flacTags, "REPLAYGAIN_TRACK_GAIN"))),
                    audio::replayGainReferenceLufs, 0.5)
            << flac;
        // Collected in track order for the joined measurement after the loop, with the leading
        // blank that measuredLufs() allows for.
        inputs += " -i " + flac;
    }
    // And the album gain brings the nine, heard one after another, to it as well.
    EXPECT_NEAR(measuredLufs(inputs, decibels(albumGain)), audio::replayGainReferenceLufs, 0.5);
}

TEST_F(AlbumFiles, AFailedAlbumLeavesNoTrackBehind) {
    // The folder is refused before any work: nothing is made.
    std::ofstream(path("taken")) << "a file";
    // A plain file stands where the folder should go. The listing below may hold just that file
    // and the err that runPlay() itself wrote.
    Outcome run = runPlay("--album " + path("taken") + " --seconds 1", path("err"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("taken"), std::string::npos) << run.err;
    EXPECT_EQ(files(), (std::vector<std::string>{"err", "taken"}));

    // A disk that fills up half-way through, as a small file system of a private mount namespace.
    const std::string small = path("small");
    std::filesystem::create_directory(small);
    // The 2 MB disk exists only inside the namespace, so what is left on it must be listed there.
    // Status, errors and listing go to the folder outside, which has room and can still be read
    // afterwards. At 20 seconds a track, the album outgrows the disk before it is done.
    const int raw =
        std::system(("unshare -rm sh -c 'mount -t tmpfs -o size=2m none " + small + " && " RETRACE_PLAY " --album " +
                     small + "/album --seconds 20 2>" + path("err") + "; echo $? >" + path("status") + "; ls -A " +
                     small + " >" + path("left") + "' 2>/dev/null")
                        .c_str());
    // Where the system refuses the namespace, the command fails or leaves no status, and the test
    // is skipped instead of failed.
    if (raw != 0 || read("status").empty()) GTEST_SKIP() << "no private mount namespace here for a full disk";
    EXPECT_EQ(read("status"), "1\n");
    EXPECT_NE(read("err").find("No space left on device"), std::string::npos) << read("err");
    EXPECT_EQ(read("left"), "") << "neither a track, a temporary nor the folder is left";
}

TEST_F(AlbumFiles, ATerminalSeesTheProgressBar) {
    if (!haveTool("script")) GTEST_SKIP() << "no script(1) to lend a terminal";
    // script(1) runs the program on a pseudo-terminal and passes on what it shows. That holds the
    // redraws of the bar one after another, so the checks look for pieces that must turn up at
    // some moment: a track number, the time left and a bar with a filled cell.
    const std::string transcript =
        commandOutput("script -qec \"" RETRACE_PLAY " --album " + path("album") + " --seconds 1\" /dev/null");
    EXPECT_NE(transcript.find("01 - "), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("left"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("[#"), std::string::npos) << transcript;
}
