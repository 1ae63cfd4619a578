// The sound a run writes to disk: a WAV of the mix, one WAV per channel, a VGM log of the
// register writes. Every file is written under a temporary name and appears only when the
// run has ended and it is complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/Progress.hpp"
#include "audio/SoundTrack.hpp"
#include "audio/VgmWriter.hpp"
#include "audio/WavWriter.hpp"
#include "common/AtomicFile.hpp"
#include "common/RegisterObserver.hpp"

namespace audio {

struct SoundFileOptions {
    std::string wavPath;
    std::uint32_t rateHz = defaultOutputRateHz;
    std::string vgmPath;
    std::string stemsDirectory;   // channel-1.wav .. channel-9.wav
    Gd3Tag tag;

    bool any() const { return !wavPath.empty() || !vgmPath.empty() || !stemsDirectory.empty(); }
};

// The stem file of chip channel n (0..8).
std::string stemPath(const std::string& directory, int channel);

class SoundFiles {
public:
    explicit SoundFiles(const SoundFileOptions& options);

    // Problems opening the outputs, one line each; the run should not start unless empty.
    const std::vector<std::string>& failures() const { return failures_; }

    void write(std::uint64_t retrace, std::uint32_t indexInRetrace, std::uint8_t reg, std::uint8_t value);
    void renderTo(std::uint64_t retrace);
    // Reports the render's progress towards retrace `total` on a terminal's standard error.
    void showProgress(std::uint64_t total);
    // See SoundTrack::setFade.
    void setFade(std::uint64_t startChipSample, std::uint64_t endChipSample) { track_.setFade(startChipSample, endChipSample); }
    // Ends the run at retrace n and commits every file; returns what went wrong, one line each.
    std::vector<std::string> finish(std::uint64_t retrace);

private:
    struct WavOutput {
        explicit WavOutput(const std::string& path, std::uint32_t rateHz) : file(path), writer(file.file(), rateHz) {}
        common::AtomicFile file;
        WavWriter writer;
    };
    PcmSink sink();

    SoundFileOptions options_;
    SoundTrack track_;
    std::vector<std::unique_ptr<WavOutput>> wavs_;   // by voice; null where no file is wanted
    std::unique_ptr<VgmWriter> vgm_;
    std::unique_ptr<Progress> progress_;
    std::vector<std::string> failures_;
};

// The recorder's listener: the machine's writes and retraces straight into the files.
class SoundRecorder final : public common::RegisterObserver {
public:
    explicit SoundRecorder(SoundFiles& files) : files_(files) {}
    void onRegisterWrite(const common::RegisterWrite& write) override {
        files_.write(write.retrace, write.indexInRetrace, write.reg, write.value);
    }
    void onRetrace(std::uint64_t retrace) override { files_.renderTo(retrace); }
    void onEnd(std::uint64_t retraces) override { failures_ = files_.finish(retraces); }
    const std::vector<std::string>& failures() const { return failures_; }

private:
    SoundFiles& files_;
    std::vector<std::string> failures_;
};

}  // namespace audio
