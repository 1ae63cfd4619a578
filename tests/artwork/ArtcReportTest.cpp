// The artwork compiler refuses broken assets with the file and line of the fault, and leaves
// no output behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// One row of the test table: the test saves asset to disk, runs command on it and searches the
// tool's error output for expected.
struct BrokenAsset {
    const char* name;
    const char* command;   // artc command; its asset is written to "asset.txt"
    // Owns its text, because one case builds its asset at run time; the other cases convert from
    // literals.
    std::string asset;
    const char* expected;   // in what artc prints
};

// A blank logo but for one pixel on row 55 (line 59), under the letters where the title goes.
std::string logoCoveringTheTitle() {
    std::string text = "size 320 75\nkey 80 a\nrows\n";
    for (int y = 0; y < 75; ++y) {
        std::string row(320, '.');
        // The three header lines come first, so row y is on line y + 4, and row 55 gives the 59 in
        // the expected message.
        if (y == 55) row[100] = 'a';
        text += row + "\n";
    }
    return text;
}

const BrokenAsset cases[] = {
    {"ScrollCharacterWithoutGlyph", "scroll asset.txt out.cpp", "pause 63\ntext\nHELLO\nWORLD;\n",
     "asset.txt:4: character ';' in column 6 has no scroller glyph"},
    {"ScrollWrongLength", "scroll asset.txt out.cpp", "pause 63\ntext\nHELLO\n",
     "the message is 5 characters; with the pause of 63 it must be 2202"},
    {"PaletteComponentTooBright", "sprite image.txt asset.txt out.cpp", "entries 59\n1 10 64 3\n",
     "asset.txt:2: '64' is outside 0..63"},
    {"PathPinOutsideTheFlightZone", "path asset.txt out.cpp", "waypoints 512\nsteps 2\n# a comment\npin 0 266 150\n",
     "asset.txt:4: '150' is outside 52..143"},
    {"SpriteRowWithGap", "sprite asset.txt palette.txt out.cpp",
     "size 8 7\nkey 139 ab\nrows\n........\n........\n........\n.aa.....\n........\na.b.....\n........\n",
     "asset.txt:9: row has a gap"},
    {"PathPinnedTwice", "path asset.txt out.cpp", "waypoints 512\npin 0 266 98\npin 0 266 98\n",
     "asset.txt:3: waypoint 0 is pinned twice"},
    {"LogoCoveringTheTitle", "logo asset.txt palette.txt out.cpp", logoCoveringTheTitle(),
     "asset.txt:59: pixel at column 100 lies in the open middle"},
    {"ImageRowTooShort", "logo asset.txt palette.txt out.cpp", "size 4 2\nkey 80 ab\nrows\naaaa\naa\n",
     "asset.txt:5: row has 2 pixels, expected 4"},
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case by its name instead
// of dumping the struct's bytes.
void PrintTo(const BrokenAsset& c, std::ostream* out) { *out << c.name; }

class ArtcReportTest : public testing::TestWithParam<BrokenAsset> {};

TEST_P(ArtcReportTest, NamesFileAndLineAndWritesNothing) {
    const BrokenAsset& c = GetParam();
    const fs::path dir = fs::temp_directory_path() / ("artc-report-" + std::string(c.name));
    // Files left by an interrupted run must go first, or an old out.cpp would fail the check at
    // the end.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the tool starts.
    std::ofstream(dir / "asset.txt") << c.asset;
    std::ofstream(dir / "palette.txt") << "entries 59\n";
    std::ofstream(dir / "image.txt") << "size 8 7\nkey 139 a\nrows\n........\n........\n........\n.......a\n"
                                        "........\n........\n........\n";
    // The cd lets the tool see plain relative names, which is why the messages begin with
    // "asset.txt:". A relative ARTC_PATH would be looked up from the case's directory.
    const std::string command = "cd '" + dir.string() + "' && '" + ARTC_PATH + "' " + c.command + " 2> report.txt";
    const int status = std::system(command.c_str());
    std::stringstream report;
    report << std::ifstream(dir / "report.txt").rdbuf();
    // A shell that cannot start the tool also returns non-zero, so the message check below is what
    // proves the refusal.
    EXPECT_NE(status, 0);
    EXPECT_NE(report.str().find(c.expected), std::string::npos) << report.str();
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().extension() == ".cpp" || entry.path().extension() == ".tmp", false) << entry.path();
    }
    fs::remove_all(dir);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(BrokenAssets, ArtcReportTest, testing::ValuesIn(cases),
                         [](const auto& test) { return std::string(test.param.name); });

}   // namespace
