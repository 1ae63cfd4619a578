// The sound a run writes: a WAV of the mix, one WAV per channel, a VGM log of the register
// writes. The files are outputs of the run's OutputSet: they stream as the run goes and take
// their names with the run's other outputs, when it has succeeded.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/Progress.hpp"
#include "audio/SoundTrack.hpp"
#include "audio/VgmWriter.hpp"
#include "audio/WavWriter.hpp"
#include "cli/OutputFile.hpp"
#include "common/RegisterObserver.hpp"

namespace audio {

struct SoundFileOptions {
    std::string wavPath;
    std::uint32_t rateHz = defaultOutputRateHz;
    std::string vgmPath;
    std::string stemsDirectory;   // channel-0.wav .. channel-8.wav, numbered as the tune language numbers channels
    Gd3Tag tag;
    // Where the run will end, when that is known before it starts: a WAV header can then go out
    // first, on an output that cannot go back.
    std::optional<std::uint64_t> endRetrace;
    std::optional<std::uint64_t> endChipSample;      // the same for a run timed in chip samples
    std::uint64_t chipClockHz = chipMasterClockHz;   // another for a log made at another clock

    bool any() const { return !wavPath.empty() || !vgmPath.empty() || !stemsDirectory.empty(); }
};

// The stem file of chip channel n (0..8).
std::string stemPath(const std::string& directory, int channel);

// The help texts of the options that name these files, built from the figures they cite:
// --rate for the WAVs (`wavs` names them), --stems, and --vgm for `writes`, with `details`
// added to the log's description.
std::string rateOptionHelp(std::string_view wavs);
std::string stemsOptionHelp();
std::string vgmOptionHelp(std::string_view writes, std::string_view details);

// Why a run that ends by retrace `lastRetrace` cannot have these files, their 32-bit sizes
// being too small for it (one line), or nothing.
std::string soundLengthProblem(const SoundFileOptions& options, std::uint64_t lastRetrace);
std::string soundLengthProblemAtSample(const SoundFileOptions& options, std::uint64_t lastChipSample);

class SoundFiles {
public:
    // Opens the files among `outputs`; outputs.ready() tells whether that worked.
    SoundFiles(const SoundFileOptions& options, cli::OutputSet& outputs);

    void write(std::uint64_t retrace, std::uint32_t indexInRetrace, std::uint8_t reg, std::uint8_t value);
    void renderTo(std::uint64_t retrace);
    // Reports the render's progress towards retrace `total` on a terminal's standard error.
    void showProgress(std::uint64_t total);
    // See SoundTrack::setFade.
    void setFade(std::uint64_t startChipSample, std::uint64_t endChipSample) {
        track_.setFade(startChipSample, endChipSample);
    }
    // Ends the sound at retrace n and completes every file; whether they all are whole (the
    // outputs say why not).
    bool finish(std::uint64_t retrace);

    // A run timed in chip samples (a log's): writes placed by the caller, and the rest as above
    // with chip samples for retraces.
    void writeAt(std::uint64_t chipSample, std::uint8_t reg, std::uint8_t value);
    void renderToSample(std::uint64_t chipSample);
    void showSampleProgress(std::uint64_t totalChipSamples);
    bool finishAtSample(std::uint64_t chipSample);

private:
    PcmSink sink();
    bool finishFiles();

    SoundFileOptions options_;
    SoundTrack track_;
    std::vector<std::unique_ptr<WavWriter>> wavs_;   // by voice; null where no file is wanted
    std::unique_ptr<VgmWriter> vgm_;
    std::unique_ptr<Progress> progress_;
};

// The recorder's listener: the machine's writes and retraces straight into the files.
class SoundRecorder final : public common::RegisterObserver {
public:
    explicit SoundRecorder(SoundFiles& files) : files_(files) {}
    void onRegisterWrite(const common::RegisterWrite& write) override {
        files_.write(write.retrace, write.indexInRetrace, write.reg, write.value);
    }
    void onRetrace(std::uint64_t retrace) override { files_.renderTo(retrace); }
    void onEnd(std::uint64_t retraces) override { files_.finish(retraces); }

private:
    SoundFiles& files_;
};

}   // namespace audio
