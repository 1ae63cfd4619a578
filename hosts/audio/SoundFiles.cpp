#include "audio/SoundFiles.hpp"

#include <filesystem>
#include <system_error>

#include "platform/RetraceTiming.hpp"

namespace audio {

std::string stemPath(const std::string& directory, int channel) {
    return (std::filesystem::path(directory) / ("channel-" + std::to_string(channel + 1) + ".wav")).string();
}

SoundFiles::SoundFiles(const SoundFileOptions& options)
    : options_(options), track_(options.rateHz, !options.stemsDirectory.empty()) {
    wavs_.resize(static_cast<std::size_t>(track_.voices()));
    auto open = [this](std::size_t voice, const std::string& path) {
        wavs_[voice] = std::make_unique<WavOutput>(path, options_.rateHz);
        if (!wavs_[voice]->file.ok()) failures_.push_back("cannot write " + path + ": " + wavs_[voice]->file.error());
    };
    if (!options.wavPath.empty()) open(0, options.wavPath);
    if (!options.stemsDirectory.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.stemsDirectory, error);
        if (error) failures_.push_back("cannot make " + options.stemsDirectory + ": " + error.message());
        for (int channel = 0; !error && channel < chipChannels; ++channel) {
            open(static_cast<std::size_t>(1 + channel), stemPath(options.stemsDirectory, channel));
        }
    }
    if (!options.vgmPath.empty()) vgm_ = std::make_unique<VgmWriter>();
}

PcmSink SoundFiles::sink() {
    return [this](int voice, std::span<const std::int16_t> samples) {
        if (WavOutput* wav = wavs_[static_cast<std::size_t>(voice)].get()) wav->writer.append(samples);
    };
}

void SoundFiles::write(std::uint64_t retrace, std::uint32_t indexInRetrace, std::uint8_t reg, std::uint8_t value) {
    const std::uint64_t sample = track_.write(retrace, indexInRetrace, reg, value);
    if (vgm_) vgm_->write(sample, reg, value);
}

void SoundFiles::renderTo(std::uint64_t retrace) {
    track_.renderTo(retrace, sink());
    if (progress_) progress_->update(retrace);
}

void SoundFiles::showProgress(std::uint64_t total) {
    progress_ = std::make_unique<Progress>("rendering sound", total, platform::retraceSeconds);
}

std::vector<std::string> SoundFiles::finish(std::uint64_t retrace) {
    track_.finish(retrace, sink());
    progress_.reset();
    std::vector<std::string> failures;
    for (const auto& wav : wavs_) {
        if (!wav) continue;
        if (!wav->writer.finish()) failures.push_back("cannot write " + wav->file.path() + ": the sound data did not fit or a write failed");
        else if (!wav->file.commit()) failures.push_back("cannot write " + wav->file.path() + ": " + wav->file.error());
    }
    if (vgm_) {
        const std::vector<std::uint8_t> bytes = vgm_->finish(track_.position(), options_.tag);
        if (std::string error = common::writeFileAtomically(options_.vgmPath, bytes); !error.empty()) {
            failures.push_back("cannot write " + options_.vgmPath + ": " + error);
        }
    }
    return failures;
}

}  // namespace audio
