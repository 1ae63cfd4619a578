// The nine built-in tunes as a tagged album, and a single run's FLAC and Opus files: each
// track's mix is made twice, once to measure its loudness and once, with the gains known, to
// encode it, since both formats carry their tags ahead of the sound.
#pragma once

#include <cstdint>
#include <string>

#include "audio/OutputStage.hpp"
#include "audio/TrackTags.hpp"
#include "cli/OutputFile.hpp"
#include "music/ModuleFormat.hpp"
#include "play/PlayOptions.hpp"
#include "play/TuneMix.hpp"

namespace play {

constexpr std::uint32_t albumRateHz = audio::defaultOutputRateHz;
constexpr std::uint64_t albumLoops = 2;   // twice through, as chip music is ripped
constexpr double albumFadeSeconds = 8;
constexpr const char* opusFolder = "opus";
constexpr const char* playlistName = "album.m3u8";

std::string albumOptionHelp();

// Makes the album in options.albumDirectory, whole or not at all; returns the exit status and
// reports any failure on standard error.
int makeAlbum(const PlayOptions& options);

// --flac and --opus of a single run, among the run's outputs.
class EncodedOutputs {
public:
    EncodedOutputs(const PlayOptions& options, cli::OutputSet& outputs);
    // Makes the files for `ticks` ticks of the module (accepted: the caller has checked it).
    void make(music::RadModule module, std::uint64_t ticks);
    // Makes them for any sound: `render` hands on its `frames` samples at 48 kHz, `label` names
    // it in the progress bar.
    void make(const MixRender& render, std::uint64_t frames, audio::TrackTags tags, const std::string& label);

private:
    const PlayOptions& options_;
    cli::OutputFile* flac_ = nullptr;
    cli::OutputFile* opus_ = nullptr;
};

}   // namespace play
