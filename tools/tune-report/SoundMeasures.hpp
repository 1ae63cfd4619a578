// Measures of a rendered sound: peak, RMS, clipped samples and clicks of 16-bit mono PCM, and
// the EBU R128 loudness that ffmpeg's ebur128 filter printed for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace review {

struct Pcm {
    int rate = 0;
    std::vector<std::int16_t> samples;
};

// The first channel of a 16-bit PCM WAV file, or nothing if it cannot be read.
std::optional<Pcm> readWav(const std::filesystem::path& path);

struct Level {
    double peakDb = -120;   // of full scale
    double rmsDb = -120;
    long clipped = 0;   // samples at full scale
};

Level measureLevel(std::span<const std::int16_t> samples);

// Steps from one sample to the next above -40 dBFS that are more than twice as large as every
// other step within a millisecond either side: where a waveform jumps, as a voice restarted at
// full level makes it, rather than noise or a steep but smooth wave. Each click is the index of
// the sample the step lands on, in order.
std::vector<std::size_t> findClicks(std::span<const std::int16_t> samples, int rate);

struct Loudness {
    double integratedLufs = 0;
    double rangeLu = 0;
};

// The integrated loudness and loudness range of the summary that ends ffmpeg's ebur128 output.
std::optional<Loudness> parseEbur128(const std::string& text);

}   // namespace review
