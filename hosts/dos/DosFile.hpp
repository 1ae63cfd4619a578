// One file written through DOS (int 21h functions 3Ch, 40h, 3Eh, 41h). A failure is kept and
// every later write does nothing; the caller asks at the end.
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
    // Closes the file (whatever failed before); true when every byte reached it.
    bool close();
    // Why it failed, "$"-terminated: the disk full (a short write) or the DOS error code.
    const char* reason() const { return reason_; }

    // Deletes a file of that name, if there is one.
    static void remove(DosPlatform& machine, const char* name);

private:
    void failWith(std::uint16_t dosError);

    DosPlatform* machine_ = nullptr;
    std::uint16_t handle_ = 0;
    bool open_ = false;
    bool ok_ = false;
    char reason_[24] = "not opened$";
};

}   // namespace dos
