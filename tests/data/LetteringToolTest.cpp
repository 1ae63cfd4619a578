// The lettering compiler rejects faulty assets with the file and line of the fault, and leaves
// no output behind when it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Line ends are stripped, and a file that cannot be opened gives an empty list.
std::vector<std::string> readLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Overwrites the whole file and ends each line with a newline, so line numbers stay as readLines
// counted them.
void writeLines(const fs::path& path, const std::vector<std::string>& lines) {
    std::ofstream out(path);
    for (const std::string& line : lines) out << line << '\n';
}

// A copy of the real assets in a scratch folder, run through the tool.
struct Workspace {
    fs::path root;
    Workspace() {
        // A parameterised test's name holds a "/"; one folder level, so that removing it leaves nothing.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        root = fs::temp_directory_path() / ("lettering-test-" + std::to_string(::getpid()) + "-" + name);
        // Clears what an earlier run with the same name may have left, since copy_file fails when
        // its target exists.
        fs::remove_all(root);
        fs::create_directories(root / "font");
        fs::create_directories(root / "texts");
        // Holds nothing but the tool's output, so that tests can count its entries; the error text
        // goes to the root instead.
        fs::create_directories(root / "out");
        for (const char* file : {"font/glyphs.txt", "texts/title.txt", "texts/menu.txt", "texts/signoff.txt"})
            fs::copy_file(fs::path(ASSETS_DIR) / file, root / file);
    }
    // Also runs when a failed ASSERT leaves the test early.
    ~Workspace() { fs::remove_all(root); }

    // Replaces the first line of `file` that starts with `prefix`; returns its line number.
    int replaceLine(const std::string& file, const std::string& prefix, const std::string& replacement) {
        std::vector<std::string> lines = readLines(root / file);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Searching backwards from position 0 can match only at the start of the line.
            if (lines[i].rfind(prefix, 0) == 0) {
                lines[i] = replacement;
                writeLines(root / file, lines);
                return static_cast<int>(i + 1);
            }
        }
        // Marks the test as failed but does not stop it; 0 is no valid line number, as lines count
        // from 1.
        ADD_FAILURE() << prefix << " not found in " << file;
        return 0;
    }

    fs::path output() const { return root / "out" / "Lettering.cpp"; }

    // Runs the tool; returns its exit status and what it wrote to standard error.
    std::pair<int, std::string> run() const {
        const fs::path errors = root / "errors.txt";
        const std::string command =
            std::string(LETTERING_TOOL) + " --font " + (root / "font/glyphs.txt").string() + " --title " +
            (root / "texts/title.txt").string() + " --menu " + (root / "texts/menu.txt").string() + " --signoff " +
            (root / "texts/signoff.txt").string() + " --out " + output().string() + " 2> " + errors.string();
        // The command goes through the shell, which handles the redirection. The result is a wait
        // status, from which WEXITSTATUS takes the tool's exit code.
        const int status = std::system(command.c_str());
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        return {WEXITSTATUS(status), text.str()};
    }
};

TEST(LetteringTool, CompilesTheRealAssets) {
    Workspace w;
    const auto [status, errors] = w.run();
    EXPECT_EQ(status, 0) << errors;
    EXPECT_TRUE(fs::exists(w.output()));
    // Exactly one entry, the output itself, may remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(w.root / "out"), fs::directory_iterator()), 1)
        << "temporary files left";
}

// One damaged line and the complaint it must cause. The name becomes part of the test's name, so
// it may hold only letters, digits and underscores.
struct Fault {
    const char* name;
    const char* file;
    const char* prefix;   // the line to replace
    const char* replacement;
    const char* message;   // part of the expected message
};

class LetteringFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(LetteringFaults, AreReportedWithFileAndLine) {
    const Fault& f = GetParam();
    Workspace w;
    // Only the first matching line is damaged, and its number is the one the tool must report.
    const int line = w.replaceLine(f.file, f.prefix, f.replacement);
    const auto [status, errors] = w.run();
    // Exactly 1, not just nonzero: a shell that cannot find the tool returns 127, which must not
    // pass as a reported fault.
    EXPECT_EQ(status, 1);
    const std::string where = (w.root / f.file).string() + ":" + std::to_string(line) + ": ";
    EXPECT_NE(errors.find(where), std::string::npos) << errors;
    EXPECT_NE(errors.find(f.message), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(w.output()));
    // Looks at the whole folder, so a temporary file under another name is caught as well.
    EXPECT_TRUE(fs::is_empty(w.root / "out")) << "a partial output was left behind";
}

// Each replacement breaks one rule and keeps to the others where they could answer first. The
// lower-case text is still 40 characters long, so the missing glyph is reported and not the
// length; the menu title has 13 characters, one too many.
INSTANTIATE_TEST_SUITE_P(
    Assets, LetteringFaults,
    ::testing::Values(
        Fault{"GlyphRowTooShort", "font/glyphs.txt", "..XXX...", "..XXX..", "8 pixels wide"},
        Fault{"UnknownPixel", "font/glyphs.txt", "..XXX...", "..XXO...", "unknown pixel 'O'"},
        Fault{"GlyphOutOfOrder", "font/glyphs.txt", "glyph B", "glyph 8", "glyph 1 must be \"B\""},
        Fault{"MenuTitleLength", "texts/menu.txt", "title ", "title |NEON HIGHWAYS|",
              "must be 12 characters, found 13"},
        Fault{"LowerCase", "texts/menu.txt", "text ", "text  |Full throttle from the first tick. A    |",
              "has no glyph"},
        Fault{"DescriptionLineLength", "texts/menu.txt", "text ", "text  |SHORT|", "must be 40 characters"},
        Fault{"MissingBar", "texts/menu.txt", "text ", "text  FULL THROTTLE", "expected \"label |text|\""},
        Fault{"TitleLength", "texts/title.txt", "title ", "title |R E T R A C E|", "must be 30 characters"},
        Fault{"DollarInSignOff", "texts/signoff.txt", "signoff ", "signoff |Stay in retrace$|", "must not hold '$'"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LetteringTool, InsistsOnTheSpaceThatEndsTheLastDescriptionsThirdLine) {
    Workspace w;
    std::vector<std::string> lines = readLines(w.root / "texts/menu.txt");
    int line = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The only 41-character line.
        if (lines[i].rfind("text  |", 0) == 0 && lines[i].size() == 7 + 41 + 1) {
            // The text starts after the 7 characters of the label and bar, so its 41st character
            // is at index 47. Overwriting it keeps the length right and leaves only the missing
            // space to complain about.
            lines[i][7 + 40] = 'X';
            line = static_cast<int>(i + 1);
        }
    }
    // Without this stop, a search that found nothing would run the tool on undamaged assets.
    ASSERT_NE(line, 0);
    writeLines(w.root / "texts/menu.txt", lines);
    const auto [status, errors] = w.run();
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find("menu.txt:" + std::to_string(line) + ": the 41st character"), std::string::npos) << errors;
}

}   // namespace
