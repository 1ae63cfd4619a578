#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "audio/SoundTrack.hpp"
#include "audio/Timeline.hpp"

namespace {

using namespace audio;

struct Write {
    std::uint8_t reg;
    std::uint8_t value;
};

// Channel 0 as a held sine on its carrier, the modulator silent; key off, F-number 577, block 4.
const std::vector<Write> plainSine{{0x01, 0x20}, {0x20, 0x00}, {0x40, 0x3F}, {0x60, 0x00}, {0x80, 0x0F},
                                   {0xE0, 0x01}, {0x23, 0x21}, {0x43, 0x00}, {0x63, 0xF4}, {0x83, 0x0F},
                                   {0xC0, 0x01}, {0xA0, 0x41}, {0xB0, 0x12}};
constexpr Write keyOn{0xB0, 0x32};
constexpr Write keyOff{0xB0, 0x12};

// Records each voice's PCM.
struct Capture {
    std::vector<std::vector<std::int16_t>> voices;
    PcmSink sink() {
        return [this](int voice, std::span<const std::int16_t> samples) {
            if (voices.size() <= static_cast<std::size_t>(voice)) voices.resize(static_cast<std::size_t>(voice) + 1);
            voices[static_cast<std::size_t>(voice)].insert(voices[static_cast<std::size_t>(voice)].end(),
                                                           samples.begin(), samples.end());
        };
    }
};

void writeAll(SoundTrack& track, std::uint64_t retrace, const std::vector<Write>& writes) {
    std::uint32_t index = 0;
    for (const Write& w : writes) track.write(retrace, index++, w.reg, w.value);
}

// Frequency from rising zero crossings, interpolated, over a stretch of samples.
double measuredHz(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t to, double rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t n = from + 1; n < to; ++n) {
        if (pcm[n - 1] < 0 && pcm[n] >= 0) {
            const double at = static_cast<double>(n - 1) + static_cast<double>(-pcm[n - 1]) / (pcm[n] - pcm[n - 1]);
            if (first < 0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    return crossings * rate / (last - first);
}

int peak(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t to) {
    int largest = 0;
    for (std::size_t n = from; n < to && n < pcm.size(); ++n) largest = std::max(largest, std::abs(int{pcm[n]}));
    return largest;
}

TEST(SoundTrack, ANoteSoundsAtItsPitchFromItsRetrace) {
    for (const std::uint32_t rate : {49'716u, 48'000u, 44'100u}) {
        SoundTrack track(rate, false);
        Capture capture;
        writeAll(track, 0, plainSine);
        track.write(10, 0, keyOn.reg, keyOn.value);
        track.finish(10 + 140, capture.sink());
        const std::vector<std::int16_t>& pcm = capture.voices.at(0);
        ASSERT_EQ(pcm.size(), samplesAtRate(chipSampleAtRetrace(150), rate));
        const std::size_t start = samplesAtRate(chipSampleAtRetrace(10), rate);
        // Before the note: nothing at all, not even the resampler's ringing.
        EXPECT_EQ(peak(pcm, 0, start - 64), 0) << rate;
        // F-number 577 in block 4: 577 * 16 * 49715.9 / 2^20 = 437.7 Hz.
        EXPECT_NEAR(measuredHz(pcm, start + rate / 10, pcm.size(), rate), 437.72, 0.05) << rate;
        if (rate == 49'716u) {
            // The chip's own rate: the key-on sample still plays the old phase, the next one sounds.
            EXPECT_EQ(pcm[start], 0);
            EXPECT_NE(pcm[start + 2], 0);
        }
    }
}

TEST(SoundTrack, AReleaseAndStartInOneRetraceRestartTheNote) {
    // A decaying note, released and started again by two writes in one retrace (as the player
    // does for every new note): the chip must see the release, so the level comes back.
    std::vector<Write> decaying = plainSine;
    decaying[6] = {0x23, 0x01};   // percussive: the level keeps falling while the key is held
    decaying[9] = {0x83, 0x25};   // sustain level 2 (6 dB), release rate 5
    decaying[8] = {0x63, 0xF6};   // decay rate 6
    SoundTrack track(nominalChipRateHz, false);
    Capture capture;
    writeAll(track, 0, decaying);
    track.write(10, 0, keyOn.reg, keyOn.value);
    track.write(80, 0, keyOff.reg, keyOff.value);
    track.write(80, 1, keyOn.reg, keyOn.value);
    track.finish(100, capture.sink());
    const std::vector<std::int16_t>& pcm = capture.voices.at(0);
    const std::size_t restart = chipSampleAtRetrace(80);
    const int before = peak(pcm, restart - 300, restart);
    const int after = peak(pcm, restart + 50, restart + 350);
    EXPECT_GT(after, before * 3 / 2) << "the note was not restarted";
}

TEST(SoundTrack, SilencedChipFallsToTrueSilence) {
    // The closing sequence writes 0 to every register from 20h to F5h in one go; the frozen
    // voices leave the chip's output at a constant that the output stage must take away.
    SoundTrack track(48'000, false);
    Capture capture;
    writeAll(track, 0, plainSine);
    track.write(5, 0, keyOn.reg, keyOn.value);
    std::vector<Write> silence;
    for (int reg = 0x20; reg <= 0xF5; ++reg) silence.push_back({static_cast<std::uint8_t>(reg), 0});
    writeAll(track, 77, silence);
    track.finish(77 + 140, capture.sink());
    const std::vector<std::int16_t>& pcm = capture.voices.at(0);
    EXPECT_GT(peak(pcm, 10'000, 40'000), 3000);
    const std::size_t lastSecond = pcm.size() - 48'000;
    EXPECT_EQ(peak(pcm, lastSecond, pcm.size()), 0);
}

TEST(SoundTrack, StemsAddUpToTheMix) {
    SoundTrack track(48'000, true);
    ASSERT_EQ(track.voices(), 10);
    Capture capture;
    writeAll(track, 0, plainSine);
    // The same sine on channel 4 at another pitch, in FM.
    const std::vector<Write> second{{0x29, 0x01}, {0x49, 0x20}, {0x69, 0xF4}, {0x89, 0x0F}, {0x2C, 0x22},
                                    {0x4C, 0x04}, {0x6C, 0xF4}, {0x8C, 0x0F}, {0xC4, 0x00}, {0xA4, 0x81}};
    writeAll(track, 1, second);
    track.write(10, 0, keyOn.reg, keyOn.value);
    track.write(20, 0, 0xB4, 0x2D);
    track.finish(120, capture.sink());
    ASSERT_EQ(capture.voices.size(), 10u);
    const std::vector<std::int16_t>& mix = capture.voices[0];
    EXPECT_GT(peak(capture.voices[1], 0, mix.size()), 1000);
    EXPECT_GT(peak(capture.voices[5], 0, mix.size()), 1000);
    for (const int silentStem : {2, 3, 4, 6, 7, 8, 9})
        EXPECT_EQ(peak(capture.voices[silentStem], 0, mix.size()), 0) << silentStem;
    for (std::size_t n = 0; n < mix.size(); ++n) {
        const int sum = capture.voices[1][n] + capture.voices[5][n];
        ASSERT_NEAR(mix[n], sum, 2) << n;
    }
}

}   // namespace
