// What a tune's renderings say against its notes: every stretch a note sounds off its written
// pitch, the loudness of each section (an order entry) against the verses and the loudest section
// before it, the drums' kick end pitch, snare crack and hat thump, and each part's share of the
// ticks on which it is the loudest pitched part. Reads DIR/channel-N.wav and DIR/mix.wav.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Drums.hpp"
#include "ModuleReader.hpp"
#include "Tune.hpp"

namespace review {

struct OffPitchFinding {
    int channel = 0;
    int semitone = 0;     // written
    int sourceLine = 0;   // of the note, 0 when not known
    double startSeconds = 0;
    double seconds = 0;
    double cents = 0;
};

struct Section {
    std::string name;
    double startSeconds = 0;
    std::optional<double> lufs;
    bool verse = false;
};

struct DrumSound {
    std::string instrument;
    int channel = 0;
    DrumKind kind = DrumKind::other;
    int hits = 0;
    std::optional<double> median;   // Hz for a kick, a share for a snare or hat
};

struct TuneListening {
    std::vector<OffPitchFinding> offPitch;
    std::vector<Section> sections;
    std::optional<double> verseLufs;   // the verses', or the median section's when none are named
    std::vector<DrumSound> drums;
    std::array<std::optional<double>, tunec::channelCount> loudestShare{};   // of the ticks the part is heard

    double offPitchSeconds() const;
    // The loudest section and its lift over the verses and over the loudest section before it.
    struct Climax {
        std::size_t section = 0;
        std::optional<double> overVerses, overEarlierPeak;
    };
    std::optional<Climax> climax() const;
};

// The tune's name of each module instrument, found by its registers.
std::map<int, std::string> instrumentNames(const tunec::Tune& tune, const tunec::ModuleSummary& summary);

// `summary` holds the written (not the sounding) pitches; `module` is what was rendered.
std::optional<TuneListening> listen(const tunec::Tune& tune, const tunec::ModuleSummary& summary,
                                    std::span<const std::uint8_t> module, const std::filesystem::path& directory);

}   // namespace review
