#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>

#include "TempDirectory.hpp"

#include "common/AtomicFile.hpp"
#include "common/OplLog.hpp"
#include "common/Png.hpp"

namespace fs = std::filesystem;

namespace {

std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

using AtomicFileTest = TempDirectoryTest;
using PngTest = TempDirectoryTest;

TEST_F(AtomicFileTest, TargetAppearsOnlyWhenCommitted) {
    std::ofstream(path("out")) << "old";
    {
        common::AtomicFile file(path("out"));
        ASSERT_TRUE(file.ok()) << file.error();
        EXPECT_TRUE(file.write(bytes("new contents")));
        EXPECT_EQ(read("out"), "old");   // the old file stays whole while the new one is written
        EXPECT_EQ(files().size(), 2u);
    }
    EXPECT_EQ(read("out"), "old");   // dropped uncommitted: nothing changed, no temporary left
    EXPECT_EQ(files(), std::vector<std::string>{"out"});

    common::AtomicFile file(path("out"));
    file.write(bytes("new contents"));
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(read("out"), "new contents");
    EXPECT_EQ(files(), std::vector<std::string>{"out"});
}

TEST_F(AtomicFileTest, OutputsThatCannotBeWrittenAreReportedAtOnce) {
    fs::create_directory(dir / "sub");
    for (const std::string& target : {path("missing/out"), path("sub"), std::string{}}) {
        common::AtomicFile file(target);
        EXPECT_FALSE(file.ok()) << target;
        EXPECT_FALSE(file.error().empty()) << target;
        EXPECT_FALSE(file.commit()) << target;
    }
    EXPECT_FALSE(common::writeFileAtomically(path("missing/out"), bytes("x")).empty());
    EXPECT_EQ(files(), std::vector<std::string>{"sub"});
}

TEST(Dac, SixBitComponentsScaleRoundedToEightBits) {
    struct Case {
        std::uint8_t six;
        std::uint8_t eight;
    };
    for (const Case c : {Case{0, 0}, Case{1, 4}, Case{11, 45}, Case{32, 130}, Case{48, 194}, Case{62, 251},
                         Case{63, 255}}) {
        EXPECT_EQ(common::dacTo8Bit(c.six), c.eight) << int{c.six};
    }
}

TEST_F(PngTest, ScreenThroughTheDacDecodesToTheSamePixels) {
    platform::FrameBuffer screen;
    common::Dac dac = {};
    dac[1] = {63, 0, 0};
    dac[2] = {0, 32, 63};
    for (std::size_t i = 0; i < platform::visiblePixels; ++i) screen.pixels[i] = static_cast<std::uint8_t>(i % 3);
    screen.pixels[64000] = 1;   // beyond the visible screen: not in the picture
    const std::vector<std::uint8_t> rgb = common::screenToRgb(screen, dac);
    ASSERT_EQ(rgb.size(), platform::visiblePixels * 3);
    ASSERT_EQ(common::writeFileAtomically(path("s.png"),
                                          common::encodePng(platform::screenWidth, platform::screenHeight, rgb)),
              "");

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path("s.png").c_str())) << image.message;
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(decoded, rgb);
    EXPECT_EQ((std::vector<std::uint8_t>(decoded.begin(), decoded.begin() + 9)),
              (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 0, 130, 255}));
}

TEST_F(PngTest, OplLogLinesCarryDecimalRetracesAndHexBytes) {
    {
        common::AtomicFile file(path("log"));
        common::OplLog log(file);
        log.onRegisterWrite({0, 0, 0x01, 0x20});
        log.onRegisterWrite({12345, 7, 0xB8, 0x0A});
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(read("log"), "0 01 20\n12345 B8 0A\n");
}
