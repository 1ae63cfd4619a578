// tune-report as a composer runs it: its status and its first line of complaint.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Case {
    std::string arguments;   // after the program; $DIR is the test's folder
    int status;
    std::string firstLine;   // of standard error, or of standard output when it is empty
};

TEST(TuneReportCommandLine, RefusesWhatItCannotReportAndSaysWhy) {
    const fs::path dir = fs::temp_directory_path() / ("retrace-tune-report-" + std::to_string(::getpid()));
    fs::create_directories(dir / "folder");
    const std::string d = dir.string();
    // Renderings that are there but cannot be read: a mix that is not a WAV file, and a good mix
    // (four samples, 16-bit mono) beside a stem cut short inside its header.
    const std::string wav = std::string(
        "RIFF\x2C\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\xBB\0\0\0\x77\x01\0\x02\0\x10\0"
        "data\x08\0\0\0\0\x10\0\xF0\0\x10\0\xF0",
        52);
    for (const char* folder : {"bad-mix", "bad-stem"}) fs::create_directories(dir / folder / "0-neon-highway");
    std::ofstream(dir / "bad-mix/0-neon-highway/mix.wav") << "not a sound\n";
    std::ofstream(dir / "bad-stem/0-neon-highway/mix.wav", std::ios::binary) << wav;
    std::ofstream(dir / "bad-stem/0-neon-highway/channel-3.wav", std::ios::binary) << wav.substr(0, 30);
    const Case cases[] = {
        {"--help", 0, "usage: tune-report [--sound DIR] [--] SOURCE.tune..."},
        {"", 2, "tune-report: no source given (see --help)"},
        {"--bogus " + d + "/missing.tune", 2, "tune-report: unknown option '--bogus' (see --help)"},
        {TUNE_SOURCES "/0-neon-highway.tune --sound", 2, "tune-report: --sound needs a value (DIR) (see --help)"},
        {"--sound " + d + "/none " TUNE_SOURCES "/0-neon-highway.tune", 2,
         "tune-report: --sound " + d + "/none: no such folder"},
        {d + "/missing.tune", 1, d + "/missing.tune: cannot read: No such file or directory"},
        {d + "/folder", 1, d + "/folder: cannot read: Is a directory"},
        {"--sound " + d + "/bad-mix " TUNE_SOURCES "/0-neon-highway.tune", 1,
         d + "/bad-mix/0-neon-highway/mix.wav: cannot be read as a 16-bit PCM WAV file"},
        {"--sound " + d + "/bad-stem " TUNE_SOURCES "/0-neon-highway.tune", 1,
         d + "/bad-stem/0-neon-highway/channel-3.wav: cannot be read as a 16-bit PCM WAV file"},
    };
    for (const Case& c : cases) {
        const std::string command = "'" TUNE_REPORT "' " + c.arguments + " >'" + d + "/out' 2>'" + d + "/err'";
        const int status = std::system(command.c_str());
        auto firstLine = [&dir](const char* name) {
            std::ifstream in(dir / name);
            std::string line;
            std::getline(in, line);
            return line;
        };
        const std::string said = firstLine("err").empty() ? firstLine("out") : firstLine("err");
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status) << c.arguments;
        EXPECT_EQ(said, c.firstLine) << c.arguments;
    }
    fs::remove_all(dir);
}

// Without --sound, the table's row of a tune still has a cell for each column.
TEST(TuneReportCommandLine, RowsWithoutSoundKeepTheirColumns) {
    const std::string command =
        "'" TUNE_REPORT "' " TUNE_SOURCES "/0-neon-highway.tune " TUNE_SOURCES "/1-downpour.tune 2>/dev/null";
    std::string table;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        // The first table: the measures, before the channel plans.
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            if (buffer[0] == '|')
                table += buffer;
            else if (!table.empty())
                break;
        }
        pclose(pipe);
    }
    std::istringstream rows(table);
    std::string header;
    ASSERT_TRUE(std::getline(rows, header));
    const auto cells = [](const std::string& row) { return std::count(row.begin(), row.end(), '|'); };
    int count = 0;
    for (std::string row; std::getline(rows, row); ++count) EXPECT_EQ(cells(row), cells(header)) << row;
    EXPECT_EQ(count, 3);   // the rule under the header and one row a tune
}

}   // namespace
