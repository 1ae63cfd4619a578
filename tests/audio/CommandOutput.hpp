// Running the standard tools (sox, ffprobe, file) that check our files as their users would.
#pragma once

#include <cstdio>
#include <string>

namespace audiotest {

// Standard output of a shell command, or nothing if it could not run.
inline std::string commandOutput(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

inline bool haveTool(const char* name) { return !commandOutput(std::string("command -v ") + name).empty(); }

}   // namespace audiotest
