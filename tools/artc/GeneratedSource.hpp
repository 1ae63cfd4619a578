// Writes the C++ that defines built-in data items, in the layout of a hand-written table:
// one row of the picture or list per line, and a header naming the asset to edit instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OutputFile.hpp"
#include "platform/Platform.hpp"

namespace artc {

class GeneratedSource {
public:
    GeneratedSource(const std::string& path, const std::string& sources);
    // values are written perLine to a line; a non-empty rowLabel adds "// <label> <n>" to each full line.
    void numbers(const std::string& type, const std::string& name, const std::vector<long>& values, std::size_t perLine,
                 const std::string& rowLabel = "");
    void colours(const std::string& name, const std::vector<platform::Rgb6>& colours);
    void commit();

private:
    OutputFile out_;
};

}   // namespace artc
