// The review report's measures on small made signals and line lists whose answers are known.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Clicks.hpp"
#include "Drums.hpp"
#include "Loudness.hpp"
#include "PitchTrack.hpp"
#include "Repetition.hpp"
#include "SoundMeasures.hpp"

namespace {

constexpr int rate = 48000;

// A second of a sine; from `resetAt` on its phase starts again from zero, as a restarted voice's does.
std::vector<std::int16_t> sine(double amplitude, std::size_t resetAt) {
    std::vector<std::int16_t> samples;
    for (std::size_t i = 0; i < rate; ++i) {
        const double t = static_cast<double>(i < resetAt ? i : i - resetAt) / rate;
        samples.push_back(static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * 440 * t))));
    }
    return samples;
}

std::vector<std::int16_t> noise(int amplitude) {
    std::vector<std::int16_t> samples;
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < rate; ++i) {
        state = state * 1664525u + 1013904223u;
        samples.push_back(static_cast<std::int16_t>(static_cast<int>(state >> 16) % (2 * amplitude + 1) - amplitude));
    }
    return samples;
}

TEST(Clicks, AreJumpsAboveMinusFortyDbfsThatStandOutFromTheirSurroundings) {
    // 3027 samples in, the 440 Hz wave is near its trough: restarting it there jumps by nearly its amplitude.
    const std::size_t nearTrough = 3027;
    struct Case {
        const char* name;
        std::vector<std::int16_t> samples;
        std::vector<std::size_t> clicks;
    };
    const Case cases[] = {
        {"a steady sine", sine(10000, rate), {}},
        {"a loud sine restarted near its crest", sine(10000, nearTrough), {nearTrough}},
        {"a sine restarted below -40 dBFS", sine(300, nearTrough), {}},
        {"loud noise", noise(8000), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(review::findClicks(c.samples, rate), c.clicks) << c.name;
}

// The mix's clicks go to the channel that steps furthest on the sample; each channel is also
// searched alone, and the two can differ either way.
TEST(Clicks, EachOfTheMixGoesToTheChannelThatStepsFurthestThere) {
    const std::size_t nearTrough = 3027;
    struct Case {
        const char* name;
        std::vector<std::int16_t> first, second;                          // channels 0 and 1
        std::vector<std::pair<std::size_t, std::size_t>> inMixAndAlone;   // per channel that clicks
    };
    const std::vector<std::int16_t> quiet(rate, 0);
    const Case cases[] = {
        {"one channel restarted, the other silent", sine(10000, nearTrough), quiet, {{1, 1}}},
        {"hidden in the mix by loud noise beside it", sine(10000, nearTrough), noise(8000), {{0, 1}}},
        {"two restarts too small alone, together above -40 dBFS",
         sine(300, nearTrough),
         sine(300, nearTrough),
         {{1, 0}}},
    };
    for (const auto& c : cases) {
        review::Stems stems;
        stems[0] = review::Pcm{rate, c.first};
        stems[1] = review::Pcm{rate, c.second};
        review::Pcm mix{rate, {}};
        for (std::size_t i = 0; i < c.first.size(); ++i)
            mix.samples.push_back(static_cast<std::int16_t>(c.first[i] + c.second[i]));
        const auto sources = review::findClickSources({}, mix, review::findClicks(mix.samples, rate), stems);
        std::vector<std::pair<std::size_t, std::size_t>> counts;
        for (const auto& channel : sources) counts.emplace_back(channel.inMix.size(), channel.alone.size());
        EXPECT_EQ(counts, c.inMixAndAlone) << c.name;
        for (const auto& channel : sources) EXPECT_EQ(channel.channel, 0) << c.name;
    }
}

TEST(Level, FindsPeakRmsAndClippedSamples) {
    const std::vector<std::int16_t> samples{0, 16384, -32768, 32767, -16384, 0};
    const review::Level level = review::measureLevel(samples);
    EXPECT_NEAR(level.peakDb, 0.0, 0.01);
    EXPECT_NEAR(level.rmsDb, 20 * std::log10(std::sqrt((2 * 0.25 + 2 * 1.0) / 6)), 0.01);
    EXPECT_EQ(level.clipped, 2);
}

TEST(Ebur128, ReadsTheSummaryNotTheRunningFigures) {
    const std::string output =
        "[Parsed_ebur128_0 @ 0x1] t: 0.3  TARGET:-23 LUFS    M: -30.1 S:-120.7     I: -31.0 LUFS       LRA:   0.0 LU\n"
        "[Parsed_ebur128_0 @ 0x1] Summary:\n\n  Integrated loudness:\n    I:         -22.8 LUFS\n"
        "    Threshold: -33.1 LUFS\n\n  Loudness range:\n    LRA:         5.4 LU\n    Threshold: -43.2 LUFS\n";
    const auto loudness = review::parseEbur128(output);
    ASSERT_TRUE(loudness);
    EXPECT_DOUBLE_EQ(loudness->integratedLufs, -22.8);
    EXPECT_DOUBLE_EQ(loudness->rangeLu, 5.4);
    EXPECT_FALSE(review::parseEbur128("mix.wav: No such file or directory\n"));
}

TEST(Repetition, CountsFreshWindowsAndTheSectionThatReturnsMostOften) {
    // Order A A B A C, each section 16 lines, C only 8 lines long so the last window is not whole.
    std::vector<std::string> lines;
    std::vector<int> positions;
    const std::string sections[] = {"A", "A", "B", "A", "C"};
    for (int position = 0; position < 5; ++position)
        for (int line = 0; line < (position == 4 ? 8 : 16); ++line) {
            lines.push_back(line % 4 == 0 ? sections[position] : "");
            positions.push_back(position);
        }
    const review::Repetition repetition = review::measureRepetition(lines, positions);
    EXPECT_EQ(repetition.windows, 4);
    EXPECT_EQ(repetition.freshWindows, 2);
    EXPECT_EQ(repetition.mostReturns, 2);
    EXPECT_EQ(repetition.mostReturnedPosition, 0);
}

// A made sound: partials (multiple of the frequency, amplitude), the frequency gliding from
// `fromHz` to `toHz` over the first `glideSeconds`, fading by `fadeDbPerSecond`.
struct Tone {
    double fromHz = 440, toHz = 440, glideSeconds = 0, seconds = 1, fadeDbPerSecond = 0;
    std::vector<std::pair<double, double>> partials{{1, 0.3}};
};

std::vector<std::int16_t> render(const Tone& tone) {
    std::vector<std::int16_t> samples;
    double phase = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(tone.seconds * rate); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double glide = tone.glideSeconds > 0 ? std::min(1.0, t / tone.glideSeconds) : 1;
        phase += 2 * std::numbers::pi * (tone.fromHz + (tone.toHz - tone.fromHz) * glide) / rate;
        double value = 0;
        for (const auto& [multiple, amplitude] : tone.partials) value += amplitude * std::sin(multiple * phase);
        samples.push_back(
            static_cast<std::int16_t>(std::lround(32767 * value * std::pow(10.0, -tone.fadeDbPerSecond * t / 20))));
    }
    return samples;
}

TEST(SoundingPitch, IsReadAgainstTheWrittenNoteWhateverTheTimbre) {
    struct Case {
        const char* name;
        Tone tone;
        double baseHz;
        double cents;   // expected, within 5
    };
    const double e5 = 655.4, sharp = std::exp2(40.0 / 1200), flat = std::exp2(-35.0 / 1200);
    const Case cases[] = {
        {"a sine in tune", {}, 440, 0},
        {"a saw-like bass 35 cents flat",
         {55 * flat, 55 * flat, 0, 1, 0, {{1, 0.2}, {2, 0.1}, {3, 0.07}, {4, 0.05}}},
         55,
         -35},
        {"a low sine between bins, 40 cents sharp", {69.3 * sharp, 69.3 * sharp, 0, 1, 0, {{1, 0.3}}}, 69.3, 40},
        {"a bell written an octave low (partials 2, 5, 9)", {e5, e5, 0, 1, 0, {{2, 0.3}, {5, 0.05}, {9, 0.05}}}, e5, 0},
        {"the bell's tail, its second partial alone (not a fifth below)", {e5, e5, 0, 1, 0, {{2, 0.3}}}, e5, 0},
        {"a note two semitones high", {}, 440 / std::exp2(200.0 / 1200), 200},
        {"a glide stopped six semitones short", {}, 440 * std::exp2(600.0 / 1200), -600},
    };
    for (const auto& c : cases) {
        const auto samples = render(c.tone);
        review::PitchListener listener(samples, rate);
        const auto heard = listener.cents(0.5, c.baseHz);
        ASSERT_TRUE(heard) << c.name;
        EXPECT_NEAR(*heard, c.cents, 5) << c.name;
    }
    const auto quiet = render({440, 440, 0, 1, 0, {{1, 0.001}}});
    review::PitchListener listener(quiet, rate);
    EXPECT_FALSE(listener.cents(0.5, 440)) << "below -50 dBFS";
}

TEST(SoundingPitch, ListsStretchesOffForABeatOrMoreOnceTheNoteHasSettled) {
    // One second that starts 60 cents sharp and glides into tune over 0.6 s.
    const auto samples = render({440 * std::exp2(60.0 / 1200), 440, 0.6, 1, 0, {{1, 0.3}, {2, 0.1}}});
    review::PitchListener listener(samples, rate);
    struct Case {
        const char* name;
        review::WrittenNote note;
        double beat;
        std::size_t stretches;
    };
    const Case cases[] = {
        {"off for about 0.4 s, a beat of 0.3 s", {0, 1, 0, 440}, 0.3, 1},
        {"the same with a beat of 0.6 s", {0, 1, 0, 440}, 0.6, 0},
        {"settled only after the glide", {0, 1, 0.6, 440}, 0.3, 0},
    };
    for (const auto& c : cases) {
        const auto found = review::offPitchStretches(listener, {c.note}, c.beat);
        EXPECT_EQ(found.size(), c.stretches) << c.name;
        if (!found.empty()) {
            EXPECT_GT(found[0].cents, 30) << c.name;
            EXPECT_NEAR(found[0].seconds, 0.45, 0.15) << c.name;
        }
    }
}

TEST(Loudness, ReadsASineAsTheStandardDoesAndGatesQuietBlocksOut) {
    // A 1 kHz sine at -20 dBFS reads -23 LUFS; two seconds of it, two at -40 dBFS, two of silence.
    std::vector<std::int16_t> samples = render({1000, 1000, 0, 2, 0, {{1, 0.1}}});
    const auto quiet = render({1000, 1000, 0, 2, 0, {{1, 0.01}}});
    samples.insert(samples.end(), quiet.begin(), quiet.end());
    samples.resize(samples.size() + 2 * rate, 0);
    const review::LoudnessBlocks blocks = review::loudnessBlocks(samples, rate);
    struct Case {
        double from, to;
        std::optional<double> lufs;
    };
    const Case cases[] = {
        {0, 2, -23.0},
        {2, 4, -43.0},
        // The quiet half lies more than 10 LU under the whole, so the gate leaves it out (the
        // blocks across the step count, a little under the loud half).
        {0, 4, -23.3},
        {4.5, 6, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto lufs = review::integratedLoudness(blocks, c.from, c.to);
        ASSERT_EQ(lufs.has_value(), c.lufs.has_value()) << c.from;
        if (lufs) {
            EXPECT_NEAR(*lufs, *c.lufs, 0.2) << c.from;
        }
    }
}

TEST(Drums, KickEndPitchCrackAndThumpAreMeasuredOnEachHit) {
    // A kick falling from 150 to 55 Hz in 60 ms and fading 60 dB a second, then rubbish after 0.5 s.
    const auto kick = render({150, 55, 0.06, 0.5, 60, {{1, 0.8}}});
    const review::Hit hit{0, 0.5};
    const auto end = review::kickEndHz(kick, rate, hit);
    ASSERT_TRUE(end);
    EXPECT_NEAR(*end, 55, 2);
    // Equal energy at 100 Hz and 1 kHz: half crack; at 100 Hz and 8 kHz: half thump.
    const auto lowAndMid = render({100, 100, 0, 0.2, 0, {{1, 0.3}, {10, 0.3}}});
    const auto lowAndHigh = render({100, 100, 0, 0.2, 0, {{1, 0.3}, {80, 0.3}}});
    EXPECT_NEAR(*review::crackShare(lowAndMid, rate, {0, 0.2}), 0.5, 0.03);
    EXPECT_NEAR(*review::thumpShare(lowAndHigh, rate, {0, 0.2}), 0.5, 0.03);
    EXPECT_NEAR(*review::crackShare(lowAndHigh, rate, {0, 0.2}), 0, 0.03);
    struct Name {
        const char* name;
        review::DrumKind kind;
    };
    for (const auto& [name, kind] :
         {Name{"neonkick", review::DrumKind::kick}, Name{"bassdrum", review::DrumKind::kick},
          Name{"framedrum", review::DrumKind::kick}, Name{"novasnare", review::DrumKind::snare},
          Name{"clap", review::DrumKind::snare}, Name{"openhat", review::DrumKind::hat},
          Name{"dpopen", review::DrumKind::hat}, Name{"crash", review::DrumKind::other}})
        EXPECT_EQ(review::drumKind(name), kind) << name;
}

TEST(NoteFreshness, AWindowIsFreshUnlessOneEarlierWindowHoldsFourFifthsOfItsNotes) {
    // Five windows of 16 lines. Window 0: five notes on channel 0. Window 1: four of them and a
    // new one (80 %). Window 2: notes that each window before holds three of five of, though
    // together they hold four. Window 3: window 0 on another channel. Window 4: no pitched note.
    std::vector<review::PlayedNote> notes;
    auto put = [&](int window, int line, int channel, int semitone) {
        notes.push_back({static_cast<std::size_t>(16 * window + line), channel, semitone});
    };
    for (int i = 0; i < 5; ++i) put(0, 3 * i, 0, 60 + i);
    for (int i = 0; i < 4; ++i) put(1, 3 * i, 0, 60 + i);
    put(1, 12, 0, 70);
    put(2, 0, 0, 60);
    put(2, 3, 0, 61);
    put(2, 12, 0, 64);
    put(2, 12, 0, 70);
    put(2, 9, 0, 80);
    for (int i = 0; i < 5; ++i) put(3, 3 * i, 1, 60 + i);
    const review::NoteFreshness freshness = review::measureNoteFreshness(notes, 5 * 16 + 8);
    EXPECT_EQ(freshness.windows, 5);
    EXPECT_EQ(freshness.freshWindows, 3);   // 0, 2 and 3
    EXPECT_EQ(freshness.repeated, (std::vector<double>{0, 0.8, 0.6, 0, 1}));
}

}   // namespace
