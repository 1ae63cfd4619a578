// Level, clipping and click measures, and the reading of ffmpeg's loudness summary.
#include "SoundMeasures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>

namespace review {
namespace {

// Reads 16-bit WAV files into samples and measures them for level and for sudden steps, and picks
// the loudness figures out of ffmpeg's text. Levels and the click threshold share one full scale
// of 32768. The functions keep no state between calls, and input that cannot be used gives an
// empty optional rather than an exception in the checks shown here.
constexpr double fullScale = 32768.0;
constexpr double clickThreshold = fullScale / 100;   // -40 dBFS
constexpr int clickStepRatio = 2;

std::uint32_t littleEndian(const std::vector<unsigned char>& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    // Starts at the highest byte, so 44 AC 00 00 (hex) becomes 0xAC44, which is 44100.
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// Silence has no logarithm, so it gets a floor of -120; an amplitude of 16384 gives about -6 dB.
double decibels(double amplitude) { return amplitude > 0 ? 20 * std::log10(amplitude / fullScale) : -120.0; }

int step(std::span<const std::int16_t> samples, std::size_t i) { return std::abs(samples[i] - samples[i - 1]); }

}   // namespace

std::optional<Pcm> readWav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto tag = [&](std::size_t at, const char* name) {
        return std::equal(name, name + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    };
    if (bytes.size() < 12 || !tag(0, "RIFF") || !tag(8, "WAVE")) return std::nullopt;
    Pcm pcm;
    std::size_t channels = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = littleEndian(bytes, at + 4, 4);
        // A chunk that claims more bytes than the file holds is cut at the file's end.
        const std::size_t body = at + 8, end = std::min<std::size_t>(bytes.size(), body + size);
        if (tag(at, "fmt ") && end - body >= 16) {
            if (littleEndian(bytes, body, 2) != 1 || littleEndian(bytes, body + 14, 2) != 16) return std::nullopt;
            channels = littleEndian(bytes, body + 2, 2);
            pcm.rate = static_cast<int>(littleEndian(bytes, body + 4, 4));
        } else if (tag(at, "data") && channels > 0) {
            // Moves on by a whole frame but reads two bytes, which keeps the first channel only.
            for (std::size_t i = body; i + 2 * channels <= end; i += 2 * channels)
                pcm.samples.push_back(static_cast<std::int16_t>(littleEndian(bytes, i, 2)));
            return pcm;
        }
        // RIFF chunks are padded to an even length, and the padding byte is not part of the size.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

Level measureLevel(std::span<const std::int16_t> samples) {
    Level level;
    if (samples.empty()) return level;
    double sum = 0;
    int peak = 0;
    for (std::int16_t s : samples) {
        sum += static_cast<double>(s) * s;
        peak = std::max(peak, std::abs(static_cast<int>(s)));
        if (s >= 32767 || s <= -32767) ++level.clipped;
    }
    level.peakDb = decibels(peak);
    level.rmsDb = decibels(std::sqrt(sum / static_cast<double>(samples.size())));
    return level;
}

std::vector<std::size_t> findClicks(std::span<const std::int16_t> samples, int rate) {
    const std::size_t reach = static_cast<std::size_t>(std::max(1, rate / 1000));
    std::vector<std::size_t> clicks;
    // The bounds leave room for the furthest steps on both sides: step(i - reach) also reads the
    // sample before it.
    for (std::size_t i = reach + 1; i + reach < samples.size(); ++i) {
        const int here = step(samples, i);
        if (here <= clickThreshold) continue;
        // Most loud steps have one as large nearby; the first such one settles it.
        bool standsOut = true;
        // A step of 900 next to one of 450 is refused, next to one of 449 it may stand.
        for (std::size_t j = 1; j <= reach && standsOut; ++j)
            standsOut = here > clickStepRatio * std::max(step(samples, i - j), step(samples, i + j));
        if (standsOut) clicks.push_back(i);
    }
    return clicks;
}

std::optional<Loudness> parseEbur128(const std::string& text) {
    // The last summary is used, so running figures printed before it cannot match.
    const std::size_t summary = text.rfind("Summary:");
    if (summary == std::string::npos) return std::nullopt;
    const std::string tail = text.substr(summary);
    static const std::regex integrated(R"(I:\s*(-?[0-9.]+|-inf) LUFS)"), range(R"(LRA:\s*(-?[0-9.]+) LU)");
    std::smatch i, r;
    if (!std::regex_search(tail, i, integrated) || !std::regex_search(tail, r, range)) return std::nullopt;
    const double lufs = i[1] == "-inf" ? -HUGE_VAL : std::stod(i[1]);
    return Loudness{lufs, std::stod(r[1])};
}

}   // namespace review
