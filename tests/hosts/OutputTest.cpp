/*
 * Checks that output files appear under their names only after a successful finish, that conflicts
 * and unwritable paths are reported beforehand, and that the PNG and register log encoders produce
 * the right content. An output set is used in a fixed order: declare inputs, open outputs, ask
 * whether it is ready, write, then finish with the run's result. The encoder tests write through
 * such a set too, and read the files back after finishing it.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "TempDirectory.hpp"

#include "common/OutputFile.hpp"
#include "common/OplLog.hpp"
#include "common/Png.hpp"

namespace fs = std::filesystem;

namespace {

// The span refers to the caller's characters and copies nothing, so the text must outlive it; the
// callers here pass string literals or names from a case table.
std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

using OutputSetTest = TempDirectoryTest;
using PngTest = TempDirectoryTest;

namespace {

// What stands at a path without following it: a link, a FIFO, a file or nothing.
std::string kindOf(const fs::path& path) {
    // symlink_status reports the link itself. Plain status would follow it and call a link to a
    // regular file "file", hiding whether an output had replaced the link.
    const fs::file_status status = fs::symlink_status(path);
    return fs::is_symlink(status) ? "link" : fs::is_fifo(status) ? "fifo" : fs::is_regular_file(status) ? "file"
           : fs::is_character_file(status)                   ? "device"
           : fs::exists(status)                              ? "other"
                                                              : "none";
}

}  // namespace

TEST_F(OutputSetTest, OutputsTakeTheirNamesOnlyWhenTheRunSucceeds) {
    std::ofstream(path("old")) << "old";
    // The failed run comes first because it must leave the directory as it was; the successful run
    // then starts from the same "old" file.
    for (const bool succeeded : {false, true}) {
        common::OutputSet outputs;
        ASSERT_TRUE(outputs.makeDirectory(path("made/deeper")));
        EXPECT_TRUE(outputs.open(path("old")).write(bytes("new")));
        EXPECT_TRUE(outputs.open(path("made/deeper/new")).write(bytes("new")));
        ASSERT_TRUE(outputs.ready()) << outputs.problem();
        EXPECT_EQ(read("old"), "old");   // the old file stays whole while the new one is written
        EXPECT_EQ(outputs.finish(succeeded), std::vector<std::string>{});
        if (succeeded) {
            EXPECT_EQ(read("old"), "new");
            EXPECT_EQ(read("made/deeper/new"), "new");
            // Lists "made" but no temporaries, so finishing has to rename or remove whatever it
            // used while writing.
            EXPECT_EQ(files(), (std::vector<std::string>{"made", "old"}));
        } else {
            EXPECT_EQ(read("old"), "old");   // nothing changed, no temporary and no folder left
            // Folders made for the run must go as well: neither "made" nor "deeper" may remain
            // after a failure.
            EXPECT_EQ(files(), std::vector<std::string>{"old"});
        }
    }
}

// Regular files, and links to them, may be replaced through a temporary, but a device or FIFO has
// to be written directly. The reader is started before the FIFO is opened, because opening a FIFO
// for writing normally blocks until something reads it.
TEST_F(OutputSetTest, EachKindOfPathIsWrittenWhereItPoints) {
    std::ofstream(path("target")) << "old";
    fs::create_symlink("target", dir / "link");
    fs::create_symlink("absent", dir / "dangling");
    fs::create_symlink("/dev/null", dir / "null");
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    // The FIFO's reader, as a user's pipeline would be.
    std::FILE* reader = ::popen(("cat '" + path("fifo") + "' > '" + path("from-fifo") + "'").c_str(), "w");
    ASSERT_NE(reader, nullptr);
    struct Case {
        const char* name;
        const char* through;   // what is left standing at the name
        bool seekable;
    };
    const Case cases[] = {{"new", "file", true},    {"link", "link", true}, {"dangling", "link", true},
                          {"null", "link", false},  {"fifo", "fifo", false}};
    {
        // The scope ends before pclose, which waits for cat to exit. cat sees the end of its input
        // only once every writer has closed the FIFO, so an output still open there would hang the
        // test.
        common::OutputSet outputs;
        for (const Case& c : cases) {
            common::OutputFile& file = outputs.open(path(c.name));
            // Every output receives its own case name as content, so the reads below show which
            // path the bytes went through.
            EXPECT_TRUE(file.write(bytes(c.name))) << c.name << ": " << file.error();
            EXPECT_EQ(file.seekable(), c.seekable) << c.name;
        }
        ASSERT_TRUE(outputs.ready()) << outputs.problem();
        EXPECT_EQ(outputs.finish(true), std::vector<std::string>{});
    }
    ::pclose(reader);
    for (const Case& c : cases) EXPECT_EQ(kindOf(dir / c.name), c.through) << c.name;
    EXPECT_EQ(read("new"), "new");
    EXPECT_EQ(read("target"), "link");   // the link's target, written through a temporary beside it
    EXPECT_EQ(read("absent"), "dangling");
    EXPECT_EQ(read("from-fifo"), "fifo");
    // Renaming a temporary over the link's target would have left a regular file here.
    EXPECT_EQ(kindOf("/dev/null"), "device");
    EXPECT_EQ(files(), (std::vector<std::string>{"absent", "dangling", "fifo", "from-fifo", "link", "new", "null", "target"}));
}

// Status 1 stands for a path that cannot be written, status 2 for names that conflict with an
// input or with one another. Names are compared by the file they reach, so "./out" and a link to
// "out" both clash with "out".
TEST_F(OutputSetTest, ProblemsAreToldBeforeAnyWorkWithTheirStatus) {
    std::ofstream(path("input")) << "module";
    std::ofstream(path("out")) << "old";
    fs::create_directory(dir / "sub");
    fs::create_symlink("out", dir / "other-name");
    struct Case {
        std::vector<std::string> outputs;
        int status;
        std::string problem;
    };
    // In the last row "new" does not exist beforehand, so the clash has to be found without an
    // existing file to compare.
    const Case cases[] = {
        {{"missing/out"}, 1, "cannot write " + path("missing/out") + ": No such file or directory"},
        {{"sub"}, 1, "is a directory"},
        {{""}, 1, "not a file name"},
        {{"input"}, 2, "is also an input"},
        {{"out", "./out"}, 2, "are the same file"},
        {{"out", "other-name"}, 2, "are the same file"},
        {{"new", "sub/../new"}, 2, "are the same file"},
    };
    for (const Case& c : cases) {
        common::OutputSet outputs;
        outputs.addInput(path("input"));
        // The empty name goes in bare, so that open receives a truly empty string and not one that
        // has been through path().
        for (const std::string& name : c.outputs) outputs.open(name.empty() ? name : path(name));
        EXPECT_FALSE(outputs.ready()) << c.outputs.back();
        EXPECT_EQ(outputs.problemStatus(), c.status) << c.outputs.back();
        EXPECT_NE(outputs.problem().find(c.problem), std::string::npos) << outputs.problem();
    }
    // No case calls finish, so the sets going out of scope must by themselves remove their
    // temporaries and leave "out" alone.
    EXPECT_EQ(read("out"), "old");
    EXPECT_EQ(files(), (std::vector<std::string>{"input", "other-name", "out", "sub"}));
}

TEST(Dac, SixBitComponentsScaleRoundedToEightBits) {
    struct Case {
        std::uint8_t six;
        std::uint8_t eight;
    };
    // The expected value is six * 255 / 63, rounded. 11 gives 44.52, so 45, and 48 gives 194.29,
    // so 194; repeating the top bits in the low ones would give 44 and 195 instead.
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
    // Cycles through entries 0, 1 and 2, so neighbouring pixels differ and a shifted or swapped
    // channel shows at once.
    for (std::size_t i = 0; i < platform::visiblePixels; ++i) screen.pixels[i] = static_cast<std::uint8_t>(i % 3);
    screen.pixels[64000] = 1;   // beyond the visible screen: not in the picture
    const std::vector<std::uint8_t> rgb = common::screenToRgb(screen, dac);
    ASSERT_EQ(rgb.size(), platform::visiblePixels * 3);
    {
        common::OutputSet outputs;
        outputs.open(path("s.png")).write(common::encodePng(platform::screenWidth, platform::screenHeight, rgb));
        ASSERT_EQ(outputs.finish(true), std::vector<std::string>{});
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path("s.png").c_str())) << image.message;
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    // libpng's simplified reader wants the format set after the header is read and before the
    // pixels are. RGB with a row stride of 0 gives tightly packed rows, the same layout as `rgb`.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(decoded, rgb);
    // Pins the first three pixels to literal values, since the comparison above would pass if the
    // conversion itself were wrong: black, red, then (0, 32, 63) scaled to (0, 130, 255).
    EXPECT_EQ((std::vector<std::uint8_t>(decoded.begin(), decoded.begin() + 9)),
              (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 0, 130, 255}));
}

TEST_F(PngTest, OplLogLinesCarryDecimalRetracesAndHexBytes) {
    {
        common::OutputSet outputs;
        // The log writes to an output held by the set, so it is declared after the set and
        // destroyed before it.
        common::OplLog log(outputs.open(path("log")));
        log.onRegisterWrite({0, 0, 0x01, 0x20});
        log.onRegisterWrite({12345, 7, 0xB8, 0x0A});
        ASSERT_EQ(outputs.finish(true), std::vector<std::string>{});
    }
    // The index within the retrace, 7 in the second write, is left out. Bytes are two upper-case
    // hex digits and the retrace is unpadded, in the field order that readLog in DroCompare.cpp
    // parses.
    EXPECT_EQ(read("log"), "0 01 20\n12345 B8 0A\n");
}
