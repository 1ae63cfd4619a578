#include "play/Cover.hpp"

#include <memory>

#include "common/HostMachine.hpp"
#include "common/Png.hpp"
#include "data/BuiltInData.hpp"
#include "display/ScreenLayout.hpp"
#include "platform/KeyTable.hpp"
#include "play/TrackNames.hpp"
#include "show/Show.hpp"

namespace play {

namespace {

// Five seconds in, the tune switched to long before and the sprites' chain well out on its path,
// the cover waits for the selected line's pulse to reach its brightest colour, so that the tune's
// own title stands out in the menu; five seconds more at the most.
constexpr std::uint64_t earliestCoverRetrace = 350;
constexpr std::uint64_t latestCoverRetrace = 700;

constexpr platform::Rgb6 brightestHighlight = [] {
    platform::Rgb6 brightest = data::highlightColours[0];
    for (const platform::Rgb6& colour : data::highlightColours) {
        if (colour.red + colour.green + colour.blue > brightest.red + brightest.green + brightest.blue)
            brightest = colour;
    }
    return brightest;
}();

class CoverMachine final : public common::HostMachine {
public:
    explicit CoverMachine(int entry) : HostMachine(nullptr), entry_(entry) {
        // The main loop takes one key a pass once the start-up is over.
        for (int down = 0; down < entry; ++down) pushKeystroke(*platform::keystrokeForName("down"));
        if (entry > 0) pushKeystroke(*platform::keystrokeForName("enter"));
    }

    void waitRetrace() override {
        const bool lit = dac()[display::firstMenuDacEntry + entry_] == brightestHighlight;
        if ((retraces() >= earliestCoverRetrace && lit) || retraces() == latestCoverRetrace) {
            rgb_ = common::screenToRgb(screen(), dac());
            throw Stop{};
        }
        advanceRetrace();
    }

    const std::vector<std::uint8_t>& rgb() const { return rgb_; }

private:
    int entry_;
    std::vector<std::uint8_t> rgb_;
};

std::vector<std::uint8_t> scaled(const std::vector<std::uint8_t>& rgb, int width, int height) {
    std::vector<std::uint8_t> out;
    out.reserve(rgb.size() * coverColumnsPerPixel * coverRowsPerPixel);
    std::vector<std::uint8_t> row;
    for (int y = 0; y < height; ++y) {
        row.clear();
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            for (int copy = 0; copy < coverColumnsPerPixel; ++copy) row.insert(row.end(), pixel, pixel + 3);
        }
        for (int copy = 0; copy < coverRowsPerPixel; ++copy) out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

}   // namespace

audio::CoverPicture tuneCover(int entry) {
    auto core = std::make_unique<show::Core>();
    CoverMachine machine(entry);
    try {
        show::runShow(*core, machine);
    } catch (const common::HostMachine::Stop&) {}
    constexpr int width = platform::screenWidth * coverColumnsPerPixel;
    constexpr int height = platform::screenHeight * coverRowsPerPixel;
    audio::CoverPicture cover;
    cover.png = common::encodePng(width, height, scaled(machine.rgb(), platform::screenWidth, platform::screenHeight));
    cover.width = width;
    cover.height = height;
    cover.description = builtinTuneName(entry).title;
    return cover;
}

}   // namespace play
