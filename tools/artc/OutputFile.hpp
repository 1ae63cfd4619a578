// A text file that appears under its name only when complete: written to a temporary name,
// checked, then renamed, so a failed run leaves no partial output for the build to pick up.
// The temporary name is the process's own: the build may run two copies for the same output.
#pragma once

#include <fstream>
#include <string>

namespace artc {

class OutputFile {
public:
    explicit OutputFile(std::string path);
    template <typename T>
    OutputFile& operator<<(const T& value) {
        out_ << value;
        return *this;
    }
    void commit();

private:
    std::string path_;
    std::string temporary_;
    std::ofstream out_;
};

}  // namespace artc
