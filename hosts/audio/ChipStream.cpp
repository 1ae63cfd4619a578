/*
 * Alternates between applying the register writes that are due and generating samples up to the
 * next write or the end.
 */
#include "audio/ChipStream.hpp"

#include <algorithm>

namespace audio {

void ChipStream::renderUntil(std::uint64_t end, std::vector<std::int16_t>& out) {
    while (position_ < end) {
        while (!pending_.empty() && pending_.front().sample <= position_) {
            chip_.write(pending_.front().reg, pending_.front().value);
            pending_.pop_front();
        }
        // From position 100 to end 500 with a write at 300: 200 samples, the write, then 200 more.
        const std::uint64_t until = pending_.empty() ? end : std::min(end, pending_.front().sample);
        const std::size_t count = static_cast<std::size_t>(until - position_);
        const std::size_t at = out.size();
        out.resize(at + count);
        chip_.generate(out.data() + at, count);
        position_ = until;
    }
}

}   // namespace audio
