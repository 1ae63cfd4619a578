/*
 * Routes a run's register writes and rendered samples to the files that were asked for. A write
 * placed by retrace gets its chip sample from the track, and the VGM log takes that same number,
 * so both follow one timing. Rendering hands PCM back by voice, and the sink passes it to that
 * voice's WAV, if there is one. A run is timed either in retraces or in chip samples and keeps to
 * that one set of calls. Finishing renders the rest before the files are completed.
 */
#include "audio/SoundFiles.hpp"

#include <cstdio>
#include <filesystem>

#include "platform/RetraceTiming.hpp"

namespace audio {

std::string stemPath(const std::string& directory, int channel) {
    return (std::filesystem::path(directory) / ("channel-" + std::to_string(channel) + ".wav")).string();
}

std::string rateOptionHelp(std::string_view wavs) {
    return "Sample rate of " + std::string(wavs) + " (default " + std::to_string(defaultOutputRateHz) + "; " +
           std::to_string(nominalChipRateHz) + " writes the chip's own samples).";
}

std::string stemsOptionHelp() {
    // An empty directory leaves the bare file name, so the end of the range is shown without DIR.
    return "Write each channel alone as " + stemPath("DIR", 0) + " .. " + stemPath("", chipChannels - 1) +
           " beside the mix.";
}

std::string vgmOptionHelp(std::string_view writes, std::string_view details) {
    char version[8];
    // The version holds its digits as hex: 0x0123 would print as 1.23.
    std::snprintf(version, sizeof version, "%X.%02X", vgmVersion >> 8, vgmVersion & 0xFF);
    return "Write " + std::string(writes) + " as a VGM " + version + " log (YM3812, " + std::to_string(vgmRateHz) +
           " Hz waits" + std::string(details) + ").";
}

namespace {

std::optional<std::uint64_t> wavFramesAt(const SoundFileOptions& options) {
    // An end in chip samples wins over one in retraces; with neither, the length is unknown until
    // the run ends.
    if (options.endChipSample) return samplesAtRate(*options.endChipSample, options.rateHz, options.chipClockHz);
    if (!options.endRetrace) return std::nullopt;
    return samplesAtRate(chipSampleAtRetrace(*options.endRetrace), options.rateHz);
}

}   // namespace

std::string soundLengthProblem(const SoundFileOptions& options, std::uint64_t lastRetrace) {
    return soundLengthProblemAtSample(options, chipSampleAtRetrace(lastRetrace));
}

// Both limits are checked against the same chip length, each in its own file's samples. The WAV's
// comes first, so a run too long for both reports only that. An exact fit passes, and an empty
// string means no problem.
std::string soundLengthProblemAtSample(const SoundFileOptions& options, std::uint64_t chipSamples) {
    const bool wavs = !options.wavPath.empty() || !options.stemsDirectory.empty();
    if (wavs && samplesAtRate(chipSamples, options.rateHz, options.chipClockHz) > longestWavFrames()) {
        return "the run is too long for a WAV file at " + std::to_string(options.rateHz) +
               " Hz: its 32-bit sizes hold at most " + std::to_string(longestWavFrames() / options.rateHz) + " seconds";
    }
    if (!options.vgmPath.empty() && vgmSampleAt(chipSamples, options.chipClockHz) > longestVgmSamples) {
        return "the run is too long for a VGM file: its 32-bit sample count holds at most " +
               std::to_string(longestVgmSamples / vgmRateHz) + " seconds";
    }
    return {};
}

SoundFiles::SoundFiles(const SoundFileOptions& options, cli::OutputSet& outputs)
    : options_(options), track_(options.rateHz, !options.stemsDirectory.empty(), options.chipClockHz) {
    wavs_.resize(static_cast<std::size_t>(track_.voices()));
    const std::optional<std::uint64_t> frames = wavFramesAt(options);
    auto open = [&](std::size_t voice, const std::string& path) {
        cli::OutputFile& file = outputs.open(path);
        if (!outputs.ready()) return;
        // A WAV's header carries its length. Without a count known in advance it has to be filled
        // in afterwards, which takes seeking.
        if (!file.seekable() && !frames) {
            outputs.refuse(path + ": a WAV to a pipe or device needs the length of the run in advance");
            return;
        }
        wavs_[voice] = std::make_unique<WavWriter>(file, options_.rateHz, frames);
    };
    if (!options.wavPath.empty()) open(0, options.wavPath);
    if (!options.stemsDirectory.empty() && outputs.makeDirectory(options.stemsDirectory)) {
        for (int channel = 0; channel < chipChannels; ++channel) {
            open(static_cast<std::size_t>(1 + channel), stemPath(options.stemsDirectory, channel));
        }
    }
    if (!options.vgmPath.empty()) {
        cli::OutputFile& file = outputs.open(options.vgmPath);
        if (outputs.ready()) vgm_ = std::make_unique<VgmWriter>(file, options.chipClockHz);
    }
}

PcmSink SoundFiles::sink() {
    return [this](int voice, std::span<const std::int16_t> samples) {
        // The mix is rendered even when only stems or a log are wanted; its slot is then null and
        // its samples are dropped here.
        if (WavWriter* wav = wavs_[static_cast<std::size_t>(voice)].get()) wav->append(samples);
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

void SoundFiles::writeAt(std::uint64_t chipSample, std::uint8_t reg, std::uint8_t value) {
    track_.writeAt(chipSample, reg, value);
    if (vgm_) vgm_->write(chipSample, reg, value);
}

void SoundFiles::renderToSample(std::uint64_t chipSample) {
    track_.renderToSample(chipSample, sink());
    if (progress_) progress_->update(chipSample);
}

void SoundFiles::showSampleProgress(std::uint64_t totalChipSamples) {
    // The cast keeps the division from being a whole-number one: 72 / 3,579,545 would give 0 in
    // place of about 20 microseconds a sample.
    progress_ = std::make_unique<Progress>("rendering sound", totalChipSamples,
                                           static_cast<double>(chipClocksPerSample) / options_.chipClockHz);
}

bool SoundFiles::finishAtSample(std::uint64_t chipSample) {
    track_.finishAtSample(chipSample, sink());
    return finishFiles();
}

bool SoundFiles::finish(std::uint64_t retrace) {
    track_.finish(retrace, sink());
    return finishFiles();
}

bool SoundFiles::finishFiles() {
    progress_.reset();
    bool whole = true;
    for (const auto& wav : wavs_) {
        // finish stands first, so that && cannot skip it: each file is completed even after
        // another has failed.
        if (wav) whole = wav->finish() && whole;
    }
    // The log's length is the track's position, which is the full length only once the track has
    // rendered to its end.
    if (vgm_) whole = vgm_->finish(track_.position(), options_.tag) && whole;
    return whole;
}

}   // namespace audio
