/*
 * Renders tunes into tagged FLAC and Opus files, either the whole built-in set with its playlists
 * or the files of a single run. Each track goes through measure(), which feeds a loudness meter,
 * and then encode(), which renders the same mix again into the writers. The album measures all its
 * tracks before it encodes the first, since the album gain needs every meter. Output files are
 * opened before any sound is made; makeAlbum() finishes its own OutputSet, while EncodedOutputs
 * leaves that to the set's owner, as playLog() does.
 */
#include "play/Album.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "audio/FlacWriter.hpp"
#include "audio/Loudness.hpp"
#include "audio/OpusWriter.hpp"
#include "audio/Timeline.hpp"
#include "cli/OptionTable.hpp"
#include "data/BuiltInData.hpp"
#include "play/AlbumProgress.hpp"
#include "play/Cover.hpp"
#include "play/TrackNames.hpp"
#include "play/TuneMix.hpp"
#include "play/TuneRun.hpp"
#include "play/TuneSound.hpp"

namespace play {

namespace {

// The encoding pass takes about this many times as long as the measuring pass, for the bar.
// Tracks are made side by side, each on a thread of its own.
constexpr std::uint64_t encodeWeight = 3;

// The render is called twice, so it must hand on the same samples both times.
struct Track {
    MixRender render;           // makes the mix at the album's rate
    // Only sizes the progress bar; the encoders are given the count the meter took in.
    std::uint64_t frames = 0;   // as many as it makes
    audio::TrackTags tags;      // gains aside
    std::string label;          // for the progress bar
    // Used for the Opus file alone. Tune k gets k + 1, so no two tracks of an album share one.
    std::int32_t serial = 1;
};

// Whether albumLufs is set decides if album tags are written at all; albumPeak is read only then.
struct Loudness {
    double trackLufs = 0;
    double trackPeak = 0;
    std::optional<double> albumLufs;   // only for a track of an album
    double albumPeak = 0;
};

// The mix of `ticks` ticks of the module, faded over its last `fadeSeconds`, and how long it is.
void setTune(Track& track, music::RadModule module, std::uint64_t ticks, double fadeSeconds) {
    // Captured by value, because the render runs after setTune() has returned, when the Track may
    // have been moved into a vector, and perhaps on another thread.
    track.render = [module, ticks, fadeSeconds](const MixSink& sink) {
        renderMix(module, ticks, fadeSeconds, albumRateHz, sink);
    };
    // Goes from ticks to the closing retrace, from there to a chip sample, and last to samples at
    // the album's rate.
    track.frames = audio::samplesAtRate(audio::chipSampleAtRetrace(endRetrace(ticks)), albumRateHz);
}

audio::LoudnessMeter measure(const Track& track, AlbumProgress& progress) {
    audio::LoudnessMeter meter(albumRateHz);
    progress.startTrack(track.label + ": measuring");
    track.render([&](std::span<const std::int16_t> samples) {
        meter.add(samples);
        progress.advance(samples.size());
    });
    return meter;
}

// The tags come by value, so the gains go into a copy and the track's own tags stay without them
// for the Opus file.
audio::TrackTags flacTags(audio::TrackTags tags, const Loudness& loudness) {
    tags.add("REPLAYGAIN_TRACK_GAIN",
             audio::replayGainText(audio::gainTo(audio::replayGainReferenceLufs, loudness.trackLufs)));
    tags.add("REPLAYGAIN_TRACK_PEAK", audio::peakText(loudness.trackPeak));
    if (loudness.albumLufs) {
        tags.add("REPLAYGAIN_ALBUM_GAIN",
                 audio::replayGainText(audio::gainTo(audio::replayGainReferenceLufs, *loudness.albumLufs)));
        tags.add("REPLAYGAIN_ALBUM_PEAK", audio::peakText(loudness.albumPeak));
    }
    return tags;
}

// Opus gains are taken against a reference of their own and no peaks are written, so the figures
// differ from those in the FLAC file.
audio::TrackTags opusTags(audio::TrackTags tags, const Loudness& loudness) {
    tags.add("R128_TRACK_GAIN", audio::r128GainText(audio::gainTo(audio::r128ReferenceLufs, loudness.trackLufs)));
    if (loudness.albumLufs) {
        tags.add("R128_ALBUM_GAIN", audio::r128GainText(audio::gainTo(audio::r128ReferenceLufs, *loudness.albumLufs)));
    }
    return tags;
}

// Encodes the track into whichever of the two files it is given; false if one failed.
bool encode(const Track& track, const Loudness& loudness, std::uint64_t frames, cli::OutputFile* flacFile,
            cli::OutputFile* opusFile, AlbumProgress& progress) {
    std::unique_ptr<audio::FlacWriter> flac;
    std::unique_ptr<audio::OpusWriter> opus;
    if (flacFile)
        flac = std::make_unique<audio::FlacWriter>(*flacFile, albumRateHz, frames, flacTags(track.tags, loudness));
    if (opusFile)
        opus =
            std::make_unique<audio::OpusWriter>(*opusFile, albumRateHz, opusTags(track.tags, loudness), track.serial);
    progress.startTrack(track.label + ": encoding");
    // One rendering feeds both writers, so asking for both formats costs no further pass.
    track.render([&](std::span<const std::int16_t> samples) {
        if (flac) flac->append(samples);
        if (opus) opus->append(samples);
        // Matches a total of frames * (1 + encodeWeight): 1,000 frames count 1,000 units in
        // measuring and 3,000 here, 4,000 in all.
        progress.advance(samples.size() * encodeWeight);
    });
    bool whole = true;
    // finish() comes before complete(), which is skipped if it fails. `whole` stands last in both
    // lines so that the Opus writer is still finished after a FLAC failure.
    if (flac) whole = flac->finish() && flacFile->complete() && whole;
    if (opus) whole = opus->finish() && opusFile->complete() && whole;
    return whole;
}

// Entries are bare file names, so the list must lie in the same folder as its tracks. Names come
// from the index, so tracks and frames must both be in menu order.
std::string playlist(const std::vector<Track>& tracks, const std::vector<std::uint64_t>& frames,
                     const std::string& extension) {
    std::string text = "#EXTM3U\n";
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        // Rounds to the nearest second: 4,824,000 frames at 48 kHz are 100.5 s, and adding 24,000
        // before the division gives 101.
        const auto seconds = (frames[k] + albumRateHz / 2) / albumRateHz;
        text += "#EXTINF:" + std::to_string(seconds) + "," + diskArtist() + " - " +
                builtinTuneName(static_cast<int>(k)).title + "\n" + trackFileStem(static_cast<int>(k)) + extension +
                "\n";
    }
    return text;
}

bool writeWhole(cli::OutputFile& file, const std::string& text) {
    return file.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) && file.complete();
}

// Runs work(0) .. work(count - 1) on as many threads as the machine has cores (each track is
// made on its own: its chip, its encoders, its files); once one returns false no further one
// starts. Whether all returned true.
bool inParallel(std::size_t count, const std::function<bool(std::size_t)>& work) {
    // Shared by the threads; each increment hands an index to one thread only, so no work is done
    // twice.
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> failed = false;
    auto worker = [&] {
        // A failure is looked at only between items: work already begun on other threads runs to
        // its end.
        for (std::size_t k = next++; k < count && !failed; k = next++) {
            if (!work(k)) failed = true;
        }
    };
    // The core count may be reported as 0, which becomes 1, and 16 cores with 9 items give 9
    // threads. count must be at least 1, or the bounds of the clamp would cross.
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, count);
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread is a worker too.
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    // The workers use this function's locals by reference, so all must have ended before it
    // returns.
    for (std::thread& thread : pool) thread.join();
    return !failed;
}

int reportFailures(const std::vector<std::string>& failures) {
    for (const std::string& failure : failures) std::fprintf(stderr, "retrace-play: %s\n", failure.c_str());
    return failures.empty() ? 0 : 1;
}

}   // namespace

// Put together from the constants the album is made with, so the text follows them; only "twice"
// is written out and must be changed by hand along with albumLoops.
std::string albumOptionHelp() {
    return "Make the " + cli::countText(data::menuEntryCount) +
           " built-in tunes an album in DIR: \"NN - Title.flac\" (16-bit " + std::to_string(albumRateHz) +
           " Hz),\n      " + opusFolder + "/\"NN - Title.opus\" and " + playlistName +
           ", tagged, with covers and loudness; each tune\n      twice through (--loops) and faded out over " +
           cli::decimals(albumFadeSeconds, 0) + " s (--fade).";
}

int makeAlbum(const PlayOptions& options) {
    const std::filesystem::path folder(options.albumDirectory);
    cli::OutputSet outputs;
    std::vector<cli::OutputFile*> flacFiles, opusFiles;
    cli::OutputFile* flacList = nullptr;
    cli::OutputFile* opusList = nullptr;
    if (outputs.makeDirectory(folder.string()) && outputs.makeDirectory((folder / opusFolder).string())) {
        for (int k = 0; k < data::menuEntryCount; ++k) {
            // The pointers are kept while further files are opened, so the set must not move the
            // files it holds.
            flacFiles.push_back(&outputs.open((folder / (trackFileStem(k) + ".flac")).string()));
            opusFiles.push_back(&outputs.open((folder / opusFolder / (trackFileStem(k) + ".opus")).string()));
        }
        flacList = &outputs.open((folder / playlistName).string());
        opusList = &outputs.open((folder / opusFolder / playlistName).string());
    }
    // One check covers the folders and all the files, before any rendering. It must stay ahead of
    // the uses below: if a folder failed, the vectors are empty and the playlists null.
    if (!outputs.ready()) {
        std::fprintf(stderr, "retrace-play: %s\n", outputs.problem().c_str());
        return outputs.problemStatus();
    }

    std::vector<Track> tracks;
    std::uint64_t work = 0;
    for (int k = 0; k < data::menuEntryCount; ++k) {
        const auto tune = data::tuneModules[static_cast<std::size_t>(k)];
        Track track;
        const music::RadModule module = {tune.data(), static_cast<std::uint32_t>(tune.size())};
        setTune(track, module, ticksToPlay(module, options.ticks, options.loops.value_or(albumLoops)),
                options.fadeSeconds.value_or(albumFadeSeconds));
        track.tags = builtinTrackTags(k);
        track.tags.cover = tuneCover(k);
        track.label = trackFileStem(k);
        track.serial = k + 1;
        work += track.frames * (1 + encodeWeight);
        tracks.push_back(std::move(track));
    }

    AlbumProgress progress(work);
    std::vector<audio::LoudnessMeter> meters;
    // Filled up front so that each thread assigns to an element of its own and the vector never
    // grows while they run.
    for (std::size_t k = 0; k < tracks.size(); ++k) meters.emplace_back(albumRateHz);
    inParallel(tracks.size(), [&](std::size_t k) {
        meters[k] = measure(tracks[k], progress);
        return true;
    });
    // Points into meters, which must not be resized from here on.
    std::vector<const audio::LoudnessMeter*> all;
    std::vector<std::uint64_t> frames;
    double albumPeak = 0;
    for (const audio::LoudnessMeter& meter : meters) {
        all.push_back(&meter);
        frames.push_back(meter.samples());
        albumPeak = std::max(albumPeak, meter.peak());
    }
    // Worked out from the meters themselves, not by averaging the tracks' finished figures.
    const double albumLufs = audio::LoudnessMeter::together(all);

    bool whole = inParallel(tracks.size(), [&](std::size_t k) {
        const Loudness loudness{meters[k].loudness(), meters[k].peak(), albumLufs, albumPeak};
        return encode(tracks[k], loudness, frames[k], flacFiles[k], opusFiles[k], progress);
    });
    // The playlists come last and only if every track was encoded, so the first failure skips the
    // rest.
    if (whole) whole = writeWhole(*flacList, playlist(tracks, frames, ".flac"));
    if (whole) whole = writeWhole(*opusList, playlist(tracks, frames, ".opus"));
    // Wipes the bar first, so that failure messages start on an empty line.
    progress.end();
    return reportFailures(outputs.finish(whole));
}

// Opening here, not in make(), lets the caller check the set before any sound is made. The options
// are kept by reference and must outlive this object.
EncodedOutputs::EncodedOutputs(const PlayOptions& options, cli::OutputSet& outputs) : options_(options) {
    if (!options.flacPath.empty()) flac_ = &outputs.open(options.flacPath);
    if (!options.opusPath.empty()) opus_ = &outputs.open(options.opusPath);
}

void EncodedOutputs::make(music::RadModule module, std::uint64_t ticks) {
    // Returns before the tags are built, as a built-in tune's cover means running the show for at
    // least 350 retraces.
    if (!flac_ && !opus_) return;
    const std::string title = splitTitleLine(moduleTitle(module)).title;
    audio::TrackTags tags =
        options_.builtin ? builtinTrackTags(*options_.builtin) : moduleTrackTags(moduleTitle(module));
    if (options_.builtin) tags.cover = tuneCover(*options_.builtin);
    Track track;
    // A single run has no fade unless asked, unlike the album with its eight seconds.
    setTune(track, module, ticks, options_.fadeSeconds.value_or(0));
    make(track.render, track.frames, std::move(tags), title.empty() ? std::string("the tune") : title);
}

void EncodedOutputs::make(const MixRender& render, std::uint64_t frames, audio::TrackTags tags,
                          const std::string& label) {
    if (!flac_ && !opus_) return;
    Track track;
    track.render = render;
    track.frames = frames;
    track.tags = std::move(tags);
    track.label = label;
    if (options_.builtin) track.serial = *options_.builtin + 1;
    AlbumProgress progress(track.frames * (1 + encodeWeight));
    const audio::LoudnessMeter meter = measure(track, progress);
    // No album loudness, so no album tags are written and the 0 is never read.
    const Loudness loudness{meter.loudness(), meter.peak(), std::nullopt, 0};
    encode(track, loudness, meter.samples(), flac_, opus_, progress);
}

}   // namespace play
