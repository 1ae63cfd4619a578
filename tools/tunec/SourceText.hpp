// Reading a tune source from its file, for every tool that compiles one.
#pragma once

#include <string>

namespace tunec {

// The whole file. Throws std::runtime_error "PATH: cannot read: REASON" when it cannot be read
// (missing, a folder, no permission).
std::string readSourceText(const std::string& path);

}  // namespace tunec
