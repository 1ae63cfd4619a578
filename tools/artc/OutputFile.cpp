/*
 * Opens a temporary file beside the target and moves it over the target in commit(). Callers
 * stream everything first and call commit() last; until then the target keeps its old content.
 */
#include "OutputFile.hpp"

#include <cstdio>

#include <unistd.h>

#include "AssetText.hpp"

namespace artc {

OutputFile::OutputFile(std::string path) : path_(std::move(path)), temporary_(path_ + "." + std::to_string(getpid()) + ".tmp"), out_(temporary_) {
    if (!out_) failFile(temporary_, "cannot be written");
}

void OutputFile::commit() {
    // Closing flushes the buffer, so a late write error shows up before the rename.
    out_.close();
    if (out_.fail()) {
        std::remove(temporary_.c_str());
        failFile(temporary_, "write error");
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        std::remove(temporary_.c_str());
        failFile(path_, "cannot be replaced");
    }
}

}  // namespace artc
