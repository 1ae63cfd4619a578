// What the retrace-play tests share: running the real program, and a folder of their own files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace playtest {

using FileBytes = std::vector<std::uint8_t>;

// What one run of the program left behind: the exit code already taken out of the wait status, and
// the full text of each captured stream.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the real program with a shell command line, capturing both streams (standard output to
// `standardOutput` instead, if given).
inline Outcome runPlay(const std::string& arguments, const std::string& standardOutput = {}) {
    const auto dir = std::filesystem::temp_directory_path();
    // The process id keeps test processes running at the same time from overwriting each other's
    // captures. Both files lie beside a TempDir's folder, not in it, so they don't add to its
    // entries().
    const std::string stem = "retrace-play-test-" + std::to_string(::getpid());
    const std::string out = (dir / (stem + ".out")).string();
    const std::string err = (dir / (stem + ".err")).string();
    // The shell parses `arguments` as they stand, so a caller must quote paths with spaces.
    const int raw = std::system((std::string(RETRACE_PLAY) + " " + arguments + " >" +
                                 (standardOutput.empty() ? out : standardOutput) + " 2>" + err)
                                    .c_str());
    auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // With `standardOutput` given, this run doesn't write the `.out` file, so `out` normally comes
    // back empty; removing a missing file is no error.
    Outcome outcome{WEXITSTATUS(raw), slurp(out), slurp(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return outcome;
}

// Owns a folder named by process id alone: two alive in one process would share it, and the first
// destroyed would delete it for both.
class TempDir {
public:
    TempDir() : path_(std::filesystem::temp_directory_path() / ("retrace-play-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name, const FileBytes& bytes) const {
        const std::string path = (path_ / name).string();
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before a caller passes the path on.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string path(const std::string& name) const { return (path_ / name).string(); }
    std::size_t entries() const {
        // The `{}` becomes the end iterator; subfolders count as one entry each.
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path_), {}));
    }
    // The names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            all.push_back(entry.path().filename().string());
        // Directory iteration has no specified order, so sorting lets tests compare whole lists.
        std::sort(all.begin(), all.end());
        return all;
    }
    std::string read(const std::string& name) const {
        // A file that can't be opened reads as an empty string.
        std::ifstream in(path_ / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path path_;
};

}   // namespace playtest
