// A text file that appears under its name only when complete, as every program's outputs do: the
// text is gathered, then written and renamed into place in one go, so a failed run leaves no partial
// output for the build to pick up.
#pragma once

#include <sstream>
#include <string>

namespace artc {

class OutputFile {
public:
    explicit OutputFile(std::string path) : path_(std::move(path)) {}
    template <typename T>
    OutputFile& operator<<(const T& value) {
        text_ << value;
        return *this;
    }
    // Writes the text under its name; a failure ends the program with the file and the reason.
    void commit();

private:
    std::string path_;
    std::ostringstream text_;
};

}   // namespace artc
