// What a music library reads about one track, the same in a FLAC and an Opus file: Vorbis
// comments (NAME=value, the names in capitals, repeatable) and a front-cover picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace audio {

struct CoverPicture {
    std::vector<std::uint8_t> png;
    int width = 0;
    int height = 0;
    std::string description;
};

struct TrackTags {
    std::vector<std::pair<std::string, std::string>> comments;
    std::optional<CoverPicture> cover;

    void add(std::string name, std::string value) { comments.emplace_back(std::move(name), std::move(value)); }
};

// The Vorbis picture type of a front cover.
constexpr int frontCoverPicture = 3;

}   // namespace audio
