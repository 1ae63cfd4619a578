// One file written through DOS (int 21h functions 3Ch, 40h, 3Eh). A failure is kept and every
// later call does nothing; the caller asks at the end.
#pragma once

#include <cstdint>

#include "dos/DosPlatform.hpp"

namespace dos {

class DosFile {
public:
    DosFile() = default;   // no file: every write fails
    DosFile(DosPlatform& machine, const char* name);
    // Bytes at a linear address below 1 MiB (display memory, or anything of the program's).
    void writeLinear(std::uint32_t linear, std::uint32_t count);
    void write(const void* data, std::uint32_t count) { writeLinear(linearAddress(data), count); }
    // Closes the file; true when every byte reached it.
    bool close();

private:
    DosPlatform* machine_ = nullptr;
    std::uint16_t handle_ = 0;
    bool ok_ = false;
};

}  // namespace dos
